// hello-door: the smallest whole door on the WICKET kit. It opens the
// caller's session from the host's drop file, greets the caller by name,
// asks a question that has a default answer, shows a text file a page at
// a time and closes, which hands the caller back to the BBS.
//
//     hello-door DROPFILE [TEXTFILE]      (TEXTFILE: HELLO.TXT)
#include <pc/pc.h>
#include <wicket/wicket.h>

#include <cstring>

// The door's name on the sysop's status bar.
char progname[WK_PROGNAME_SIZE] = "HELLO DOOR";

namespace {

void say(const char* what, const char* why) {
  pc::fprintf(pc::stderr_stream(), "hello-door: %s: %s\n", what, why);
}

int hello(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    say("command line", "usage: hello-door DROPFILE [TEXTFILE]");
    return 64;
  }
  const char* text_file = argc == 3 ? argv[2] : "HELLO.TXT";
  char dropfile[128];
  std::strncpy(dropfile, argv[1], sizeof dropfile - 1);
  dropfile[sizeof dropfile - 1] = 0;

  // Reads the drop file, puts the caller's line on its COM port and takes
  // over the keyboard, the screen and the timer. argv[1] is upper-cased.
  if (int16_t result = wk_open_door(argv[1], "", "")) {
    say(dropfile, "the door could not be opened (wk_open_door code in the exit status - 10)");
    wk_close_door();  // lets go of what the failed opening left open
    return 10 + result;
  }
  // A local session wants someone at this PC's keyboard.
  if (wk_port == 0 && !wk_local_keyboard()) {
    say(dropfile, "a local session, and nobody is at the keyboard");
    wk_cancel_door();
    return 6;
  }

  wk_clr_screen();
  wk_color(11);
  wk_s_putv("Hello, ", wk_firstname, "! This is ", progname, ".", nullptr);
  wk_newline();
  wk_newline();

  // The answer lands in wk_cmdline, upper-cased; Enter alone takes the default.
  char colour[32] = "BLUE";
  wk_get_def("Which colour do you like best? ", "(Enter=BLUE) ");
  if (wk_cmdline[0] != 0) {
    std::strncpy(colour, wk_cmdline, sizeof colour - 1);
    colour[sizeof colour - 1] = 0;
  }
  wk_newline();
  wk_color(10);
  wk_s_putv(colour, " it is, ", wk_firstname, ".", nullptr);
  wk_newline();

  // A page at a time, with More prompts (the caller's page length).
  if (wk_DUMP_USER != 1) wk_display_file(text_file);
  if (wk_DUMP_USER != 1) wk_force_enter();

  // Says goodbye for the reason in wk_option and lets the line go.
  wk_close_door();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::run(argc, argv, hello); }
