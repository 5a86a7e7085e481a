// PCBOARD.SYS in either layout, as the door opens on it, polls a key (the
// time check writes the minutes left into the image) and closes, writing the
// image back.
#include "fuzz/support/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::drop_file("PCBOARD.SYS", data, size);
}
