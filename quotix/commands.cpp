// The commands a sysop runs by hand at the shell, beside the door run that
// PCBoard starts: --help and --version (answered before the PC starts) and
// --check.
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "quotix/failure.h"
#include "quotix/run.h"
#include "wicket/wicket.h"

namespace {

std::string help_text() {
  std::string text =
      std::string("QUOTIX ") + QUOTIX_VERSION + ", the upload/download ratio door for PCBoard\n\n";
  text +=
      "Usage: quotix DROPFILE USERS.SYS PWRD  run the door for one caller, in the\n"
      "                                       node's folder (QUOTIX.CNF, QUOTIX.LOG)\n"
      "       quotix --check [PWRD]           check QUOTIX.CNF and PWRD in this folder\n"
      "       quotix --help | --version\n";
  text += "DROPFILE, known by its name:\n  " + known_dropfile_names() + ".\n";
  text +=
      "Settings, in the environment:\n"
      "  PC_COM1 .. PC_COM4  a COM port's line: listen:ADDR:PORT, connect:HOST:PORT,\n"
      "                      fd:N, stdio, a device (/dev/ttyS0) or pty; options\n"
      "                      ,telnet ,utf8 ,baud=N after it\n"
      "  PC_COMn_BASE, PC_COMn_IRQ  its UART at another address (hex) or IRQ\n"
      "  PC_COMn_TELNET      0: the host handles telnet on a DOOR32.SYS socket\n"
      "  PC_UART             8250, 16450 or 16550A (the default)\n"
      "  PC_FOSSIL, PC_DIGIBOARD    1 loads that INT 14h driver (not for QUOTIX)\n"
      "  PC_CONSOLE          none (headless), a terminal (/dev/pts/3), attach:PATH\n"
      "  PC_DRIVE_A .. PC_DRIVE_Z   the folder behind a DOS drive letter\n"
      "  PC_CLOCK            virtual, or virtual:YYYY-MM-DDTHH:MM:SS (for tests)\n"
      "  QUOTIX_LOCK_WAIT    seconds to wait for another node's lock (default 10)\n"
      "  QUOTIX_SNAPSHOT_DEST, QUOTIX_SNAPSHOT_DIR1, QUOTIX_SNAPSHOT_DIR2\n"
      "                      copies of users.sys when a count reads negative\n";
  text +=
      "Exit: 0 done, 1-4 usage, 5 PWRD not updated, 6 no keyboard, 7 no line, 11-20\n"
      "door not opened, 64 usage, 74 not writable, 78 bad setting. Manual: man quotix\n";
  return text;
}

}  // namespace

std::string sysop_answer(int argc, char** argv) {
  if (argc != 2) return "";
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return help_text();
  if (std::strcmp(argv[1], "--version") == 0)
    return std::string("QUOTIX ") + QUOTIX_VERSION + "\nWICKET door kit " + wk_kit_version + "\n";
  return "";
}

int sysop_command(int argc, char** argv) {
  if (argc < 2) return -1;
  const char* command = argv[1];
  if (std::strcmp(command, "--check") == 0) {
    if (argc <= 3) return check_node(argc == 3 ? argv[2] : "PWRD");
    say_failure("command line", "--check takes one PWRD at most; quotix --help tells more");
    return kExitUsage;
  }
  // A sysop's option the door does not have, never a drop file's name.
  if (command[0] == '-' && command[1] != 0) {
    std::string why = std::string("unknown option ") + command + "; quotix --help tells more";
    say_failure("command line", why.c_str());
    return kExitUsage;
  }
  return -1;
}
