// PC_CONSOLE taken apart, and what the COM settings mean for the console:
// a caller on stdio owns the program's stdio, so the sysop's screen is
// headless unless PC_CONSOLE names a terminal, and a child program gets
// that terminal or nothing. Read from the environment when no machine runs.
#include <cstdlib>
#include <string>

#include "pc/boot_error.h"
#include "pc/console/console.h"
#include "pc/console/console_parts.h"

namespace pc {

namespace {
std::string setting(const char* name) {
  if (machine_running()) return machine().setting(name);
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

bool caller_on_stdio() {
  for (const char* com : {"PC_COM1", "PC_COM2", "PC_COM3", "PC_COM4"})
    if (setting(com).rfind("stdio", 0) == 0) return true;
  return false;
}

ConsoleSetting console_setting() {
  ConsoleSetting parsed;
  std::string text = setting("PC_CONSOLE");
  static const std::string kAttach = "attach:";
  if (text.rfind(kAttach, 0) != 0) {
    parsed.terminal = text;
    return parsed;
  }
  // attach:PATH[,group=NAME]: headless, the console served on PATH.
  parsed.terminal = "none";
  std::string rest = text.substr(kAttach.size());
  size_t comma = rest.find(',');
  parsed.attach = rest.substr(0, comma);
  if (parsed.attach.empty()) throw BootError("PC_CONSOLE", "attach: names no socket path");
  while (comma != std::string::npos) {
    size_t next = rest.find(',', comma + 1);
    std::string option = rest.substr(comma + 1, next - comma - 1);
    static const std::string kGroup = "group=";
    if (option.rfind(kGroup, 0) != 0 || option.size() == kGroup.size())
      throw BootError("PC_CONSOLE",
                      "'" + option + "' is not an option of attach:PATH[,group=NAME]");
    parsed.group = option.substr(kGroup.size());
    comma = next;
  }
  return parsed;
}

std::string console_program_terminal() {
  ConsoleSetting setting = console_setting();
  // A sysop attached from elsewhere has no terminal to hand a shell.
  if (!setting.attach.empty()) return "/dev/null";
  const std::string& where = setting.terminal;
  if (!where.empty() && where != "none") return where;
  return caller_on_stdio() ? "/dev/null" : "";
}

}  // namespace pc
