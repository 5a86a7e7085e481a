// The door under today's BBS hosts, each played by a stand-in (host.py)
// that does what the host's own documentation says: it takes the telnet
// caller, writes the drop file, starts the door with no PC_COM setting
// (DOOR32.SYS hands over the socket itself), sends SIGHUP when the caller
// hangs up and deletes the drop file afterwards.
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

std::string host_script() { return source_dir() + "/tests/e2e/host.py"; }

// The stand-in host in the sysop's terminal, running `door` (its words
// quoted) in `node`; its exit status lands in .rc there.
std::string host_command(const std::string& mode, int port, const fs::path& node,
                         const std::vector<std::string>& door, const std::string& env = "") {
  std::string cmd = "env -u PC_COM1 " + env + " " + shell_quote(python()) + " " +
                    shell_quote(host_script()) + " " + mode + " --listen " + std::to_string(port) +
                    " --node " + shell_quote(node.string()) + " --rc .rc --";
  for (const auto& word : door) cmd += " " + shell_quote(word);
  return cmd + "; exec sleep 600";
}

// What a run under a host hands back; a text drop file's name has no
// padding after it, which PCBOARD.SYS's fixed field leaves.
HandedBack host_run() {
  return {.pwrd = pwrd_with_level10("0,0,0"), .log = {{worked_example_entry("JOHN SMITH")}}};
}

// The DOOR32.SYS stand-in in the sysop's terminal, the door started
// straight from it; returns the port the caller calls.
int start_door32_host(Tmux& tmux, const Node& node) {
  int port = free_port();
  tmux.start(host_command("door32", port, node.dir, {quotix(), "door32.sys", "USERS.SYS", "PWRD"}),
             node.dir);
  return port;
}

// The caller's socket handed over in door32.sys: the whole statistics
// screen reaches him, Enter ends the door, PWRD is rewritten.
TEST(Door32Host, CallerOnTheHandedOverSocketSeesTheScreenAndEnterEndsTheDoor) {
  Node node("host_door32_enter");
  Tmux tmux;
  int port = start_door32_host(tmux, node);
  auto caller = start_caller(
      port,
      {"expect", "Press (Enter) to continue:", "dump", "screen.txt", "send", "\\r", "wait-close"},
      node.dir, node / "caller.out");
  ASSERT_EQ(caller->wait_for(seconds(40)), 0) << node.read("caller.out") << tmux.capture();
  EXPECT_TRUE(shows_worked_example(node.read("screen.txt")));
  ASSERT_TRUE(tmux.wait_door_done(node.dir)) << tmux.capture();
  EXPECT_EQ(node.read(".rc"), "0\n") << tmux.capture();
  EXPECT_TRUE(hands_back(node.dir, host_run()));
  EXPECT_FALSE(fs::exists(node / "door32.sys"));
}

// The caller hangs up at the prompt; the host sends SIGHUP and deletes the
// drop file once the door is done: the door ends as on a lost carrier and
// still hands PWRD back.
TEST(Door32Host, HangupIsALostCarrierAndPwrdIsStillRewritten) {
  Node node("host_door32_hangup");
  Tmux tmux;
  int port = start_door32_host(tmux, node);
  auto caller = start_caller(port, {"expect", "Press (Enter) to continue:", "hangup"}, node.dir,
                             node / "caller.out");
  ASSERT_EQ(caller->wait_for(seconds(40)), 0) << node.read("caller.out");
  // The hang-up is final on the host's socket: no carrier watch to ride
  // out and no modem to take off hook.
  ASSERT_TRUE(tmux.wait_for_text("CARRIER LOST!!", seconds(3))) << tmux.capture();
  ASSERT_TRUE(tmux.wait_door_done(node.dir, seconds(10))) << tmux.capture();
  EXPECT_EQ(node.read(".rc"), "0\n");
  EXPECT_TRUE(hands_back(node.dir, host_run()));
  EXPECT_FALSE(fs::exists(node / "door32.sys"));
}

// A stand-in host that hangs up as Synchronet does (SIGHUP, SIGTERM 5 s
// later, SIGKILL 5 s after that), headless, the door started straight
// from it. Returns the host; its timing lands in .hangup in the node.
std::unique_ptr<Process> start_hanging_up_host(const Node& node, const std::string& mode, int port,
                                               const std::vector<std::string>& door,
                                               const std::vector<std::string>& host_options = {}) {
  std::vector<std::string> argv = {
      python(), host_script(),     mode,   "--listen", std::to_string(port),
      "--node", node.dir.string(), "--rc", ".rc",      "--synchronet",
      ".hangup"};
  argv.insert(argv.end(), host_options.begin(), host_options.end());
  argv.push_back("--");
  argv.insert(argv.end(), door.begin(), door.end());
  return std::make_unique<Process>(argv, std::vector<std::string>{}, node.dir, node / "host.out");
}

// The door as a host's menu starts it: no PC_COM1 of the tester's own,
// headless, with the line setting of the case.
std::vector<std::string> door_under_host(const std::string& com1, const std::string& dropfile) {
  std::vector<std::string> argv = {"env", "-u", "PC_COM1", "PC_CONSOLE=none"};
  if (!com1.empty()) argv.push_back("PC_COM1=" + com1);
  for (const std::string& word :
       {quotix(), dropfile, std::string("USERS.SYS"), std::string("PWRD")})
    argv.push_back(word);
  return argv;
}

// Seconds from the hang-up to the door's end, and the signals the host had
// to send, as the stand-in host wrote them.
struct HangupTiming {
  double seconds = -1;
  std::string signals;
};
HangupTiming hangup_timing(const Node& node) {
  HangupTiming t;
  std::istringstream in(node.read(".hangup"));
  in >> t.seconds;
  std::getline(in >> std::ws, t.signals);
  return t;
}

// On every line without a modem the host's hang-up is final: the door
// ends on the SIGHUP alone, its files handed back, well before the
// SIGTERM that would follow 5 s later (the goal is a few tenths of a
// second; a modem line's carrier watch and off-hook hold take about 8 s).
TEST(HostHangup, EveryLineWithoutAModemEndsTheDoorOnTheHangup) {
  struct Case {
    const char* name;
    const char* mode;      // the stand-in host's
    const char* com1;      // PC_COM1, or "" for the drop file's handle
    const char* dropfile;  // as the host names it
  } cases[] = {
      {"stdio on a pty", "stdio", "stdio", "DOOR.SYS"},
      {"stdio on pipes", "pipes", "stdio", "DOOR.SYS"},
      {"the door's own pty", "pty", "pty", "DOOR.SYS"},
      {"an inherited socket", "fd", "fd:{fd},telnet", "DOOR.SYS"},
      {"a listen line", "listen", "listen:127.0.0.1:{doorPort}", "DOOR.SYS"},
      {"DOOR32.SYS's socket", "door32", "", "door32.sys"},
      {"a connect line (ENiGMA)", "enigma", "connect:127.0.0.1:{srvPort}", "DOOR32.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node(std::string("host_hangup_") + c.mode);
    int port = free_port();
    auto host = start_hanging_up_host(node, c.mode, port, door_under_host(c.com1, c.dropfile));
    auto caller = start_caller(port, {"expect", "Press (Enter) to continue:", "hangup"}, node.dir,
                               node / "caller.out");
    ASSERT_EQ(caller->wait_for(seconds(40)), 0) << node.read("caller.out") << node.read("host.out");
    ASSERT_TRUE(host->wait_for(seconds(20))) << node.read("host.out");
    HangupTiming t = hangup_timing(node);
    EXPECT_EQ(t.signals, "SIGHUP") << node.read("host.out");
    EXPECT_GE(t.seconds, 0);
    EXPECT_LT(t.seconds, 2.5) << "the door took " << t.seconds << " s after the hang-up";
    std::printf("[ %s: the door ended %.3f s after the hang-up ]\n", c.name, t.seconds);
    EXPECT_EQ(node.read(".rc"), "0\n") << node.read("host.out");
    EXPECT_TRUE(hands_back(node.dir, host_run()));
  }
}

// PCBoard's drop file on the caller's stdio: handed back with the minutes
// left within the same bound. And when the host gives the node to the
// next call at the hang-up (the next caller's PCBOARD.SYS renamed into
// place before the SIGHUP), the door never writes into it and says so;
// PWRD still gets this caller's update.
TEST(HostHangup, PcboardSysIsHandedBackAndANodeReusedIsNeverWrittenInto) {
  for (bool reused : {false, true}) {
    SCOPED_TRACE(reused ? "node reused" : "node kept");
    Node node(reused ? "host_hangup_reused" : "host_hangup_pcboard");
    std::string seated = node.read("PCBOARD-REMOTE.SYS");
    write_file(node / "PCBOARD.SYS", seated);
    std::vector<std::string> options = {"--dropfile", "PCBOARD.SYS"};
    if (reused) options.push_back("--reuse-node");
    int port = free_port();
    auto host = start_hanging_up_host(node, "stdio", port, door_under_host("stdio", "PCBOARD.SYS"),
                                      options);
    auto caller = start_caller(port, {"expect", "Press (Enter) to continue:", "hangup"}, node.dir,
                               node / "caller.out");
    ASSERT_EQ(caller->wait_for(seconds(40)), 0) << node.read("caller.out") << node.read("host.out");
    ASSERT_TRUE(host->wait_for(seconds(20))) << node.read("host.out");
    HangupTiming t = hangup_timing(node);
    EXPECT_EQ(t.signals, "SIGHUP");
    EXPECT_LT(t.seconds, 2.5) << "the door took " << t.seconds << " s after the hang-up";
    EXPECT_EQ(node.read(".rc"), "0\n") << node.read("host.out");
    // PCBOARD.SYS's name field keeps its padding in the log.
    HandedBack want = {.pwrd = pwrd_with_level10("0,0,0"), .log = {{worked_example_entry()}}};
    if (reused) {
      std::string next = seated;
      next.replace(next.find("JOHN SMITH"), 15, "THE NEXT CALLER");
      EXPECT_EQ(node.read("PCBOARD.SYS"), next);
      EXPECT_NE(node.read("host.out")
                    .find("PCBOARD.SYS: not written back: another file has "
                          "taken its place since the door opened it"),
                std::string::npos)
          << node.read("host.out");
    } else {
      want.pcboard_sys = MinutesWrittenBack{seated};
    }
    EXPECT_TRUE(hands_back(node.dir, want));
  }
}

}  // namespace
}  // namespace e2e
