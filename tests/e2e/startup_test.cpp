// A door set up wrong says so: the built binary run headless as a BBS host
// runs it, with standard output and error captured. Every failure is one
// line naming the file or setting and the reason, the exit code is the
// documented one, and a door that did not start leaves the BBS's files as
// they were.
#include <sys/stat.h>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

Ran run_in(const fs::path& dir, const std::string& program, const std::vector<std::string>& args,
           std::vector<std::string> env = {}) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  env.push_back("PC_CLOCK=virtual:2026-12-22T10:00:00");
  return run_program(dir, argv, env);
}

Ran door(const Node& node, const std::vector<std::string>& args,
         std::vector<std::string> env = {"PC_CONSOLE=none"}) {
  return run_in(node.dir, quotix(), args, env);
}

// The files a door that never started must leave alone.
void expect_untouched(const Node& node, const std::string& dropfile = "PCBOARD.SYS") {
  EXPECT_EQ(node.read("PWRD"), node.original("PWRD"));
  EXPECT_EQ(node.read(dropfile), node.original(dropfile));
}

// A socket pair whose far end stands for a caller who is on the line and
// says nothing; the door gets the near end, inherited as fd:N.
struct CallerSocket {
  int fds[2] = {-1, -1};
  CallerSocket() { socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
  ~CallerSocket() {
    close(fds[0]);
    close(fds[1]);
  }
  std::string wiring() const { return "PC_COM1=fd:" + std::to_string(fds[1]); }
};

TEST(StartUp, UsageErrorsSayWhichFileAndWhy) {
  Node node("startup_usage");
  fs::create_directories(node / "folder");
  const struct {
    std::vector<std::string> args;
    int code;
    const char* line;
  } rows[] = {
      {{},
       1,
       "quotix: command line: three arguments wanted (drop file, door user file, PWRD), 0 given; "
       "quotix --help tells more\n"},
      {{"NOPE.SYS", "USERS.SYS", "PWRD"},
       2,
       "quotix: NOPE.SYS: cannot read the drop file: file not found\n"},
      {{"folder", "USERS.SYS", "PWRD"},
       2,
       "quotix: folder: cannot read the drop file: a folder, not a file\n"},
      {{"PCBOARD.SYS", "folder", "PWRD"},
       3,
       "quotix: folder: cannot read the door user file: a folder, not a file\n"},
      {{"PCBOARD.SYS", "USERS.SYS", "gone/PWRD"},
       4,
       "quotix: gone/PWRD: cannot read the security-level file: path not found\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    Ran r = door(node, row.args);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.err, row.line);
    // As before: the log is there, and a usage error writes nothing into it.
    EXPECT_EQ(node.read("QUOTIX.LOG"), "");
    EXPECT_FALSE(fs::exists(node / "QUOTIX.PWD"));
    expect_untouched(node);
  }
}

// A file that is there but may not be read. root reads every file, so
// under root the door runs as nobody for this.
TEST(StartUp, UnreadableUsersFileIsAUsageError) {
  Node node("startup_unreadable");
  chmod(node.dir.c_str(), 0777);
  chmod((node / "USERS.SYS").c_str(), 0);
  std::vector<std::string> argv = as_nobody({quotix(), "PCBOARD.SYS", "USERS.SYS", "PWRD"});
  Ran r = run_in(node.dir, argv[0], {argv.begin() + 1, argv.end()}, {"PC_CONSOLE=none"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "quotix: USERS.SYS: cannot read the door user file: access denied\n");
  expect_untouched(node);
}

TEST(StartUp, ADoorThatDoesNotOpenSaysWhyAndChangesNothing) {
  const std::string known =
      "(PCBOARD.SYS, CALLINFO.BBS, DORINFOn.DEF, DOOR.SYS, GENERIC.SYS, DOOR32.SYS)";
  std::string blanked = Node("startup_blanked_source").original("PCBOARD.SYS");
  // As an earlier door leaves it when its caller left the system.
  blanked.replace(WK_PCBSYS_CALLER_FIRST, WK_PCBSYS_BLANK_TEST_SIZE,
                  std::string(WK_PCBSYS_BLANK_TEST_SIZE, ' '));
  // 300 random bytes under PCBoard's name: its first field is no flag.
  std::string random(300, ' ');
  uint32_t seed = 300;
  for (char& b : random) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<char>(seed >> 16);
  }
  char random_flag[32];
  wk_quote(reinterpret_cast<const uint8_t*>(random.data()), 2, random_flag, sizeof random_flag);
  const struct {
    const char* name;  // the drop file's name in the node
    std::string bytes;
    int code;
    std::string why;
  } rows[] = {
      {"door32.sys", "telnet\n5\n", 12,
       "the drop file's contents are not valid (line 1, comm type (0 local, 1 serial, 2 telnet): "
       "\"telnet\" is not a number)"},
      {"DOOR.SYS", "hello\n", 12,
       "the drop file's contents are not valid (line 1, port COMn:: \"hello\" is not a port COMn "
       "or COMn:)"},
      {"PCBOARD.SYS", random, 12,
       "the drop file's contents are not valid (offset 0, display: " + std::string(random_flag) +
           " is not -1 (on) or \" 0\" (off))"},
      {"door32.sys", "2\n900\n38400\nBBS\n1\nA B\nA\n10\n45\n", 20,
       "line 2 names handle 900, which the host did not hand to the door (not open)"},
      {"door32.sys", "2\n-1\n38400\nBBS\n1\nA B\nA\n10\n45\n", 20,
       "line 2 gives no handle for the caller's connection, so COM1 needs a PC_COM1 setting "
       "(under ENiGMA: io: socket and PC_COM1=connect:127.0.0.1:PORT)"},
      {"NODE1.DAT", "x\n", 13, "not a drop file the door knows by its name " + known},
      {"PCBOARD.SYS", blanked, 12,
       "the drop file's contents are not valid (bytes 9 to 28 are spaces: a door before blanked "
       "the caller out of the file)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Node node(std::string("startup_not_open_") + std::to_string(&row - rows));
    write_file(node / row.name, row.bytes);
    Ran r = door(node, {row.name, "USERS.SYS", "PWRD"});
    EXPECT_EQ(r.code, row.code);
    std::string line = std::string("quotix: ") + row.name + ": " + row.why +
                       "; the door did not open and PWRD is unchanged\n";
    EXPECT_EQ(r.err, line);
    EXPECT_FALSE(fs::exists(node / "QUOTIX.LOG"));  // a refused run leaves no log behind
    EXPECT_EQ(node.read(row.name), row.bytes);
    EXPECT_EQ(node.read("PWRD"), node.original("PWRD"));
  }
}

// Two nodes pointed at one folder: the second door finds PCBOARD.SYS held
// by the first and says so instead of running on someone else's caller.
TEST(StartUp, ADropFileAnotherDoorHoldsIsSaid) {
  Node node("startup_held");
  fs::copy_file(node / "PCBOARD-REMOTE.SYS", node / "PCBOARD.SYS",
                fs::copy_options::overwrite_existing);
  CallerSocket caller;
  Process first({quotix(), "PCBOARD.SYS", "USERS.SYS", "PWRD"},
                {caller.wiring(), "PC_CONSOLE=none"}, node.dir, node / ".first");
  // The first door is open once the caller's screen has come.
  std::string got;
  char buf[4096];
  while (got.find("continue:") == std::string::npos) {
    pollfd p{caller.fds[0], POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 20000), 0) << got;
    ssize_t n = read(caller.fds[0], buf, sizeof buf);
    ASSERT_GT(n, 0) << got;
    got.append(buf, size_t(n));
  }
  Ran second = door(node, {"PCBOARD.SYS", "USERS.SYS", "PWRD"}, {"PC_CONSOLE=none"});
  EXPECT_EQ(second.code, 11);
  EXPECT_EQ(second.err,
            "quotix: PCBOARD.SYS: the drop file cannot be opened (sharing violation); the door did "
            "not open and PWRD is unchanged\n");
  ASSERT_EQ(write(caller.fds[0], "\r", 1), 1);
  EXPECT_EQ(first.wait_for(seconds(20)), 0);
}

// Nobody can press Enter: refused at once, with how to run it instead, and
// PCBoard finds its files as it left them.
TEST(StartUp, LocalSessionWithoutAKeyboardIsRefused) {
  // Headless by the setting, or by having no terminal to be the console.
  for (const std::vector<std::string>& console :
       {std::vector<std::string>{"PC_CONSOLE=none"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(console.empty() ? "no PC_CONSOLE" : console[0]);
    Node node("startup_no_keyboard");
    Ran r = door(node, {"PCBOARD.SYS", "USERS.SYS", "PWRD"}, console);
    EXPECT_EQ(r.code, 6);
    const std::string line =
        "quotix: PCBOARD.SYS: a local session, but there is no keyboard to answer it (no console, "
        "or not run in a terminal): run the door in a terminal, or give the caller a line (a drop "
        "file that names COMn, and PC_COMn)\n";
    EXPECT_EQ(r.err, line);
    EXPECT_FALSE(fs::exists(node / "QUOTIX.LOG"));
    expect_untouched(node);
  }
}

TEST(StartUp, ComWiringThatCannotReachTheCallerIsWarned) {
  CallerSocket caller;
  const struct {
    const char* name;
    std::vector<std::string> dropfile = {};  // none: the node's own; one: an example to copy
                                             // over it; more: mkpcbsys's options
    std::vector<std::string> env = {};
    std::optional<int> code = {};
    std::string err = {};  // all of standard error, or with .first_line its first line
    bool first_line = false;
  } cases[] = {
      // A caller waits on COM1, but the drop file says Local.
      {.name = "startup_caller_but_local",
       .env = {caller.wiring(), "PC_CONSOLE=none"},
       .code = 6,
       .err = "quotix: COM1: a caller is on the line, but PCBOARD.SYS makes the session local: "
              "the caller sees nothing of it",
       .first_line = true},
      // A drop file naming a port with nothing on it is refused before the
      // door opens: tests/e2e/misconfig_test.cpp.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node node(c.name);
    if (c.dropfile.size() == 1) {
      fs::copy_file(node / c.dropfile[0], node / "PCBOARD.SYS",
                    fs::copy_options::overwrite_existing);
    } else if (!c.dropfile.empty()) {
      std::vector<std::string> make = {binary_dir() + "/mkpcbsys"};
      make.insert(make.end(), c.dropfile.begin(), c.dropfile.end());
      make.insert(make.end(), {"-o", "PCBOARD.SYS"});
      ASSERT_EQ(Process(make, {}, node.dir).wait_for(seconds(20)), 0);
    }
    Ran r = door(node, {"PCBOARD.SYS", "USERS.SYS", "PWRD"}, c.env);
    if (c.code) {
      EXPECT_EQ(r.code, *c.code);
    }
    EXPECT_EQ(c.first_line ? lines_of(r.err).at(0) : r.err, c.err);
  }
}

// The drop file's own name decides its kind, never a folder on the way.
TEST(StartUp, DropFileKnownByItsOwnName) {
  Node node("startup_own_name");
  fs::create_directories(node / "pcboard");
  Process make(
      {binary_dir() + "/mkdoorsys", "--name", "JANE DOE", "--port", "1", "-o", "pcboard/DOOR.SYS"},
      {}, node.dir);
  ASSERT_EQ(make.wait_for(seconds(20)), 0);
  CallerSocket caller;
  ASSERT_EQ(write(caller.fds[0], "\r", 1), 1);  // Enter, typed ahead
  Ran r =
      door(node, {"pcboard/DOOR.SYS", "USERS.SYS", "PWRD"}, {caller.wiring(), "PC_CONSOLE=none"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(hands_back(
      node.dir, {.pwrd = pwrd_with_level10("0,0,0"), .log = {{worked_example_entry("JANE DOE")}}}));

  // A DORINFO1.DEF in a folder dorinfo2/ is node 1's.
  fs::create_directories(node / "dorinfo2");
  write_file(node / "dorinfo2" / "DORINFO1.DEF",
             "BBS\r\nSYSOP\r\nSAM\r\nCOM0\r\n0\r\n0\r\nJANE\r\nDOE\r\nTOWN\r\n1\r\n10\r\n60\r\n");
  Ran info = run_in(node.dir, binary_dir() + "/wicket-info", {"dorinfo2/DORINFO1.DEF"});
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("wk_RBBS=1\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("wk_node=\"1\"\n"), std::string::npos) << info.out;
}

TEST(SysopCommands, HelpAndVersion) {
  Node node("commands_help");
  fs::remove(node / "QUOTIX.LOG");
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    Ran r = door(node, {flag}, {});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("QUOTIX 1.4, the upload/download ratio door for PCBoard\n", 0), 0u)
        << r.out;
    for (const char* shown :
         {"quotix DROPFILE USERS.SYS PWRD", "quotix --check [PWRD]", "PC_COM1 .. PC_COM4",
          "PC_COMn_BASE, PC_COMn_IRQ", "PC_UART", "PC_FOSSIL, PC_DIGIBOARD", "PC_CONSOLE",
          "PC_DRIVE_A .. PC_DRIVE_Z", "PC_CLOCK", "QUOTIX_LOCK_WAIT", "QUOTIX_SNAPSHOT_DEST",
          "QUOTIX_SNAPSHOT_DIR1", "QUOTIX_SNAPSHOT_DIR2", "man quotix"})
      EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
    // One screen, and no line the screen would wrap.
    auto rows = lines_of(r.out);
    EXPECT_LE(rows.size(), 24u);
    for (const auto& row : rows) EXPECT_LT(row.size(), 81u) << row;
    EXPECT_EQ(r.err, "");
  }
  Ran v = door(node, {"--version"}, {});
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out, "QUOTIX 1.4\nWICKET door kit 1.4\n");
  EXPECT_FALSE(fs::exists(node / "QUOTIX.LOG"));  // a question changes nothing in the node
}

// --check on the example node: nothing to report.
TEST(SysopCommands, CheckOfACleanNode) {
  Node node("check_clean");
  Ran r = door(node, {"--check"}, {});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "QUOTIX.CNF and PWRD: nothing to report (5 levels with ratios)\r\n");
}

// Each kind of problem, on a node of its own: exit 1 and the line that
// names where it is.
TEST(SysopCommands, CheckNamesEveryProblem) {
  const std::string pwrd = ",0,0,0,0,0\r\n,10,60,1000,0,10\r\n,20,90,2000,0,10\r\n";
  const std::string cnf =
      "10 5 10 3 100 0.5 800 500 20\r\n20 3 5 5 500 0.2 2000 1000 30\r\n0 1 1 0 0 0 0 0 0\r\n";
  const struct {
    const char* what;
    std::string cnf;   // empty: no QUOTIX.CNF
    std::string pwrd;  // empty: no PWRD
    std::vector<std::string> args;
    std::vector<std::string> lines;
  } rows[] = {
      {"clean with the PWRD named", cnf, "", {"--check", "OTHER.PWD"}, {}},
      {"no QUOTIX.CNF", "", pwrd, {"--check"}, {"quotix: QUOTIX.CNF: file not found"}},
      {"no PWRD", cnf, "", {"--check"}, {"quotix: PWRD: file not found"}},
      {"lookup stops",
       "10 5 10 3 100 0.5 800 500 20\r\n20 3 5 five 500 0.2 2000 1000 30\r\n0 1 1 0 0 0 0 0 0\r\n",
       pwrd,
       {"--check"},
       {"quotix: PWRD: levels 0 and 20 have no record in QUOTIX.CNF: their callers see \"Nil\" and "
        "\"Unlimited\" and their lines are never changed",
        "quotix: QUOTIX.CNF: line 2: reading stops at \"five 500 0.2 2000 1000 3...\", which is "
        "not a number; nothing after it is read",
        "quotix: PWRD: line 1: level 0 has no record in QUOTIX.CNF, so its line is never changed",
        "quotix: PWRD: line 3: level 20 has no record in QUOTIX.CNF, so its line is never "
        "changed"}},
      {"incomplete last record",
       cnf + "30 1 1\r\n",
       pwrd,
       {"--check"},
       {"quotix: QUOTIX.CNF: line 4: the last record has 3 of its 9 numbers and is never used"}},
      {"second record for a level",
       cnf + "10 1 1 1 1 1 1 1 1\r\n",
       pwrd,
       {"--check"},
       {"quotix: QUOTIX.CNF: line 4: a second record for level 10 is never used (the first is on "
        "line 1)"}},
      {"levels one file lacks",
       cnf + "40 1 1 0 0 0 0 0 0\r\n",
       pwrd + ",100,240,32767,0,10\r\n",
       {"--check"},
       {"quotix: PWRD: level 100 has no record in QUOTIX.CNF: its callers see \"Nil\" and "
        "\"Unlimited\" and its lines are never changed",
        "quotix: PWRD: line 4: level 100 has no record in QUOTIX.CNF, so its line is never changed",
        "quotix: QUOTIX.CNF: line 4: level 40 has no line in PWRD"}},
      {"too few commas",
       cnf,
       pwrd + ",30,90\r\n\r\n",
       {"--check"},
       {"quotix: PWRD: line 4: fewer than three commas: no allowance can be written into it"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Node node("check_problem");
    fs::remove(node / "QUOTIX.CNF");
    fs::remove(node / "PWRD");
    if (!row.cnf.empty()) write_file(node / "QUOTIX.CNF", row.cnf);
    if (!row.pwrd.empty()) write_file(node / "PWRD", row.pwrd);
    if (row.args.size() == 2) write_file(node / row.args[1], pwrd);
    Ran r = door(node, row.args, {});
    EXPECT_EQ(r.code, row.lines.empty() ? 0 : 1);
    EXPECT_EQ(lines_of(r.err), row.lines);
  }
}

// A QUOTIX.CNF that is there but holds no record never passes, whatever
// PWRD has: no level would get ratios.
TEST(SysopCommands, CheckOfAnEmptyConfigurationFails) {
  for (const char* pwrd : {",0,0,0,0,0\r\n", ""}) {
    SCOPED_TRACE(pwrd);
    Node node("check_empty_cnf");
    write_file(node / "QUOTIX.CNF", "");
    write_file(node / "PWRD", pwrd);
    Ran r = door(node, {"--check"}, {});
    EXPECT_EQ(r.code, 1);
    auto lines = lines_of(r.err);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "quotix: QUOTIX.CNF: no record in it: no level has ratios and no PWRD line "
                        "is ever changed"),
              lines.end())
        << r.err;
  }
}

// A run meets the same problems for its caller's level and says them.
TEST(StartUp, RunSaysWhyItsLevelHasNoRecord) {
  Node node("startup_no_record");
  fs::copy_file(node / "PCBOARD-REMOTE.SYS", node / "PCBOARD.SYS",
                fs::copy_options::overwrite_existing);
  write_file(node / "QUOTIX.CNF", "20 3 5 5 500 0.2 2000 1000 30\r\n10 five\r\n");
  CallerSocket caller;
  ASSERT_EQ(write(caller.fds[0], "\r", 1), 1);
  Ran r = door(node, {"PCBOARD.SYS", "USERS.SYS", "PWRD"}, {caller.wiring(), "PC_CONSOLE=none"});
  EXPECT_EQ(r.code, 0);
  const std::string line =
      "quotix: QUOTIX.CNF: no record for level 10; its PWRD line stays as it is (line 2: reading "
      "stops at \"five\", which is not a number; nothing after it is read)";
  EXPECT_EQ(r.err, line + "\n");
  std::string log = node.read("QUOTIX.LOG");
  EXPECT_NE(log.find("\r\n" + line + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(node.read("PWRD"), node.original("PWRD"));

  fs::remove(node / "QUOTIX.CNF");
  ASSERT_EQ(write(caller.fds[0], "\r", 1), 1);
  r = door(node, {"PCBOARD.SYS", "USERS.SYS", "PWRD"}, {caller.wiring(), "PC_CONSOLE=none"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err,
            "quotix: QUOTIX.CNF: file not found; no level has ratios and PWRD stays as it is\n");
}

}  // namespace
}  // namespace e2e
