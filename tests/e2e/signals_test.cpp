// Signals from the BBS host. A host that runs the door on a pty (stdio
// line) sends SIGHUP when the caller has gone, and SIGTERM if the door is
// still there after its grace period; a sysop's shell sends SIGTERM too.
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

// The terminal as the shell had it: same modes, cursor shown, keypad off.
void expect_terminal_restored(const Node& node, const Tmux& tmux) {
  EXPECT_EQ(node.read(".stty_after"), node.read(".stty_before"));
  EXPECT_EQ(tmux.query("#{cursor_flag}"), "1");
  EXPECT_EQ(tmux.query("#{keypad_flag}"), "0");
  EXPECT_EQ(tmux.query("#{keypad_cursor_flag}"), "0");
}

// No half-written or temporary files beside the node's own.
void expect_no_leftovers(const Node& node) {
  for (const auto& e : fs::directory_iterator(node.dir)) {
    std::string name = e.path().filename().string();
    EXPECT_EQ(name.find('$'), std::string::npos) << name;
  }
}

// The caller's pty is the door's stdio, as under Synchronet: SIGHUP is the
// caller hanging up, for good, while the pty stays open. The door closes
// as on a lost carrier at once and hands every file back, well before
// the SIGTERM Synchronet sends 5 s later.
TEST(Signals, HangupOnAStdioLineClosesTheDoorCleanly) {
  Node node("signals_stdio_hangup");
  fs::copy_file(node / "PCBOARD-REMOTE.SYS", node / "PCBOARD.SYS",
                fs::copy_options::overwrite_existing);
  Tmux tmux;
  tmux.start(door_command({"PC_COM1=stdio"}, "PCBOARD.SYS"), node.dir);
  ASSERT_TRUE(tmux.wait_for_text("Press (Enter) to continue:")) << tmux.capture();
  pid_t door = tmux.program_pid();

  ASSERT_EQ(kill(door, SIGHUP), 0);
  // No modem to ride out: no carrier watch of ten tests (about 5 s) and no
  // off-hook hold (3 s). The bound is well before the host's SIGTERM.
  constexpr auto kWellBeforeTheSigterm = std::chrono::milliseconds(2500);
  bool in_time = tmux.wait_door_done(node.dir, kWellBeforeTheSigterm);
  if (!in_time) kill(door, SIGTERM);
  ASSERT_TRUE(tmux.wait_door_done(node.dir, seconds(5))) << tmux.capture();
  EXPECT_TRUE(in_time) << "the door was still there 2.5 s after the SIGHUP";

  EXPECT_EQ(node.read(".rc"), "0\n");
  expect_terminal_restored(node, tmux);
  EXPECT_TRUE(hands_back(node.dir, {.pwrd = pwrd_with_level10("0,0,0"),
                                    .pcboard_sys = {{node.original("PCBOARD-REMOTE.SYS")}},
                                    .log = {{worked_example_entry()}}}));
  expect_no_leftovers(node);
}

// SIGHUP and then SIGTERM at once, where SIGHUP has no caller to hang up
// (a local session) or the host does not wait: the door is asked to end
// the way DOS asks a program, with Ctrl-Break, so it closes at once and
// still hands every file back; the sysop's terminal is restored.
TEST(Signals, HangupThenTerminateClosesTheDoorAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    const char* remote;  // drop file to seat, or null for the local one
  };
  for (const Case& c : {Case{"signals_local", {}, nullptr},
                        Case{"signals_stdio", {"PC_COM1=stdio"}, "PCBOARD-REMOTE.SYS"}}) {
    SCOPED_TRACE(c.name);
    Node node(c.name);
    if (c.remote)
      fs::copy_file(node / c.remote, node / "PCBOARD.SYS", fs::copy_options::overwrite_existing);
    std::string drop_before = node.read("PCBOARD.SYS");
    Tmux tmux;
    tmux.start(door_command(c.env, "PCBOARD.SYS"), node.dir);
    ASSERT_TRUE(tmux.wait_for_text("Press (Enter) to continue:")) << tmux.capture();
    pid_t door = tmux.program_pid();

    ASSERT_EQ(kill(door, SIGHUP), 0);
    ASSERT_EQ(kill(door, SIGTERM), 0);
    // At once, whichever of the two the door sees first.
    ASSERT_TRUE(tmux.wait_door_done(node.dir, std::chrono::milliseconds(2500))) << tmux.capture();

    EXPECT_EQ(node.read(".rc"), "0\n");
    expect_terminal_restored(node, tmux);
    EXPECT_TRUE(hands_back(node.dir, {.pwrd = pwrd_with_level10("0,0,0"),
                                      .pwd = node.original("PWRD"),
                                      .pcboard_sys = {{drop_before}},
                                      .log = {{worked_example_entry()}}}));
    expect_no_leftovers(node);
  }
}

}  // namespace
}  // namespace e2e
