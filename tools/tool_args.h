// What the sysop tools share: reading "--option value" arguments, checking
// numbers against a field's range, and writing the finished file. Every
// error ends the tool with status 2 and a pointer to its --help.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tool_args {

// The tool's name, as its messages begin.
inline const char* program = "tool";

[[noreturn]] inline void die(const std::string& msg) {
  std::fprintf(stderr, "%s: %s\n(try %s --help)\n", program, msg.c_str(), program);
  std::exit(2);
}

// A whole decimal number from lo to hi, or the tool stops naming the option.
inline long long number(const std::string& opt, const char* text, long long lo, long long hi) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < lo || v > hi)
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
  long long number(long long lo, long long hi) { return tool_args::number(option_, value(), lo, hi); }

 private:
  int argc_;
  char** argv_;
  int i_ = 0;
  std::string option_;
};

// Writes the whole file; a failed open, write or close stops the tool.
inline void write_file(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) die("cannot write " + path + ": " + std::strerror(errno));
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) die("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace tool_args
