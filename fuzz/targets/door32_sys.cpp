// DOOR32.SYS (Mystic, ENiGMA, Maximus-NG and others), as the door opens on
// it and closes. COM1 has a scripted line, as an explicit PC_COM1 gives
// it, so the handle the file names is never taken: the fuzzer's own
// descriptors stay its own.
#include "fuzz/support/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::boot({{"PC_COM1", "script"}});
  std::string path = fuzz::write_file("DOOR32.SYS", {reinterpret_cast<const char*>(data), size});
  fuzz::open_and_close_door(path.c_str());
  return 0;
}
