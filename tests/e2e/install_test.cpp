// What `make install` puts in place, run from a scratch prefix: the start
// scripts under each stand-in host (host.py), the example door built out
// of tree against the installed kit with one pkg-config line, and
// `make uninstall` taking it all away again.
#include <sys/stat.h>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

fs::path scratch(const std::string& name) {
  fs::path root = fs::path(binary_dir()) / "e2e-nodes" / name;
  fs::remove_all(root);
  fs::create_directories(root);
  return root;
}

// `cmake --install` of this build into `prefix`, the install that `make
// install` runs. One at a time: each rewrites the build's
// install_manifest.txt, which is copied to `manifest` when one is named.
::testing::AssertionResult install_into(const fs::path& prefix, const fs::path& manifest = {}) {
  std::string install =
      "cmake --install " + shell_quote(binary_dir()) + " --prefix " + shell_quote(prefix.string());
  if (!manifest.empty())
    install += " && cp " + shell_quote(binary_dir() + "/install_manifest.txt") + " " +
               shell_quote(manifest.string());
  int rc = -1;
  std::string out =
      test_support::shell_output("flock " + shell_quote(binary_dir() + "/.install-lock") +
                                     " sh -c " + shell_quote(install) + " 2>&1",
                                 &rc);
  if (rc != 0) return ::testing::AssertionFailure() << "install failed (" << rc << "):\n" << out;
  return ::testing::AssertionSuccess();
}

// The stand-in host for one caller on `port`, running `door` in `node`,
// with no PC_ setting of the test's; it writes the door's status to .rc.
std::unique_ptr<Process> start_host(const std::string& mode, int port, const fs::path& node,
                                    const std::vector<std::string>& door,
                                    const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {"env", "-u", "PC_COM1", "-u", "PC_CONSOLE", python()};
  argv.push_back(source_dir() + "/tests/e2e/host.py");
  for (const std::string& word :
       {mode, std::string("--listen"), std::to_string(port), std::string("--node"), node.string(),
        std::string("--rc"), std::string(".rc"), std::string("--")})
    argv.push_back(word);
  argv.insert(argv.end(), door.begin(), door.end());
  return std::make_unique<Process>(argv, env, node, node / "host.out");
}

// What a run under a host hands back to the board folder.
HandedBack board_after_run(const std::string& template_pwrd) {
  return {.pwrd = pwrd_with_level10("0,0,0"),
          .pwd = template_pwrd,
          .pcboard_sys = std::nullopt,
          .log = {{worked_example_entry("JOHN SMITH")}}};
}

// A kit built with the sanitizers wants a door built with them too.
std::string sanitized_cxxflags() {
  std::istringstream cache(read_file(fs::path(binary_dir()) / "CMakeCache.txt"));
  const std::string key = "QUOTIX_SANITIZE:STRING=";
  for (std::string line; std::getline(cache, line);)
    if (line.rfind(key, 0) == 0 && line.size() > key.size())
      return " CXXFLAGS=" + shell_quote("-O1 -g -fsanitize=" + line.substr(key.size()));
  return "";
}

fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

// A board folder made from the installed template node, and the installed
// start script under each stand-in host (a DOOR32.SYS host handing over
// the socket, ENiGMA's connect-back port, Synchronet's stdio, Envy's
// comm type 0 on a terminal, a host that passes only the node number):
// the caller is served, the node's console is there to attach to, the
// board's PWRD is updated, and the node folder keeps nothing of the call.
TEST(Install, InstalledStartScriptServesTheCallerUnderEachHost) {
  fs::path root = scratch("install");
  fs::path prefix = root / "prefix";
  ASSERT_TRUE(install_into(prefix));
  for (const char* page : {"quotix", "quotix-start", "wicket-start", "mkpcbsys", "mkusersys",
                           "mkdoorsys", "wicket-info", "wicket-attach"})
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1" / (std::string(page) + ".1"))) << page;
  const fs::path template_node = prefix / "share/quotix/node";
  EXPECT_EQ(mode_of(template_node / "PWRD"), fs::perms::owner_read | fs::perms::owner_write);
  const std::string template_pwrd = read_file(template_node / "PWRD");

  struct Case {
    const char* name;
    const char* mode;                // host.py's
    std::vector<std::string> args;   // the start script's, as the host's menu passes them
    bool kept = true;                // the board keeps the caller's counters
    const char* node_dir = nullptr;  // the node folder under root, when not node-NAME
    const char* said = nullptr;      // a line the script says on standard error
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
      {.name = "envy",
       .mode = "envy",
       .args = {"door32", "{dropFileDir}"},
       .said = "standard input is a terminal that is not the sysop's terminal: the caller is "
               "served on stdio"},
      {.name = "node-number",
       .mode = "stdio",
       .args = {"node", (root / "nodes/%N").string(), "1"},
       .node_dir = "nodes/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path board = root / (std::string("board-") + c.name);
    fs::path node = root / (c.node_dir ? c.node_dir : std::string("node-") + c.name);
    fs::create_directories(board / "users");
    fs::create_directories(node);
    for (const auto& e : fs::directory_iterator(template_node))
      fs::copy_file(e.path(), board / e.path().filename());
    // The caller's counters, kept for his users-file record (17).
    if (c.kept)
      fs::copy_file(fs::path(source_dir()) / "examples/node1/USERS.SYS", board / "users/17.SYS");

    // Every node's console in one folder, named by the drop file's node.
    fs::path consoles = root / (std::string("consoles-") + c.name);
    std::vector<std::string> door = {(prefix / "bin/quotix-start").string(), "--attach",
                                     consoles.string()};
    door.insert(door.end(), c.args.begin(), c.args.end());
    int port = free_port();
    auto host = start_host(c.mode, port, node, door, {"QUOTIX_BOARD=" + board.string()});
    auto caller = start_caller(port,
                               {"expect", "Press (Enter) to continue:", "dump", "screen.txt",
                                "wait-file", "listed", "send", "\\r", "wait-close"},
                               node, node / "caller.out");
    std::string list;
    auto until = Clock::now() + seconds(20);
    while (list.find("node1.sock  JOHN SMITH") == std::string::npos && Clock::now() < until)
      list =
          test_support::shell_output(shell_quote((prefix / "bin/wicket-attach").string()) +
                                     " --list " + shell_quote(consoles.string()) + " 2>/dev/null");
    EXPECT_NE(list.find("node1.sock  JOHN SMITH"), std::string::npos)
        << list << read_file(node / "host.out");
    write_file(node / "listed", "");
    ASSERT_EQ(caller->wait_for(seconds(40)), 0)
        << read_file(node / "caller.out") << read_file(node / "host.out");
    ASSERT_EQ(host->wait_for(seconds(20)), 0) << read_file(node / "host.out");
    if (c.kept) {
      EXPECT_TRUE(shows_worked_example(read_file(node / "screen.txt")));
      EXPECT_TRUE(hands_back(board, board_after_run(template_pwrd)));
      EXPECT_EQ(read_file(board / "users/17.SYS"),
                read_file(fs::path(source_dir()) / "examples/node1/USERS.SYS"));
    } else {
      // A USERS.SYS of the drop file's level, one call and nothing else.
      EXPECT_TRUE(hands_back(
          board,
          {.pwrd = std::nullopt,
           .pwd = template_pwrd,
           .pcboard_sys = std::nullopt,
           .log = {{{.date = "", .time = "", .user = "JOHN SMITH", .level = 10, .calls = 1}}}}));
    }
    // The copy of PWRD with the passwords lies beside PWRD, no wider than it.
    EXPECT_EQ(mode_of(board / "QUOTIX.PWD"), mode_of(board / "PWRD"));
    for (const char* left :
         {"QUOTIX.CNF", "PWRD", "QUOTIX.LOG", "UPGRADE.TXT", "USERS.SYS", "QUOTIX.PWD", "PWRD.LCK"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(node / left))) << left << " left in the node";
    if (c.said) {
      EXPECT_NE(read_file(node / "host.out").find(c.said), std::string::npos);
    }
  }
}

// The caller hangs up at the prompt and the host sends the start script
// SIGHUP, or the host sends it SIGTERM while the caller waits: the script
// passes it on (through wicket-start too, when that waits for the door
// with a private drop file), the door ends and closes, the board's PWRD is
// still rewritten, the status is the door's 0 and the node is tidied.
TEST(Install, HostsSignalsReachTheDoorThroughTheScripts) {
  fs::path root = scratch("install-signals");
  fs::path prefix = root / "prefix";
  ASSERT_TRUE(install_into(prefix));
  const std::string template_pwrd = read_file(prefix / "share/quotix/node/PWRD");
  struct Case {
    const char* mode;
    bool hangup;  // else SIGTERM from the host
  } cases[] = {{"door32", true}, {"envy", true}, {"door32", false}, {"envy", false}};
  for (const Case& c : cases) {
    std::string name = std::string(c.mode) + (c.hangup ? "-hangup" : "-sigterm");
    SCOPED_TRACE(name);
    fs::path board = root / ("board-" + name);
    fs::path node = root / ("node-" + name);
    fs::create_directories(board / "users");
    fs::create_directories(node);
    for (const auto& e : fs::directory_iterator(prefix / "share/quotix/node"))
      fs::copy_file(e.path(), board / e.path().filename());
    fs::copy_file(fs::path(source_dir()) / "examples/node1/USERS.SYS", board / "users/17.SYS");
    int port = free_port();
    auto host = start_host(c.mode, port, node,
                           {(prefix / "bin/quotix-start").string(), "door32", "{dropFileDir}"},
                           {"QUOTIX_BOARD=" + board.string()});
    std::vector<std::string> actions = {"expect", "Press (Enter) to continue:"};
    if (c.hangup) {
      actions.push_back("hangup");
    } else {
      for (const char* a : {"dump", "prompted", "wait-close"}) actions.push_back(a);
    }
    auto caller = start_caller(port, actions, node, node / "caller.out");
    if (!c.hangup) {
      // The start script is the host's child (host.py execs itself from env).
      auto until = Clock::now() + seconds(20);
      while (!fs::exists(node / "prompted") && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string pid = std::to_string(host->pid());
      std::string kids = read_file("/proc/" + pid + "/task/" + pid + "/children");
      ASSERT_FALSE(kids.empty()) << read_file(node / "host.out");
      kill(pid_t(std::stoi(kids)), SIGTERM);
    }
    ASSERT_EQ(caller->wait_for(seconds(40)), 0) << read_file(node / "caller.out");
    ASSERT_EQ(host->wait_for(seconds(30)), 0) << read_file(node / "host.out");
    EXPECT_TRUE(hands_back(board, board_after_run(template_pwrd)));
    for (const char* left : {"PWRD", "USERS.SYS", "QUOTIX.PWD"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(node / left))) << left << " left in the node";
  }
}

// The door's exit status is quotix-start's, and the node is tidied then
// too: a DOOR32.SYS that says comm type 0 with nobody on standard input is
// a local session with nobody at the keyboard, which the door refuses (6).
TEST(Install, QuotixStartExitsWithTheDoorsStatus) {
  fs::path root = scratch("install-status");
  fs::path board = root / "board";
  fs::path node = root / "node";
  fs::create_directories(board);
  fs::create_directories(node);
  for (const char* f : {"QUOTIX.CNF", "PWRD"})
    fs::copy_file(fs::path(source_dir()) / "examples/node1" / f, board / f);
  write_file(node / "DOOR32.SYS",
             "0\r\n-1\r\n38400\r\nTallyward BBS\r\n17\r\nJOHN SMITH\r\nJOHNNY\r\n10\r\n60"
             "\r\n1\r\n1\r\n");
  int rc = -1;
  std::string out = test_support::shell_output(
      "env -u PC_COM1 -u PC_CONSOLE QUOTIX_BOARD=" + shell_quote(board.string()) + " " +
          shell_quote(binary_dir() + "/quotix-start") + " door32 " + shell_quote(node.string()) +
          " < /dev/null 2>&1",
      &rc);
  EXPECT_EQ(rc, 6) << out;
  EXPECT_NE(out.find("a local session"), std::string::npos) << out;
  EXPECT_EQ(read_file(board / "PWRD"), read_file(fs::path(source_dir()) / "examples/node1/PWRD"));
  for (const auto& e : fs::directory_iterator(node))
    EXPECT_EQ(e.path().filename(), "DOOR32.SYS") << "left in the node";
}

// The example door, copied out of the tree, builds with its own Makefile
// against the kit installed in a scratch prefix (PKG_CONFIG_PATH), and the
// installed wicket-start serves a telnet caller with it: the greeting by
// name, the question's default, the file with its More prompt, the close.
TEST(Install, HelloDoorBuildsOutOfTreeAgainstTheInstalledKit) {
  fs::path root = scratch("install-hello");
  fs::path prefix = root / "prefix";
  ASSERT_TRUE(install_into(prefix));
  fs::path src = root / "hello-door";
  fs::copy(fs::path(source_dir()) / "examples/hello-door", src);
  int rc = -1;
  std::string out = test_support::shell_output(
      "env PKG_CONFIG_PATH=" + shell_quote((prefix / "lib/pkgconfig").string()) + " make -C " +
          shell_quote(src.string()) + sanitized_cxxflags() + " 2>&1",
      &rc);
  ASSERT_EQ(rc, 0) << out;

  fs::path node = root / "node";
  fs::create_directories(node);
  fs::copy_file(src / "HELLO.TXT", node / "HELLO.TXT");
  int port = free_port();
  auto host = start_host("door32", port, node,
                         {(prefix / "bin/wicket-start").string(), "door32", "{dropFileDir}", "--",
                          (src / "hello-door").string()});
  auto caller = start_caller(port, {"expect",     "(Enter=BLUE)",
                                    "dump",       "greeting.txt",
                                    "send",       "\\r",
                                    "expect",     "More:",
                                    "dump",       "page.txt",
                                    "send",       "\\r",
                                    "expect",     "Thanks for reading",
                                    "expect",     "Press (Enter) to continue:",
                                    "send",       "\\r",
                                    "wait-close", "raw",
                                    "all.txt"},
                             node, node / "caller.out");
  ASSERT_EQ(caller->wait_for(seconds(40)), 0)
      << read_file(node / "caller.out") << read_file(node / "host.out");
  ASSERT_EQ(host->wait_for(seconds(20)), 0) << read_file(node / "host.out");
  EXPECT_NE(read_file(node / "all.txt").find("BLUE it is, JOHN."), std::string::npos);
  EXPECT_NE(read_file(node / "greeting.txt").find("Hello, JOHN! This is HELLO DOOR."),
            std::string::npos)
      << read_file(node / "greeting.txt");
  std::string page = read_file(node / "page.txt");
  EXPECT_NE(page.find("Line 21 of the hello file"), std::string::npos) << page;
  EXPECT_EQ(page.find("Line 22 of the hello file"), std::string::npos) << page;
}

// `make uninstall` removes every file the install placed, and the folders
// of the kit and the board template it made.
TEST(Install, UninstallRemovesWhatInstallPlaced) {
  fs::path root = scratch("install-uninstall");
  fs::path prefix = root / "prefix";
  fs::path manifest = root / "install_manifest.txt";
  ASSERT_TRUE(install_into(prefix, manifest));
  ASSERT_TRUE(fs::exists(prefix / "lib/libwicket.a"));
  int rc = -1;
  std::string out =
      test_support::shell_output("make -s -C " + shell_quote(source_dir()) +
                                     " uninstall PREFIX=" + shell_quote(prefix.string()) +
                                     " MANIFEST=" + shell_quote(manifest.string()) + " 2>&1",
                                 &rc);
  ASSERT_EQ(rc, 0) << out;
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(prefix))
    if (!e.is_directory() || e.path().string().find("wicket") != std::string::npos ||
        e.path().string().find("quotix") != std::string::npos)
      left.push_back(e.path().lexically_relative(prefix).string());
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
}

// A DOOR32.SYS that says comm type 0 (as Envy writes it, the caller on the
// door's terminal): the line is chosen by what standard input is, and
// said; a private copy that says comm type 1 goes to the door and is gone
// when it ends, and the door's exit status is the script's.
TEST(Install, Door32CommTypeZeroChoosesTheLineByStandardInput) {
  fs::path node = scratch("install-comm0");
  write_file(node / "door32.sys",
             "0\r\n4\r\n38400\r\nEnvy 0.1-6c10b02\r\n2\r\nJane Doe\r\njanedoe\r\n10\r\n120\r\n1"
             "\r\n1\r\n");
  // The door: what it was given, and exit status 7.
  const fs::path door = node / "door.sh";
  write_file(door,
             "#!/bin/sh\necho \"com1=${PC_COM1:-} first=$(head -n 1 \"$1\" | tr -d '\\r') "
             "file=$1\" > seen\nexit 7\n");
  fs::permissions(door, fs::perms::owner_all);
  struct Case {
    const char* name;
    std::string input;  // the shell's redirection of standard input
    const char* env;
    const char* seen;             // what the door was given
    const char* said;             // the script's line on standard error
    bool stderr_is_line = false;  // standard error the caller's line too
    bool relative = false;        // the script started by a relative path
  } cases[] = {
      {"pipe", "echo | ", "", "com1=stdio first=1 file=/",
       "standard input is a pipe that is not the sysop's terminal: the caller is served on stdio"},
      {"pipe, the script by a relative path", "echo | ", "", "com1=stdio first=1 file=/",
       "standard input is a pipe that is not the sysop's terminal: the caller is served on stdio",
       false, true},
      {"nothing", "exec < /dev/null; ", "", "com1= first=0 file=door32.sys",
       "standard input is no line a caller is on: a local session"},
      {"set by the sysop", "echo | ", "PC_COM1=fd:3 ", "com1=fd:3 first=0 file=door32.sys", ""},
      // The line is the caller's: the script's word goes to syslog instead.
      {"stderr on the line", "exec 0<> line.txt; ", "", "com1= first=0 file=door32.sys", "", true},
  };
  const fs::path script = fs::path(binary_dir()) / "wicket-start";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(node / "seen");
    write_file(node / "line.txt", "");
    int rc = -1;
    std::string out = test_support::shell_output(
        "cd " + shell_quote(node.string()) + " && " + c.input + "{ env -u PC_COM1 -u PC_CONSOLE " +
            c.env + "TMPDIR=" + shell_quote(node.string()) + " " +
            shell_quote(c.relative ? fs::relative(script, node).string() : script.string()) +
            " door32 " + shell_quote(node.string()) + " -- " + shell_quote(door.string()) +
            (c.stderr_is_line ? " 2>&0" : "") + "; } 2> " +
            shell_quote((node / "err.txt").string()),
        &rc);
    EXPECT_EQ(rc, 7) << out;
    std::string seen = read_file(node / "seen");
    EXPECT_EQ(seen.rfind(c.seen, 0), 0u) << seen;
    std::string err = read_file(node / "err.txt");
    EXPECT_EQ(read_file(node / "line.txt").find("wicket-start"), std::string::npos);
    if (*c.said) {
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    // The private copy is gone, and the host's file as it was.
    for (const auto& e : fs::directory_iterator(node))
      EXPECT_EQ(e.path().filename().string().rfind("wicket-start.", 0), std::string::npos);
    EXPECT_EQ(read_file(node / "door32.sys").substr(0, 3), "0\r\n");
  }
}

// Both scripts (as the build makes them, with the version put in) answer
// --help and --version on standard output with 0, and a command line they
// cannot use with 64 and the reason on standard error.
TEST(Install, StartScriptsAnswerHelpVersionAndBadUsage) {
  fs::path root = scratch("install-usage");
  struct Case {
    const char* script;
    std::string args;
    int code;
    const char* out;  // on standard output
    const char* err;  // on standard error
  } cases[] = {
      {"wicket-start", "--help", 0, "usage: wicket-start [--attach", ""},
      {"wicket-start", "--version", 0, "wicket-start 1.4\n", ""},
      {"quotix-start", "--help", 0, "usage: quotix-start [--attach", ""},
      {"quotix-start", "--version", 0, "quotix-start 1.4\n", ""},
      {"wicket-start", "", 64, "", "usage: wicket-start"},
      {"wicket-start", "door32 .", 64, "", "no -- before the door's command"},
      {"wicket-start", "door32 . --", 64, "", "no door after --"},
      {"wicket-start", "telnet . -- door", 64, "", "telnet: not a host this script knows"},
      {"wicket-start", "enigma . DOOR32.SYS x -- door", 64, "", "x: not a port"},
      {"wicket-start", "node 'n%N' x -- door", 64, "", "x: not a node number"},
      {"wicket-start", "door32 nowhere -- door", 66, "", "nowhere: cannot change to the node"},
      {"quotix-start", "", 64, "", "usage: quotix-start"},
      {"quotix-start", "bbs .", 64, "", "bbs: not a host this script knows"},
      {"quotix-start", "door32 . a b c", 64, "", "c: one word too many"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " " + c.args);
    int rc = -1;
    std::string out = test_support::shell_output("cd " + shell_quote(root.string()) + " && " +
                                                     shell_quote(binary_dir() + "/" + c.script) +
                                                     " " + c.args + " 2> err.txt",
                                                 &rc);
    std::string err = read_file(root / "err.txt");
    EXPECT_EQ(rc, c.code) << out << err;
    if (*c.out) {
      EXPECT_NE(out.find(c.out), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
    if (*c.err) {
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

}  // namespace
}  // namespace e2e
