// What a door run checks before the caller's statistics, said the way a
// sysop needs it: the arguments, the door's opening, the COM wiring the
// drop file asks for, and whether anybody can answer a local session.
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "quotix/failure.h"
#include "quotix/run.h"
#include "wicket/wicket.h"

namespace {

// Why the connection a DOOR32.SYS names cannot carry the caller.
std::string line_failure() {
  std::string handle = "line 2 names handle " + std::to_string(wk_comm_handle);
  switch (wk_wire_error) {
    case pc::LINE_ERR_NOT_OPEN:
      if (wk_comm_handle < 0)
        return "line 2 gives no handle for the caller's connection, so COM1 needs a PC_COM1 "
               "setting (under ENiGMA: io: socket and PC_COM1=connect:127.0.0.1:PORT)";
      return handle + ", which the host did not hand to the door (not open)";
    case pc::LINE_ERR_NOT_A_LINE:
      return handle + ", which is neither a socket nor a terminal";
    case pc::LINE_ERR_SETUP:
      return handle + ", a terminal whose modes cannot be set";
    case pc::LINE_ERR_STDIO:
      return handle + ", the door's own standard " +
             (wk_comm_handle == 0   ? "input"
              : wk_comm_handle == 1 ? "output"
                                    : "error") +
             ", not the caller's connection (a host whose stdio is the caller sets PC_COM1=stdio)";
    case pc::LINE_ERR_NOT_SOCKET:
      return handle + ", which is not a socket, though line 1 says comm type 2 (telnet)";
    case pc::LINE_ERR_NOT_SERIAL:
      return handle + ", which is not a serial terminal, though line 1 says comm type 1 (serial)";
    case pc::LINE_ERR_CONSOLE:
      return handle + ", the sysop's own terminal, not the caller's line";
    default:
      return "COM1 cannot be put on the connection it names";
  }
}

// What went wrong, by wk_open_door's result code.
std::string door_failure(int16_t result) {
  switch (result) {
    case WK_OPEN_DROPFILE_UNREADABLE:
      return "the drop file cannot be opened";
    case WK_OPEN_DROPFILE_INVALID:
      return "the drop file's contents are not valid";
    case WK_OPEN_UNKNOWN_NAME:
      return "not a drop file the door knows by its name";
    case WK_OPEN_USERS_UNREADABLE:
      return "the PCBoard users file cannot be opened";
    case WK_OPEN_USERS_NO_RECORD:
      return "the PCBoard users file has no record for the caller";
    case WK_OPEN_USERS_SHORT_READ:
      return "the caller's users-file record cannot be read";
    case WK_OPEN_PORT_MALFORMED:
      return "the PORT option is malformed";
    case WK_OPEN_NO_DRIVER:
      return "the FOSSIL or DigiBoard driver of the PORT option is not there";
    case WK_OPEN_NO_MEMORY:
      return "not enough memory";
    case WK_OPEN_LINE_UNUSABLE:
      return line_failure();
    default:
      return "the door kit refused to open";
  }
}

std::string com_name(int port) { return "COM" + std::to_string(port); }

}  // namespace

std::string known_dropfile_names() {
  std::string names;
  for (uint16_t i = 0; i < wk_dropfile_kind_count; ++i) {
    if (i > 0) names += ", ";
    for (const char* p = wk_dropfile_kinds[i].name; *p; ++p) names += *p == '?' ? 'n' : *p;
  }
  return names;
}

std::string argument_problem(int position, const char* path) {
  static const char* const kWhat[] = {"", "the drop file", "the door user file",
                                      "the security-level file"};
  const char* reason = unreadable_reason(path);
  if (reason == nullptr) return "";
  return std::string("cannot read ") + kWhat[position] + ": " + reason;
}

void say_door_not_opened(const char* dropfile, int16_t result) {
  std::string why = door_failure(result);
  if (result == WK_OPEN_DROPFILE_UNREADABLE) why += std::string(" (") + last_dos_error() + ")";
  if (result == WK_OPEN_UNKNOWN_NAME) why += " (" + known_dropfile_names() + ")";
  if (result == WK_OPEN_DROPFILE_INVALID && wk_dropfile_fault[0])
    why += std::string(" (") + wk_dropfile_fault + ")";
  why += "; the door did not open and PWRD is unchanged";
  say_failure(dropfile, why.c_str());
}

void warn_about_com_wiring(const char* dropfile) {
  if (wk_local == 1) {
    // A caller who is already on a line gets nothing from a local session.
    for (uint16_t com = 1; com <= 4; ++com) {
      int16_t inputs = wk_com_modem_inputs(com);
      if (inputs < 0 || !(inputs & pc::MSR_DCD)) continue;
      std::string why = std::string("a caller is on the line, but ") + dropfile +
                        " makes the session local: the caller sees nothing of it";
      say_failure(com_name(com).c_str(), why.c_str());
    }
    return;
  }
  int16_t inputs = wk_com_modem_inputs(static_cast<uint16_t>(wk_port));
  std::string why;
  if (inputs < 0) {
    why = "names " + com_name(wk_port) +
          " for the caller, a port the door cannot use (COM1 to COM4): the caller sees nothing";
    say_failure(dropfile, why.c_str());
  } else if ((inputs & (pc::MSR_DCD | pc::MSR_DSR | pc::MSR_CTS)) == 0) {
    // A line that is there but shows no modem signal: a serial device
    // whose modem is off or unplugged.
    why = std::string(dropfile) +
          " names it for the caller, but its line shows no modem signal (DCD, DSR or CTS): the "
          "caller is taken as gone";
    say_failure(com_name(wk_port).c_str(), why.c_str());
  }
}

namespace {

// Whether a file can be made in the node's folder: a scratch file of a
// name no node uses is made and taken away again (never QUOTIX.LOG itself,
// which another node may be opening at the same moment).
const char* folder_refuses_files() {
  char name[] = "QUOTIX.W00";
  for (int n = 0; n < 100; ++n) {
    name[8] = char('0' + n / 10);
    name[9] = char('0' + n % 10);
    int handle = pc::dos_create_new(name);
    if (handle == -pc::DOS_FILE_EXISTS) continue;
    if (handle < 0) return last_dos_error();
    pc::dos_close(handle);
    pc::remove(name);
    return nullptr;
  }
  return nullptr;  // every name taken: the run itself will tell
}

// Why a run could not write `path` where it will (appending to QUOTIX.LOG,
// the copy QUOTIX.PWD, PCBOARD.SYS handed back), or "" when it can. Nothing
// is changed: a file that is there is opened for writing and closed.
std::string cannot_write(const char* path, const char* operation) {
  int handle = pc::dos_open(path, pc::ACCESS_WRITE | pc::SHARE_DENY_NONE);
  if (handle >= 0) {
    pc::dos_close(handle);
    return "";
  }
  if (handle != -pc::DOS_FILE_NOT_FOUND)
    return std::string("cannot be opened for ") + operation + ": " + last_dos_error();
  if (const char* why = folder_refuses_files())
    return std::string("cannot be created in the node's folder for ") + operation + ": " + why;
  return "";
}

std::string wired_ports() {
  std::string wired;
  for (uint16_t com = 1; com <= 4; ++com) {
    if (wk_com_has_line(com) != 1) continue;
    wired += std::string(wired.empty() ? "" : ", ") + "PC_" + com_name(com);
  }
  return wired;
}

}  // namespace

int refuse_unservable_run(const char* dropfile) {
  // The drop file as the door will read it: its kind, whether it goes back
  // to the BBS, and the caller's port.
  std::string name = dropfile;
  int16_t result = wk_read_dropfile(name.data());
  bool written_back = result == 0 && wk_text_dropfile == 0;
  bool local = std::strchr(wk_baud_rate, 'L') != nullptr;
  bool handed_over = wk_DOOR32 == 1 && wk_comm_type != WK_COMM_LOCAL;
  uint16_t port = static_cast<uint16_t>(wk_port);
  wk_close_door();  // lets go of what the reading opened; nothing is written
  if (result != 0) {
    say_door_not_opened(dropfile, result);
    return kExitDoorNotOpened + result;
  }
  const struct {
    const char* path;
    bool wanted;
    const char* operation;
  } files[] = {
      {dropfile, written_back, "the write-back at closing"},
      {"QUOTIX.LOG", true, "appending the run's entry"},
      {"QUOTIX.PWD", true, "the copy of PWRD"},
  };
  for (const auto& f : files) {
    if (!f.wanted) continue;
    std::string why = cannot_write(f.path, f.operation);
    if (why.empty()) continue;
    why += "; the door did not open and PWRD is unchanged";
    say_failure(f.path, why.c_str());
    return kExitCannotWrite;
  }
  if (local) return 0;
  // Only now, with everything else in order, may a caller be kept waiting.
  if (handed_over) return wk_take_caller(1) == 0 ? 0 : pc::EXIT_BAD_SETTING;
  if (port < 1 || port > 4) {
    std::string why = "names " + com_name(port) +
                      " for the caller, a port the door cannot use (COM1 to COM4); the door did "
                      "not open and PWRD is unchanged";
    say_failure(dropfile, why.c_str());
    return kExitNoLine;
  }
  int16_t line = wk_com_has_line(port);
  if (line == 1) return wk_take_caller(port) == 0 ? 0 : pc::EXIT_BAD_SETTING;
  if (line == 2) {
    // The door drives the UART itself; a driver loaded over it has the line.
    std::string why =
        "its line belongs to the FOSSIL or DigiBoard driver (PC_FOSSIL, "
        "PC_DIGIBOARD), which QUOTIX does not use: unset that setting; the door "
        "did not open and PWRD is unchanged";
    say_failure(com_name(port).c_str(), why.c_str());
    return kExitNoLine;
  }
  std::string wired = wired_ports();
  std::string why = std::string(dropfile) + " names it for the caller, but PC_" + com_name(port) +
                    " is not set" + (wired.empty() ? "" : " (" + wired + " is)") +
                    ", so nothing is on its line; the door did not open and PWRD is unchanged";
  say_failure(com_name(port).c_str(), why.c_str());
  return kExitNoLine;
}

bool refuse_without_keyboard(const char* dropfile) {
  if (wk_local != 1 || wk_local_keyboard()) return false;
  say_failure(dropfile,
              "a local session, but there is no keyboard to answer it (no console, or not run in a "
              "terminal): run the door in a terminal, or give the caller a line (a drop file that "
              "names COMn, and PC_COMn)");
  return true;
}
