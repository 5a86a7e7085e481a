// What a sysop's viewer sends on the attach socket (PC_CONSOLE=attach:),
// in pieces as the socket hands them over, while the program waits at a
// key prompt. The PC must press exactly the key words of the whole key
// messages before the first thing that is not one, and drop the
// connection at that thing. A Ctrl-C among them is not buffered but calls
// INT 23h, which the program hooks as the kit does (unhooked, DOS ends the
// program). Input: a piece size, then the bytes.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz.h"
#include "pc/console/attach_wire.h"
#include "pc/pc.h"

namespace {

namespace attach = pc::attach;

constexpr uint16_t kCtrlC = 0x2E03;

int breaks;  // INT 23h calls in this run

void count_break(pc::Regs&, pc::SRegs&) { ++breaks; }

// The key words a correct PC takes from `bytes` (Ctrl-C among them), and
// whether it must drop the connection after them.
std::vector<uint16_t> expected_keys(std::string_view bytes, bool* drops) {
  attach::Reader reader(attach::kLongestFromViewer);
  reader.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::vector<uint16_t> keys;
  uint8_t type;
  std::string payload;
  for (attach::Reader::Got got; (got = reader.next(&type, &payload)) != attach::Reader::kNothing;) {
    uint16_t word = got == attach::Reader::kMessage ? attach::key_of(type, payload) : 0;
    if (word == 0) {
      *drops = true;
      return keys;
    }
    keys.push_back(word);
  }
  *drops = false;
  return keys;
}

// Reads the BIOS buffer as the program does.
void take_keys(std::vector<uint16_t>& got) {
  for (;;) {
    pc::Regs r{};
    r.h.ah = 0x01;
    pc::int86(0x16, &r, &r);
    if (r.x.flags & pc::FLAG_ZERO) return;
    r.h.ah = 0x00;
    pc::int86(0x16, &r, &r);
    got.push_back(r.x.ax);
  }
}

// Lets a tick pass for the program, which reads its keys; true while the
// PC keeps the connection.
bool tick(int fd, std::vector<uint16_t>& got) {
  pc::testing::advance(pc::testing::tick_period());
  take_keys(got);
  char sink[8192];
  for (;;) {
    ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  size_t piece = in.byte() % 64 + 1;
  std::string_view bytes = in.rest();
  std::string path = fuzz::scratch_path("attach.sock");
  fuzz::boot({{"PC_CONSOLE", "attach:" + path}});
  pc::set_vector(0x23, count_break);
  breaks = 0;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  std::vector<uint16_t> got;
  bool open = true;
  for (size_t at = 0; at < bytes.size() && open; at += piece) {
    std::string_view part = bytes.substr(at, piece);
    if (send(fd, part.data(), part.size(), MSG_NOSIGNAL) < 0) break;
    open = tick(fd, got);
  }
  for (int i = 0; i < 64 && open; ++i) open = tick(fd, got);  // what is still on its way
  bool drops;
  std::vector<uint16_t> want = expected_keys(bytes, &drops);
  bool wants_break = std::erase(want, kCtrlC) > 0;
  if (got != want || open == drops || (breaks > 0) != wants_break) std::abort();
  close(fd);
  pc::testing::shutdown();
  return 0;
}
