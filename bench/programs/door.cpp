// The kit door the benchmarks drive over a real line:
//
//   benchprog_door DROPFILE display FILE   shows FILE without paging, then
//                                          waits for Enter
//   benchprog_door DROPFILE display-off FILE  the same with the local screen
//                                          switched off, as the sysop's F9 does
//   benchprog_door DROPFILE input          a line-editor prompt ("> ") after
//                                          every Enter, until the caller goes
#include "pc/pc.h"
#include "wicket/wicket.h"

namespace {

int door(int argc, char** argv) {
  if (argc < 3) {
    pc::printf("usage: benchprog_door DROPFILE display FILE | DROPFILE input\n");
    return 2;
  }
  if (int16_t result = wk_open_door(argv[1], "", "")) return 10 + result;
  wk_logoff_msgs[0][0] = '\0';
  if (argv[2][0] == 'd' && argc > 3) {
    wk_page_length = 0;  // nonstop
    if (argv[2][7] == '-') wk_display = 0;
    wk_display_file(argv[3]);
    wk_force_enter();
  } else {
    while (wk_DUMP_USER != 1) {
      wk_s_puts("> ");
      char line[201] = {};
      wk_input(line, 200);
      wk_s_puts("\r\n");
    }
  }
  wk_close_door();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::run(argc, argv, door); }
