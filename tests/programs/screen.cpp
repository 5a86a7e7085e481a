// A small program for console tests in a real terminal.
//   prog_screen usage    prints a usage text through DOS and exits 1
//   prog_screen keys     draws a box in colour through the ANSI driver and
//                        shows the key word of every key pressed until ESC
//   prog_screen bell     draws, then rings the bell through the teletype
//   prog_screen crash    draws, then aborts
//   prog_screen closing  draws; a Ctrl-Break (or a signal the PC turns into
//                        one) prints "closing", as a door starting to close,
//                        and the program then ends at ESC with status 0
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"

namespace {

volatile bool g_break = false;
void on_break(pc::Regs&, pc::SRegs&) { g_break = true; }

bool key_waiting() {
  pc::Regs r{};
  r.h.ah = 0x01;
  pc::int86(0x16, &r, &r);
  return (r.x.flags & pc::FLAG_ZERO) == 0;
}

uint16_t read_key() {
  pc::Regs r{};
  r.h.ah = 0x00;
  pc::int86(0x16, &r, &r);
  return r.x.ax;
}

int program(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "usage";
  if (std::strcmp(what, "usage") == 0) {
    pc::printf("Usage: prog_screen usage|keys|bell\r\n");
    pc::printf("  keys   show key words until ESC\r\n");
    return 1;
  }
  // Clear, bright yellow on blue, the top of a double-line box.
  pc::printf("\x1b[2J\x1b[1;33;44m\xC9\xCD\xBB\x1b[0m ready\r\n");
  if (std::strcmp(what, "crash") == 0) {
    for (int i = 0; i < 10; ++i) pc::inp(0x21);  // let the frame out
    pc::Regs r{};
    r.h.ah = 0x01;
    pc::int86(0x16, &r, &r);
    std::abort();
  }
  if (std::strcmp(what, "closing") == 0) {
    pc::set_vector(0x23, on_break);
    while (!g_break) key_waiting();
    pc::printf("closing\r\n");
    while (!key_waiting() || read_key() != 0x011B) {
    }
    return 0;
  }
  if (std::strcmp(what, "bell") == 0) {
    pc::printf("\a");
    read_key();
    return 0;
  }
  while (true) {
    uint16_t key = read_key();
    if (key == 0x011B) break;
    pc::printf("\x1b[5;1Hkey %04X  ", key);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::run(argc, argv, program); }
