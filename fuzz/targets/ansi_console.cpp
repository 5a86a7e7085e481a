// The ANSI console driver behind DOS display output: text and escape
// sequences written to the screen as a program writes them (handle 1), in
// pieces. The cursor never leaves the 80x25 screen.
#include <cstdlib>

#include "fuzz/support/fuzz.h"
#include "pc/pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  size_t piece = in.byte() % 32 + 1;
  std::string_view bytes = in.rest();
  fuzz::boot();
  for (size_t at = 0; at < bytes.size(); at += piece) {
    std::string_view part = bytes.substr(at, piece);
    pc::dos_write(1, part.data(), uint16_t(part.size()));
    int row = pc::testing::cursor_row(), col = pc::testing::cursor_col();
    if (row < 0 || row >= 25 || col < 0 || col >= 80) std::abort();
  }
  return 0;
}
