// Every test program knows where the sources and the build are, whether
// ctest or a developer starts it.
#include <cstdlib>

namespace {
struct TestEnv {
  TestEnv() {
    setenv("QUOTIX_SOURCE_DIR", QUOTIX_SOURCE_DIR_PATH, 0);
    setenv("QUOTIX_BINARY_DIR", QUOTIX_BINARY_DIR_PATH, 0);
  }
} test_env;
}  // namespace
