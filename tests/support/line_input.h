// Reads a line's input straight from the line, without a UART: each byte
// is taken at the time the line says it is due.
#pragma once

#include <string>

#include "pc/lines/line.h"

namespace test_support {

// Everything the line holds for the PC.
inline std::string take_held_input(pc::Line& line) {
  std::string got;
  for (pc::Nanos due = line.input_due(); due != pc::kNever; due = line.input_due())
    got.push_back(char(line.take_input(due)));
  return got;
}

}  // namespace test_support
