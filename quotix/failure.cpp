// Failures said on standard error and in the activity log.
#include "quotix/failure.h"

#include <string>

#include "pc/pc.h"
#include "quotix/quotix.h"

namespace {

pc::File* g_log;

}  // namespace

void set_failure_log(pc::File* log) { g_log = log; }

const char* last_dos_error() { return pc::dos_error_text(pc::last_error()); }

void say_failure(const char* what, const char* why) {
  std::string line = std::string("quotix: ") + what + ": " + why + "\n";
  pc::fputs(line.c_str(), pc::stderr_stream());
  // A log that cannot take the line has nothing more to tell: standard
  // error has it already.
  if (g_log != nullptr) append_whole(g_log, line);
}
