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
  constexpr auto kCarrierWatch = seconds(6);
  constexpr auto kOffHook = seconds(3);
  ASSERT_TRUE(tmux.wait_for_text("CARRIER LOST!!", kCarrierWatch + kOffHook + seconds(2)))
      << tmux.capture();
  ASSERT_TRUE(tmux.wait_door_done(node.dir, seconds(10))) << tmux.capture();
  EXPECT_EQ(node.read(".rc"), "0\n");
  EXPECT_TRUE(hands_back(node.dir, host_run()));
  EXPECT_FALSE(fs::exists(node / "door32.sys"));
}

// `make install` into a scratch prefix, a board folder made from the
// installed template node, and the installed start script under each
// stand-in host (a DOOR32.SYS host handing over the socket, ENiGMA's
// connect-back port, Synchronet's stdio): the caller is served, the
// node's console is there to attach to, and the board's PWRD updated.
TEST(Install, InstalledStartScriptServesTheCallerUnderEachHost) {
  fs::path root = fs::path(binary_dir()) / "e2e-nodes" / "install";
  fs::remove_all(root);
  fs::path prefix = root / "prefix";
  int rc = -1;
  std::string out =
      test_support::shell_output("cmake --install " + shell_quote(binary_dir()) + " --prefix " +
                                     shell_quote(prefix.string()) + " 2>&1",
                                 &rc);
  ASSERT_EQ(rc, 0) << out;
  for (const char* page : {"quotix", "quotix-start", "mkpcbsys", "mkusersys", "mkdoorsys",
                           "wicket-info", "wicket-attach"})
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1" / (std::string(page) + ".1"))) << page;

  struct Case {
    const char* name;
    const char* mode;
    std::vector<std::string> args;  // the start script's, as the host's menu passes them
    bool kept = true;               // the board keeps the caller's counters
  } cases[] = {
      {.name = "door32", .mode = "door32", .args = {"door32", "{dropFileDir}"}},
      {.name = "enigma",
       .mode = "enigma",
       .args = {"enigma", "{dropFileDir}", "{dropFile}", "{srvPort}"}},
      {.name = "stdio", .mode = "stdio", .args = {"stdio", "{dropFileDir}", "DOOR.SYS"}},
      {.name = "door32-new-caller",
       .mode = "door32",
       .args = {"door32", "{dropFileDir}"},
       .kept = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path board = root / (std::string("board-") + c.name);
    fs::path node = root / (std::string("node-") + c.name);
    fs::create_directories(board / "users");
    fs::create_directories(node);
    for (const auto& e : fs::directory_iterator(prefix / "share/quotix/node"))
      fs::copy_file(e.path(), board / e.path().filename());
    // The caller's counters, kept for his users-file record (17).
    if (c.kept)
      fs::copy_file(fs::path(source_dir()) / "examples/node1/USERS.SYS", board / "users/17.SYS");

    // Every node's console in one folder, named by the drop file's node.
    fs::path consoles = root / (std::string("consoles-") + c.mode);
    std::vector<std::string> door = {(prefix / "bin/quotix-start").string(), "--attach",
                                     consoles.string()};
    door.insert(door.end(), c.args.begin(), c.args.end());
    int port = free_port();
    Tmux tmux;
    tmux.start(host_command(c.mode, port, node, door, "QUOTIX_BOARD=" + shell_quote(board)), node);
    auto caller = start_caller(port,
                               {"expect", "Press (Enter) to continue:", "dump", "screen.txt",
                                "wait-file", "listed", "send", "\\r", "wait-close"},
                               node, node / "caller.out");
    ASSERT_TRUE(fs::exists(prefix / "bin/wicket-attach"));
    std::string list;
    auto until = Clock::now() + seconds(20);
    while (list.find("node1.sock  JOHN SMITH") == std::string::npos && Clock::now() < until)
      list =
          test_support::shell_output(shell_quote((prefix / "bin/wicket-attach").string()) +
                                     " --list " + shell_quote(consoles.string()) + " 2>/dev/null");
    EXPECT_NE(list.find("node1.sock  JOHN SMITH"), std::string::npos) << list << tmux.capture();
    write_file(node / "listed", "");
    ASSERT_EQ(caller->wait_for(seconds(40)), 0) << read_file(node / "caller.out") << tmux.capture();
    if (c.kept) {
      EXPECT_TRUE(shows_worked_example(read_file(node / "screen.txt")));
    }
    ASSERT_TRUE(tmux.wait_door_done(node)) << tmux.capture();
    EXPECT_EQ(read_file(node / ".rc"), "0\n") << tmux.capture();
    if (c.kept) {
      EXPECT_TRUE(hands_back(board, host_run()));
      EXPECT_EQ(read_file(board / "users/17.SYS"),
                read_file(fs::path(source_dir()) / "examples/node1/USERS.SYS"));
    } else {
      // A USERS.SYS of the drop file's level, one call and nothing else.
      EXPECT_TRUE(hands_back(board, {.log = {{{.user = "JOHN SMITH", .level = 10, .calls = 1}}}}));
    }
  }
}

}  // namespace
}  // namespace e2e
