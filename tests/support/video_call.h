// INT 10h from a test, called as a DOS program calls the BIOS (through the
// vector table, so filters on it see the call).
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace test_support {

// The registers the call returned.
inline pc::Regs video(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0,
                      uint16_t dx = 0) {
  pc::Regs r{};
  r.h.ah = ah;
  r.h.al = al;
  r.x.bx = bx;
  r.x.cx = cx;
  r.x.dx = dx;
  pc::int86(0x10, &r, &r);
  return r;
}

// The cursor of page 0 (function 03h): row high, column low.
inline uint16_t video_cursor() { return video(0x03).x.dx; }

}  // namespace test_support
