#include "tests/support/log_entry.h"

#include <cctype>
#include <cstdio>

namespace test_support {

namespace {

const std::string kRule(69, '-');
constexpr size_t kEntryLines = 6;

// A number left-aligned in a field of `width`, as the log's columns are.
std::string left(long value, size_t width) {
  std::string text = std::to_string(value);
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

bool has_shape(const std::string& text, char separator) {
  if (text.size() != 8 || text[2] != separator || text[5] != separator) return false;
  for (size_t i : {0, 1, 3, 4, 6, 7})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// The fields of one entry's lines, or false when they are not an entry.
bool parse(const std::vector<std::string>& lines, LogEntry* e) {
  char date[16] = {}, time[16] = {};
  if (lines[0] != kRule ||
      std::sscanf(lines[1].c_str(), "Date: %15s Time: %15s", date, time) != 2 ||
      lines[2].rfind("User: ", 0) != 0 ||
      std::sscanf(lines[3].c_str(), "Security Level: %ld Upload: %ld Download: %ld", &e->level,
                  &e->uploads, &e->downloads) != 3 ||
      std::sscanf(lines[4].c_str(), "Download Byte : %ld Upload Byte: %ld", &e->dl_bytes,
                  &e->ul_bytes) != 2 ||
      std::sscanf(lines[5].c_str(), "Total Calls   : %ld Total Message: %ld", &e->calls,
                  &e->messages) != 2)
    return false;
  e->date = date;
  e->time = time;
  e->user = lines[2].substr(6);
  return has_shape(e->date, '/') && has_shape(e->time, ':');
}

std::string shown(const LogEntry& e) { return "\n" + log_text(e); }

}  // namespace

std::string log_text(const LogEntry& e) {
  return kRule + "\r\n" + "Date: " + e.date + "               Time: " + e.time + "\r\n" +
         "User: " + e.user + "\r\n" + "Security Level: " + left(e.level, 3) + std::string(10, ' ') +
         "Upload: " + left(e.uploads, 3) + std::string(5, ' ') +
         "Download: " + std::to_string(e.downloads) + "\r\n" +
         "Download Byte : " + left(e.dl_bytes, 9) + std::string(4, ' ') +
         "Upload Byte: " + std::to_string(e.ul_bytes) + "\r\n" +
         "Total Calls   : " + left(e.calls, 4) + std::string(9, ' ') +
         "Total Message: " + std::to_string(e.messages) + "\r\n";
}

::testing::AssertionResult read_log(const std::string& log, std::vector<LogEntry>* entries) {
  entries->clear();
  size_t at = 0;
  while (at < log.size()) {
    std::vector<std::string> lines;
    size_t end = at;
    while (lines.size() < kEntryLines) {
      size_t eol = log.find("\r\n", end);
      if (eol == std::string::npos)
        return ::testing::AssertionFailure()
               << "entry " << entries->size() + 1 << " is cut short:\n"
               << log.substr(at);
      lines.push_back(log.substr(end, eol - end));
      end = eol + 2;
    }
    LogEntry e;
    // Read back and written again, an entry is byte for byte what the log
    // holds: no column has shifted, nothing stands between the fields.
    if (!parse(lines, &e) || log_text(e) != log.substr(at, end - at))
      return ::testing::AssertionFailure() << "entry " << entries->size() + 1 << " is not whole:\n"
                                           << log.substr(at, end - at);
    entries->push_back(e);
    at = end;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult is_log_of(const std::string& log, const std::vector<LogEntry>& want) {
  std::vector<LogEntry> got;
  if (auto read = read_log(log, &got); !read) return read;
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " entries, not " << want.size() << ":\n"
                                         << log;
  for (size_t i = 0; i < want.size(); ++i) {
    LogEntry expected = want[i];
    if (expected.date.empty()) expected.date = got[i].date;
    if (got[i].time.rfind(expected.time, 0) == 0) expected.time = got[i].time;
    if (log_text(got[i]) != log_text(expected))
      return ::testing::AssertionFailure()
             << "entry " << i + 1 << " is" << shown(got[i]) << "not" << shown(expected);
  }
  return ::testing::AssertionSuccess();
}

LogEntry worked_example_entry(const std::string& user) {
  return {.date = "",
          .time = "",
          .user = user,
          .level = 10,
          .uploads = 4,
          .downloads = 20,
          .dl_bytes = 1000000,
          .ul_bytes = 150000,
          .calls = 30,
          .messages = 10};
}

}  // namespace test_support
