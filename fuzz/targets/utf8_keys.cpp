// Keys from a caller whose terminal speaks UTF-8 (a line with the utf8
// option): the decoding back to code page 437 as the line delivers them.
// Every byte the PC gets stands for at least one byte the caller sent.
#include <cstdlib>

#include "fuzz/support/fuzz.h"
#include "pc/lines/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::LineOptions options;
  options.utf8 = true;
  pc::ScriptLine line(options);
  line.send({reinterpret_cast<const char*>(data), size});
  size_t got = 0;
  while (line.pending_to_pc() > 0) {
    // Each byte when the line has it due, as a UART would take them.
    for (pc::Nanos due = line.input_due(); due != pc::kNever; due = line.input_due()) {
      line.take_input(due);
      ++got;
    }
    line.pump();
  }
  if (got > size) std::abort();
  return 0;
}
