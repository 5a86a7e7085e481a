// The statistics screen of the worked example (security 10, ratios 1:5 and
// 1:10, 4 up / 20 down, 150,000 / 1,000,000 bytes, 30 calls, 10 messages)
// as a caller's terminal shows it: the golden of the end-to-end runs,
// tests/e2e/worked_example_screen.txt.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "pc/lines/cp437.h"

namespace quotix_test {

// The door's colours 10 to 15 as the kit sends them.
inline const std::string G = "\x1b[1;32m", C = "\x1b[1;36m", R = "\x1b[1;31m",
                         M = "\x1b[1;35m", Y = "\x1b[1;33m", W = "\x1b[1;37m";

inline std::string worked_example_golden() {
  const char* src = std::getenv("QUOTIX_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : ".") + "/tests/e2e/worked_example_screen.txt",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a terminal shows of the bytes the door sent, line by line: colour
// sequences and carriage returns dropped, code page 437 as UTF-8.
inline std::string shown_text(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b') {
      while (i < bytes.size() && bytes[i] != 'm') ++i;
    } else if (bytes[i] != '\r') {
      uint8_t utf8[4];
      size_t n = pc::utf8_encode(pc::cp437_to_unicode(uint8_t(bytes[i])), utf8);
      out.append(reinterpret_cast<const char*>(utf8), n);
    }
  }
  return out;
}

}  // namespace quotix_test
