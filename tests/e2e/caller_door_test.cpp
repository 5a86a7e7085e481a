// The door with a caller on COM1: a telnet line on the loopback, the
// scripted caller rendering what it receives on a real terminal emulator,
// and, where the sysop takes part, the local console in tmux.
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A caller over telnet sees the statistics screen; Enter ends the door, the
// line is closed and the files are written back.
TEST(CallerDoor, TelnetCallerSeesTheScreenAndEnterEndsTheDoor) {
  Node node = remote_node("caller_telnet");
  int port = free_port();
  Process door({quotix(), "PCBOARD.SYS", "USERS.SYS", "PWRD"}, {listen_on(port), "PC_CONSOLE=none"},
               node.dir, node / "door.out");
  auto caller = start_caller(port,
                             {"expect", "Press (Enter) to continue:", "dump", "screen.txt", "send",
                              "\\r", "wait-close", "raw", "raw.bin"},
                             node.dir, node / "caller.out");
  auto caller_rc = caller->wait_for(seconds(40));
  ASSERT_EQ(caller_rc, 0) << node.read("caller.out");
  EXPECT_TRUE(shows_worked_example(node.read("screen.txt")));

  ASSERT_EQ(door.wait_for(seconds(20)), 0) << node.read("door.out");
  std::string raw = node.read("raw.bin");
  // The statistics in the caller's colours, CP437 frames as single bytes.
  EXPECT_NE(raw.find("\x1b[1;33mTallyward  1.4   18-03-93\r\n"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[1;36m\r\n \xC9" + std::string(74, '\xCD') + "\xBB"), std::string::npos);
  // An ordinary return has no farewell text: the prompt is erased and the
  // line closes behind the closing newline.
  EXPECT_EQ(raw.find("Returning to system"), std::string::npos);
  std::string erase;
  for (int i = 0; i < 29; ++i) erase += " \x1b[2D";
  EXPECT_NE(raw.find(" Press (Enter) to continue: " + erase), std::string::npos);

  EXPECT_TRUE(hands_back(node.dir, {.pwrd = pwrd_with_level10("0,0,0"),
                                    .pwd = node.original("PWRD"),
                                    .pcboard_sys = {{node.original("PCBOARD-REMOTE.SYS")}},
                                    .log = {{worked_example_entry()}}}));
}

// The caller drops the line at the Enter prompt: the carrier watch notices
// within 6 s; closing then takes the modem off hook (DTR down 2 s, up 1 s)
// and the sysop sees why the door ended.
TEST(CallerDoor, HangupAtThePromptEndsTheDoorAsLostCarrier) {
  Node node = remote_node("caller_hangup");
  int port = free_port();
  Tmux tmux;
  tmux.start(door_command({listen_on(port)}, "PCBOARD.SYS"), node.dir);
  auto caller = start_caller(port, {"expect", "Press (Enter) to continue:", "hangup"}, node.dir,
                             node / "caller.out");
  ASSERT_EQ(caller->wait_for(seconds(40)), 0) << node.read("caller.out");
  auto hung_up = Clock::now();

  constexpr auto kCarrierWatch = seconds(6);
  constexpr auto kOffHook = seconds(3);
  ASSERT_TRUE(tmux.wait_for_text("CARRIER LOST!!", kCarrierWatch + kOffHook + seconds(2)))
      << tmux.capture();
  ASSERT_TRUE(tmux.wait_door_done(node.dir, seconds(10))) << tmux.capture();
  auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - hung_up);
  EXPECT_LE(took, kCarrierWatch + kOffHook + seconds(2));
  EXPECT_EQ(node.read(".rc"), "0\n");
  EXPECT_EQ(node.read(".stty_after"), node.read(".stty_before"));

  EXPECT_TRUE(hands_back(node.dir, {.pwrd = pwrd_with_level10("0,0,0"),
                                    .pcboard_sys = {{node.original("PCBOARD-REMOTE.SYS")}},
                                    .log = {{worked_example_entry()}}}));
}

// The sysop presses F8: the caller is told and put back to the board.
TEST(CallerDoor, SysopF8SendsTheCallerBackToTheBoard) {
  Node node = remote_node("caller_f8");
  int port = free_port();
  Tmux tmux;
  tmux.start(door_command({listen_on(port)}, "PCBOARD.SYS"), node.dir);
  auto caller = start_caller(
      port,
      {"expect", "Press (Enter) to continue:", "send", "x", "expect",
       "Sysop has requested your return to the board...", "wait-close", "raw", "raw.bin"},
      node.dir, node / "caller.out");
  ASSERT_TRUE(tmux.wait_for_text("Press (Enter) to continue:")) << tmux.capture();
  tmux.keys("F8");
  ASSERT_EQ(caller->wait_for(seconds(40)), 0) << node.read("caller.out");
  ASSERT_TRUE(tmux.wait_door_done(node.dir)) << tmux.capture();
  EXPECT_EQ(node.read(".rc"), "0\n");
  // The farewell in the logoff colour, with its bell.
  EXPECT_NE(
      node.read("raw.bin").find("\x1b[1;35m\r\n\aSysop has requested your return to the board..."),
      std::string::npos);
  EXPECT_NE(tmux.capture().find("Sysop has requested your return to the board..."),
            std::string::npos);
  EXPECT_TRUE(hands_back(node.dir, {.pwrd = pwrd_with_level10("0,0,0"),
                                    .pcboard_sys = {{node.original("PCBOARD-REMOTE.SYS")}}}));
}

}  // namespace
}  // namespace e2e
