// mkusersys: writes a door user file (USERS.SYS) holding the counters the
// ratio door reads, or shows the counters of an existing one. One row per
// counter below: its option, where it is and how wide; writing, showing
// and the usage text all run from the rows.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tools/tool_args.h"

namespace {

using tool_args::die;

// The counters of the door user file, little-endian.
struct Counter {
  const char* option;  // --option, and the name --show prints
  const char* what;
  uint16_t at;
  uint8_t size;  // 2: 16-bit unsigned; 4: 32-bit signed
  long long fallback;
};
constexpr Counter kCounters[] = {
    {"level", "security level", 145, 2, 10},     {"calls", "calls in total", 147, 2, 1},
    {"uploads", "files uploaded", 150, 2, 0},    {"downloads", "files downloaded", 152, 2, 0},
    {"ul-bytes", "bytes uploaded", 232, 4, 0},   {"dl-bytes", "bytes downloaded", 228, 4, 0},
    {"messages", "messages written", 254, 4, 0},
};
constexpr size_t kSize = 258;  // the file ends with the last counter

long long lowest(const Counter& c) { return c.size == 2 ? 0 : INT32_MIN; }
long long highest(const Counter& c) { return c.size == 2 ? UINT16_MAX : INT32_MAX; }

void usage() {
  std::fputs(
      "Usage: mkusersys [options] -o FILE\n"
      "       mkusersys --show FILE\n"
      "Writes a USERS.SYS door user file (258 bytes, all other bytes zero) with the\n"
      "caller's counters, or prints the counters of an existing file.\n"
      "\n"
      "  -o, --output FILE   file to write\n",
      stdout);
  for (const Counter& c : kCounters) {
    std::string opt = std::string("  --") + c.option + " N";
    opt.resize(22, ' ');
    std::printf("%s%s (default %lld; offset %u, %s)\n", opt.c_str(), c.what, c.fallback, c.at,
                c.size == 2 ? "16-bit unsigned" : "32-bit signed");
  }
  std::fputs(
      "  --show FILE         print the counters of FILE and exit\n"
      "  -h, --help          this text\n"
      "  --version           the kit's version\n",
      stdout);
}

int64_t get(const std::vector<uint8_t>& img, const Counter& c) {
  uint32_t v = 0;
  for (size_t i = 0; i < c.size; ++i) v |= uint32_t(img[c.at + i]) << (8 * i);
  return c.size == 2 ? int64_t(v) : int64_t(int32_t(v));
}

// A file too short to hold every counter is not read: its zeros would
// pass for counters.
int show(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) tool_args::io_error(std::string("cannot read ") + path + ": " + std::strerror(errno));
  std::vector<uint8_t> img(kSize, 0);
  size_t n = std::fread(img.data(), 1, kSize, f);
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) tool_args::io_error(std::string("cannot read ") + path + ": " + std::strerror(errno));
  if (n < kSize)
    tool_args::io_error(std::string(path) + " is " + std::to_string(n) +
                        " bytes, shorter than the " + std::to_string(kSize) +
                        " that hold the counters");
  for (const Counter& c : kCounters) {
    std::string name = c.option;
    name.resize(11, ' ');
    std::printf("%s%lld\n", name.c_str(), static_cast<long long>(get(img, c)));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tool_args::program = "mkusersys";
  std::string out;
  long long values[std::size(kCounters)];
  for (size_t i = 0; i < std::size(kCounters); ++i) values[i] = kCounters[i].fallback;
  tool_args::Args args(argc, argv);
  while (args.next()) {
    const std::string& a = args.option();
    if (a == "-h" || a == "--help") {
      usage();
      return 0;
    } else if (a == "--version") {
      tool_args::version();
      return 0;
    } else if (a == "--show") {
      return show(args.value());
    } else if (a == "-o" || a == "--output") {
      out = args.value();
      continue;
    }
    bool known = false;
    for (size_t i = 0; i < std::size(kCounters); ++i) {
      if (a == std::string("--") + kCounters[i].option) {
        values[i] = args.number(lowest(kCounters[i]), highest(kCounters[i]));
        known = true;
      }
    }
    if (!known) die("unknown option " + a);
  }
  if (out.empty()) die("no output file (-o FILE)");

  std::vector<uint8_t> img(kSize, 0);
  for (size_t i = 0; i < std::size(kCounters); ++i) {
    const Counter& c = kCounters[i];
    for (size_t b = 0; b < c.size; ++b) img[c.at + b] = uint8_t(uint32_t(values[i]) >> (8 * b));
  }
  tool_args::write_file(out, img.data(), img.size());
  return 0;
}
