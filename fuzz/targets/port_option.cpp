// The PORT option of wk_open_door (PORT:3F8:4, PORT:F:1, PORT:D:0), the
// door's third and second option texts, on a PC with no resident driver,
// a FOSSIL or a DigiBoard driver. Input: the driver choice, then the two
// texts separated by a NUL.
#include "fuzz/support/fuzz.h"
#include "wicket/wicket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t driver = in.byte() % 3;
  std::string first(in.text()), second(in.text());
  if (driver == 1) {
    fuzz::boot({{"PC_FOSSIL", "1"}});
  } else if (driver == 2) {
    fuzz::boot({{"PC_DIGIBOARD", "1"}});
  } else {
    fuzz::boot();
  }
  wk_port_spec_parse(first.c_str(), second.c_str());
  return 0;
}
