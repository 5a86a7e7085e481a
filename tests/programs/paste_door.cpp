// A small door for the paste tests: asks for a line (a line editor as long
// as the longest paste), says how long it was, waits at the Enter prompt,
// and again, until the caller enters an empty line.
//
//   prog_paste_door DROPFILE [PORT-OPTION]
#include <cstdio>
#include <cstring>

#include "pc/pc.h"
#include "wicket/wicket.h"

namespace {

int door(int argc, char** argv) {
  if (argc < 2) {
    pc::printf("usage: prog_paste_door DROPFILE [PORT-OPTION]\n");
    return 2;
  }
  int16_t opened = wk_open_door(argv[1], "", argc > 2 ? argv[2] : "");
  if (opened != 0) return 10 + opened;
  wk_logoff_msgs[0][0] = '\0';
  while (wk_DUMP_USER != 1) {
    wk_s_puts("Line? ");
    char line[1025] = {};
    wk_input(line, 1024);
    if (wk_DUMP_USER == 1 || line[0] == 0) break;
    char said[40];
    std::snprintf(said, sizeof said, "\r\nGot %zu bytes.\r\n", std::strlen(line));
    wk_s_puts(said);
    wk_force_enter();
    if (wk_DUMP_USER == 1) break;
    wk_s_puts("Enter taken.\r\n");
  }
  wk_close_door();
  return wk_option == 0 ? 0 : 20 + wk_option;
}

}  // namespace

int main(int argc, char** argv) { return pc::run(argc, argv, door); }
