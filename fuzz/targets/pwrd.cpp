// The security-level file PWRD, rewritten from the working copy for the
// caller's level as the door does after closing. Input: the level, a byte
// of verdict flags, the allowance left in bytes, then the file.
#include "fuzz/support/fuzz.h"
#include "quotix/pwrd.h"
#include "quotix/ratio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint16_t level = in.word();
  uint8_t flags = in.byte();
  ratio_rec r{};
  verdict v{};
  v.found = flags & 1;
  v.overlimit_f = (flags >> 1) & 1;
  v.overlimit_b = (flags >> 2) & 1;
  v.overlimit_m = (flags >> 3) & 1;
  r.f_ratio = (flags >> 4) & 1;
  r.b_ratio = (flags >> 5) & 1;
  r.m_ratio = (flags >> 6) & 1 ? 0.5f : 0.0f;
  v.byte_left = int32_t(in.dword());
  std::string_view text = in.rest();
  fuzz::boot();
  std::string copy = fuzz::write_file("QUOTIX.PWD", text);
  std::string pwrd = fuzz::write_file("PWRD", text);
  update_pwrd_file(copy.c_str(), pwrd.c_str(), level, r, v);
  return 0;
}
