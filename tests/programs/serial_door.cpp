// A small door for the serial link's end-to-end test: opens on the drop
// file and port option it is given, asks the caller a question over the
// line, answers, and closes.
//
//   prog_serial_door DROPFILE [PORT-OPTION]
#include "pc/pc.h"
#include "wicket/wicket.h"

namespace {

int door(int argc, char** argv) {
  if (argc < 2) {
    pc::printf("usage: prog_serial_door DROPFILE [PORT-OPTION]\n");
    return 2;
  }
  int16_t opened = wk_open_door(argv[1], "", argc > 2 ? argv[2] : "");
  if (opened != 0) {
    pc::printf("door did not open: %d\n", opened);
    return 10 + opened;
  }
  wk_logoff_msgs[0][0] = '\0';
  wk_s_puts("Serial door on line, through ");
  wk_s_puts(wk_FOSSIL ? "FOSSIL" : wk_Digiboard ? "DigiBoard" : "UART");
  wk_s_puts(".\r\nName? ");
  char name[31] = {};
  wk_input(name, 30);
  wk_s_puts("\r\nYou typed: ");
  wk_s_puts(name);
  wk_s_puts("\r\nGoodbye.\r\n");
  wk_close_door();
  return wk_option == 0 ? 0 : 20 + wk_option;
}

}  // namespace

int main(int argc, char** argv) { return pc::run(argc, argv, door); }
