// The caller's counters from the door user file USERS.SYS.
#include <cstring>

#include "quotix/counters.h"

namespace {

uint16_t u16_at(const uint8_t* image, size_t off) {
  return static_cast<uint16_t>(image[off] | (image[off + 1] << 8));
}

int32_t s32_at(const uint8_t* image, size_t off) {
  uint32_t v = static_cast<uint32_t>(image[off]) | (static_cast<uint32_t>(image[off + 1]) << 8) |
               (static_cast<uint32_t>(image[off + 2]) << 16) |
               (static_cast<uint32_t>(image[off + 3]) << 24);
  return static_cast<int32_t>(v);
}

}  // namespace

counters counters_from_bytes(const uint8_t* data, size_t size) {
  uint8_t image[USERS_SYS_SPAN] = {};
  std::memcpy(image, data, size < sizeof image ? size : sizeof image);
  counters c;
  c.level = u16_at(image, 145);
  c.t_call = u16_at(image, 147);
  c.upload = u16_at(image, 150);
  c.dnload = u16_at(image, 152);
  c.dlbyte = s32_at(image, 228);
  c.upbyte = s32_at(image, 232);
  c.t_msg = s32_at(image, 254);
  return c;
}

bool counters_look_damaged(const counters& c) {
  return c.dlbyte < 0 || c.upbyte < 0 || c.t_msg < 0;
}
