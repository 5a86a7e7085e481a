// The built door over a real connection, for a caller whose time is up at
// the Enter prompt: everything the door sends before it hangs up, the
// erased prompt and the whole goodbye, reaches the caller before the line
// closes. On a line at full speed and on one paced like a modem, on the
// host clock and on the virtual one.
#include "pc/lines/fd_line.h"
#include "pc/lines/script.h"
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

struct Wiring {
  const char* name;
  const char* line_options;
  const char* clock;
};
// Shown by name when a case fails.
void PrintTo(const Wiring& w, std::ostream* os) { *os << w.name; }

class Goodbye : public ::testing::TestWithParam<Wiring> {};

TEST_P(Goodbye, TimeUpAtThePromptArrivesWholeBeforeTheLineCloses) {
  const Wiring& w = GetParam();
  Node node(std::string("goodbye_") + w.name);
  std::string pcboard = node.read("PCBOARD-REMOTE.SYS");
  set_minutes_left(pcboard, -1);  // the time is up at the first key poll
  write_file(node / "PCBOARD.SYS", pcboard);

  std::string error;
  int listener = pc::listen_socket("127.0.0.1", 0, &error);
  ASSERT_GE(listener, 0) << error;
  std::vector<std::string> env = {
      "PC_COM1=connect:127.0.0.1:" + std::to_string(pc::listen_port(listener)) + w.line_options,
      "PC_CONSOLE=none", std::string("PC_CLOCK=") + w.clock};
  Process door({quotix(), "PCBOARD.SYS", "USERS.SYS", "PWRD"}, env, node.dir, node / "door.out");
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1) << node.read("door.out");
  pc::ScriptPeer caller(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), false);
  close(listener);

  // Everything until the door closes the line (or 20 s of silence).
  caller.read_until("\x01 never sent", 20000);
  ASSERT_EQ(door.wait_for(std::chrono::seconds(20)), 0) << node.read("door.out");
  std::string erase;
  for (int i = 0; i < 29; ++i) erase += " \x1b[2D";
  std::string tail = " Press (Enter) to continue: " + erase +
                     "\r\n\x1b[1;35m\r\n\a Returning to system, time Expired!";
  const std::string& got = caller.received();
  ASSERT_GE(got.size(), tail.size()) << got;
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
}

INSTANTIATE_TEST_SUITE_P(Lines, Goodbye,
                         ::testing::Values(Wiring{"HostClockFullSpeed", "", "host"},
                                           Wiring{"HostClock9600", ",baud=9600", "host"},
                                           Wiring{"VirtualClockFullSpeed", "", "virtual"},
                                           Wiring{"VirtualClock2400", ",baud=2400", "virtual"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
