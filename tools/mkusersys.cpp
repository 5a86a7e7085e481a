// mkusersys: writes a door user file (USERS.SYS) holding the counters the
// ratio door reads, or shows the counters of an existing one.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tool_args.h"

namespace {

using tool_args::die;

const char kUsage[] =
    "Usage: mkusersys [options] -o FILE\n"
    "       mkusersys --show FILE\n"
    "Writes a USERS.SYS door user file (258 bytes, all other bytes zero) with the\n"
    "caller's counters, or prints the counters of an existing file.\n"
    "\n"
    "  -o, --output FILE   file to write\n"
    "  --level N           security level (default 10)\n"
    "  --calls N           calls in total (default 1)\n"
    "  --uploads N         files uploaded (default 0)\n"
    "  --downloads N       files downloaded (default 0)\n"
    "  --ul-bytes N        bytes uploaded (default 0)\n"
    "  --dl-bytes N        bytes downloaded (default 0)\n"
    "  --messages N        messages written (default 0)\n"
    "  --show FILE         print the counters of FILE and exit\n"
    "  -h, --help          this text\n"
    "\n"
    "Counter offsets (little-endian): level 145, calls 147, uploads 150,\n"
    "downloads 152 (16-bit unsigned); downloaded bytes 228, uploaded bytes 232,\n"
    "messages 254 (32-bit signed).\n";

constexpr size_t kSize = 258;

void put(std::vector<uint8_t>& img, size_t off, size_t len, uint32_t v) {
  for (size_t i = 0; i < len; ++i) img[off + i] = uint8_t(v >> (8 * i));
}

uint32_t get(const std::vector<uint8_t>& img, size_t off, size_t len) {
  uint32_t v = 0;
  for (size_t i = 0; i < len; ++i)
    if (off + i < img.size()) v |= uint32_t(img[off + i]) << (8 * i);
  return v;
}

int show(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) die(std::string("cannot read ") + path + ": " + std::strerror(errno));
  std::vector<uint8_t> img(kSize, 0);
  size_t n = std::fread(img.data(), 1, kSize, f);
  std::fclose(f);
  img.resize(n);
  if (n < kSize)
    std::fprintf(stderr, "mkusersys: %s is %zu bytes, shorter than %zu\n", path, n, kSize);
  std::printf("level      %u\n", get(img, 145, 2));
  std::printf("calls      %u\n", get(img, 147, 2));
  std::printf("uploads    %u\n", get(img, 150, 2));
  std::printf("downloads  %u\n", get(img, 152, 2));
  std::printf("ul-bytes   %d\n", int32_t(get(img, 232, 4)));
  std::printf("dl-bytes   %d\n", int32_t(get(img, 228, 4)));
  std::printf("messages   %d\n", int32_t(get(img, 254, 4)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tool_args::program = "mkusersys";
  std::string out;
  long long level = 10, calls = 1, uploads = 0, downloads = 0, ul_bytes = 0, dl_bytes = 0,
            messages = 0;
  tool_args::Args args(argc, argv);
  while (args.next()) {
    const std::string& a = args.option();
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--show")
      return show(args.value());
    else if (a == "-o" || a == "--output")
      out = args.value();
    else if (a == "--level")
      level = args.number(0, 65535);
    else if (a == "--calls")
      calls = args.number(0, 65535);
    else if (a == "--uploads")
      uploads = args.number(0, 65535);
    else if (a == "--downloads")
      downloads = args.number(0, 65535);
    else if (a == "--ul-bytes")
      ul_bytes = args.number(INT32_MIN, INT32_MAX);
    else if (a == "--dl-bytes")
      dl_bytes = args.number(INT32_MIN, INT32_MAX);
    else if (a == "--messages")
      messages = args.number(INT32_MIN, INT32_MAX);
    else
      die("unknown option " + a);
  }
  if (out.empty()) die("no output file (-o FILE)");

  std::vector<uint8_t> img(kSize, 0);
  put(img, 145, 2, uint32_t(level));
  put(img, 147, 2, uint32_t(calls));
  put(img, 150, 2, uint32_t(uploads));
  put(img, 152, 2, uint32_t(downloads));
  put(img, 228, 4, uint32_t(dl_bytes));
  put(img, 232, 4, uint32_t(ul_bytes));
  put(img, 254, 4, uint32_t(messages));

  tool_args::write_file(out, img.data(), img.size());
  return 0;
}
