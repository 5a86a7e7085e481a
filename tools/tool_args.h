// What the sysop tools share: reading "--option value" arguments, checking
// numbers against a field's range, finding the layout row an option names,
// and writing the finished file. They speak as sysops expect (GNU and
// sysexits): --help and --version on standard output with status 0; a bad
// option or value ends the tool with 64 and a pointer to its --help; a
// file it cannot read or write with 74, the file named.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wicket/session/dropfile_layouts.h"

extern const char wk_kit_version[];

namespace tool_args {

constexpr int kExitUsage = 64;  // EX_USAGE
constexpr int kExitIo = 74;     // EX_IOERR

// The tool's name, as its messages begin.
inline const char* program = "tool";

// A bad option or value: nothing is written.
[[noreturn]] inline void die(const std::string& msg) {
  std::fprintf(stderr, "%s: %s; %s --help tells more\n", program, msg.c_str(), program);
  std::exit(kExitUsage);
}

// A file that cannot be read or written; the message names it.
[[noreturn]] inline void io_error(const std::string& msg) {
  std::fprintf(stderr, "%s: %s\n", program, msg.c_str());
  std::exit(kExitIo);
}

inline void version() { std::printf("%s (WICKET door kit) %s\n", program, wk_kit_version); }

// A whole decimal number from lo to hi, or the tool stops naming the option.
inline long long number(const std::string& opt, const char* text, long long lo, long long hi) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno != 0 || v < lo || v > hi)
    die(opt + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
        ", not \"" + text + "\"");
  return v;
}

// Walks argv one option at a time; value() and number() take the option's
// argument from the next word.
class Args {
 public:
  Args(int argc, char** argv) : argc_(argc), argv_(argv) {}
  bool next() {
    if (++i_ >= argc_) return false;
    option_ = argv_[i_];
    return true;
  }
  const std::string& option() const { return option_; }
  const char* value() {
    if (i_ + 1 >= argc_) die(option_ + " needs a value");
    return argv_[++i_];
  }
  long long number(long long lo, long long hi) {
    return tool_args::number(option_, value(), lo, hi);
  }

 private:
  int argc_;
  char** argv_;
  int i_ = 0;
  std::string option_;
};

// The row of a layout whose option is `option` (without its --), or null.
template <typename Id, size_t N>
const wk_dropfile_field<Id>* row_for(const wk_dropfile_field<Id> (&layout)[N],
                                     const std::string& option) {
  for (const auto& row : layout)
    if (row.option != nullptr && option == row.option) return &row;
  return nullptr;
}

// Checks a line of a text drop file as the kit's reader will: its kind,
// its width, and what else its row asks of it. Stops the tool when the
// kit would refuse it.
template <typename Id>
void check_line(const wk_dropfile_field<Id>& row, const std::string& text) {
  std::string opt = std::string("--") + (row.option ? row.option : row.name);
  if (row.kind == wk_field_kind::line_text && row.width != 0 && text.size() > row.width)
    die(opt + " holds at most " + std::to_string(row.width) + " characters");
  wk_value value;
  const char* wrong =
      wk_field_check(row.kind, row.allowed, reinterpret_cast<const uint8_t*>(text.data()),
                     uint16_t(text.size()), &value);
  if (wrong == nullptr && !value.empty && row.then != nullptr) wrong = row.then(value);
  if (wrong) die(opt + ": \"" + text + "\" " + wrong);
}

// Writes the whole file; a failed open, write or close stops the tool.
inline void write_file(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) io_error("cannot write " + path + ": " + std::strerror(errno));
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) io_error("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace tool_args
