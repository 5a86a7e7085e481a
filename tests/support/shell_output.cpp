#include "tests/support/shell_output.h"

#include <sys/wait.h>

#include <cstdio>

namespace test_support {

std::string shell_output(const std::string& command, int* exit_code) {
  std::string out;
  if (exit_code) *exit_code = -1;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (exit_code && status != -1 && WIFEXITED(status)) *exit_code = WEXITSTATUS(status);
  return out;
}

}  // namespace test_support
