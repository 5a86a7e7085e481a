// What the COM settings mean for the console: a caller on stdio owns the
// program's stdio, so the sysop's screen is headless unless PC_CONSOLE
// names a terminal, and a child program gets that terminal or nothing.
// Read from the environment when no machine runs.
#include <cstdlib>
#include <string>

#include "pc/console.h"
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

std::string console_setting() { return setting("PC_CONSOLE"); }

std::string console_program_terminal() {
  std::string where = console_setting();
  if (!where.empty() && where != "none") return where;
  return caller_on_stdio() ? "/dev/null" : "";
}

}  // namespace pc
