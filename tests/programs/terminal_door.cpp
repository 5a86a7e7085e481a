// A small door for driving the caller terminal from a real terminal: it
// opens the door on the drop file named first, echoes each line typed
// until QUIT (or until the sysop ends the door) and closes the door, which
// writes PCBOARD.SYS back.
#include <cstring>

#include "pc/pc.h"
#include "wicket/wicket.h"

namespace {

int door(int argc, char** argv) {
  if (argc < 2) {
    pc::printf("usage: terminal_door PCBOARD.SYS\n");
    return 2;
  }
  std::strcpy(progname, "TERMINAL DOOR");
  char dropfile[128];
  std::strncpy(dropfile, argv[1], sizeof dropfile - 1);
  dropfile[sizeof dropfile - 1] = 0;
  if (int16_t result = wk_open_door(dropfile, "", "")) return 10 + result;

  wk_color(11);
  wk_s_puts("Terminal door ready.");
  wk_newline();
  while (wk_DUMP_USER != 1) {
    wk_color(14);
    wk_s_puts("Command: ");
    wk_color(7);
    wk_get_cmdline();
    wk_newline();
    if (std::strcmp(wk_cmdline, "QUIT") == 0) break;
    wk_s_puts("You typed: ");
    wk_s_puts(wk_cmdline);
    wk_newline();
  }
  wk_close_door();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::run(argc, argv, door); }
