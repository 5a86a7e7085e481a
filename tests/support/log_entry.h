// The activity log as a test reads it: one entry per run of the door, its
// six CR LF lines read back into their fields, and the entries a test
// expects compared with the log field by field.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

struct LogEntry {
  std::string date = {};  // MM/DD/YY; a wanted entry's empty date matches any
  std::string time = {};  // HH:MM:SS; a wanted entry's time matches as a beginning
  std::string user = {};  // the caller's name as the drop file gives it
  long level = 0, uploads = 0, downloads = 0;
  long dl_bytes = 0, ul_bytes = 0;
  long calls = 0, messages = 0;
};

// The entry as the door writes it into QUOTIX.LOG.
std::string log_text(const LogEntry& entry);

// The log's entries, in order; a failure names the first line that is not
// part of a whole entry as the door writes one.
::testing::AssertionResult read_log(const std::string& log, std::vector<LogEntry>* entries);

// Whether the log holds exactly these entries, in this order.
::testing::AssertionResult is_log_of(const std::string& log, const std::vector<LogEntry>& want);

// The worked example's caller (examples/node1/USERS.SYS): level 10, 4
// files up and 20 down, 150,000 bytes up and 1,000,000 down, 30 calls, 10
// messages. PCBOARD.SYS gives his name with the space its field keeps; a
// text drop file without it.
LogEntry worked_example_entry(const std::string& user = "JOHN SMITH ");

}  // namespace test_support
