// QUOTIX.CNF: the lookup of the caller's level as the ratio routine does
// it, and the evaluation of the record it finds. Input: the level and the
// caller's counters, then the file's text.
#include "fuzz/support/fuzz.h"
#include "quotix/counters.h"
#include "quotix/ratio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  counters c{};
  c.level = in.word();
  c.t_call = in.word();
  c.upload = in.word();
  c.dnload = in.word();
  c.dlbyte = int32_t(in.dword());
  c.upbyte = int32_t(in.dword());
  c.t_msg = int32_t(in.dword());
  std::string_view text = in.rest();
  ratio_rec r{};
  if (find_ratio_record(text.data(), text.size(), c.level, &r)) evaluate(c, r);
  return 0;
}
