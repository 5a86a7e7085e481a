// The activity log QUOTIX.LOG and the upgrade report UPGRADE.TXT. Texts use
// "\n"; the text-mode streams put CR LF on disk.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "quotix/counters.h"
#include "quotix/report.h"

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

}  // namespace

std::string log_header(const char* date_mmddyy, const char* time_hhmmss) {
  return std::string(69, '-') + "\n" +
         format("Date: %s               Time: %s\n", date_mmddyy, time_hhmmss);
}

std::string log_user_line(const char* fullname) { return format("User: %s\n", fullname); }

std::string log_counter_lines(const counters& c) {
  return format("Security Level: %-3d          Upload: %-3d     Download: %d\n", c.level, c.upload,
                c.dnload) +
         format("Download Byte : %-9ld    Upload Byte: %ld\n", static_cast<long>(c.dlbyte),
                static_cast<long>(c.upbyte)) +
         format("Total Calls   : %-4d         Total Message: %ld\n", c.t_call,
                static_cast<long>(c.t_msg));
}

std::string upgrade_entry(const char* fullname, uint16_t level, uint16_t d_lev) {
  return format("User's Name  : %s\n", fullname) +
         format("Present Level: %4d     Upgraded Level: %4d\n", level, d_lev) +
         std::string(44, '-') + "\n";
}
