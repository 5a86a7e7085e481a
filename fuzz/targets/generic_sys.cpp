// GENERIC.SYS, as the door opens on it and closes.
#include "fuzz/support/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::drop_file("GENERIC.SYS", data, size);
}
