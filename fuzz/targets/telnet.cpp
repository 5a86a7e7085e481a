// The telnet side of a line: what a caller's client sends, in pieces as
// the socket hands them over, and the door's output sent back through the
// options the client agreed to. Input: a piece size, then the bytes.
#include "pc/lines/telnet.h"

#include "fuzz/support/fuzz.h"

namespace {
void ignore(void*, const uint8_t*, size_t) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  size_t piece = in.byte() % 64 + 1;
  std::string_view bytes = in.rest();
  pc::TelnetSession session(nullptr, ignore, ignore);
  session.start();
  for (size_t at = 0; at < bytes.size(); at += piece) {
    std::string_view part = bytes.substr(at, piece);
    const auto* p = reinterpret_cast<const uint8_t*>(part.data());
    session.receive(p, part.size());
    session.send(p, part.size());
  }
  return 0;
}
