// Failures said on standard error and in the activity log.
#include "quotix/failure.h"

#include <string>

#include "pc/pc.h"
#include "quotix/shared_files.h"

namespace {

pc::File* g_log;

}  // namespace

void set_failure_log(pc::File* log) { g_log = log; }

const char* last_dos_error() { return pc::dos_error_text(pc::last_error()); }

// Looked at again a moment later while it seems gone or stale: another
// machine may be renaming a new one into place.
const char* unreadable_reason(const char* path) {
  return retry_racing_rename([path]() -> const char* {
    int attributes = pc::file_attributes(path);
    if (attributes < 0) return last_dos_error();
    if (attributes & pc::ATTR_DIRECTORY) return "a folder, not a file";
    int handle = pc::dos_open(path, pc::ACCESS_READ | pc::SHARE_DENY_NONE);
    if (handle < 0) return last_dos_error();
    pc::dos_close(handle);
    return nullptr;
  });
}

void say_failure(const char* what, const char* why) {
  std::string line = std::string("quotix: ") + what + ": " + why + "\n";
  pc::fputs(line.c_str(), pc::stderr_stream());
  // A log that cannot take the line has nothing more to tell: standard
  // error has it already.
  if (g_log != nullptr) append_whole(g_log, line);
}
