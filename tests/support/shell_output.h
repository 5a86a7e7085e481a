// Runs a shell command line for a test and reads all it prints.
#pragma once

#include <string>

namespace test_support {

// Everything the command writes to stdout. `exit_code`, when given, gets
// the command's exit status, or -1 when it could not run or was killed.
std::string shell_output(const std::string& command, int* exit_code = nullptr);

}  // namespace test_support
