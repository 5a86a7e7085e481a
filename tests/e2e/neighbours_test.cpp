// Users of the machine who are not the board's: a second user (nobody,
// through setpriv, when the tests run as root) who may read the board's
// files holds read locks on them, plants a link at PWRD.LCK, or the door
// itself may not read QUOTIX.CNF. Real doors, each with a caller who
// presses Enter at once. Nobody outside the board stops an update without
// being named, and a run that did not do its work never exits 0.
#include <sys/stat.h>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

// The remote example node's door, with a caller on line who presses Enter.
Ran door(const Node& node, bool unprivileged = false, const std::string& users = "USERS.SYS") {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  (void)!write(fds[0], "\r", 1);
  std::vector<std::string> argv = {quotix(), "PCBOARD.SYS", users, "PWRD"};
  if (unprivileged) argv = as_nobody(argv);
  Ran r = run_program(node.dir, argv,
                      {"PC_COM1=fd:" + std::to_string(fds[1]), "PC_CONSOLE=none",
                       "QUOTIX_LOCK_WAIT=1", "PC_CLOCK=virtual:2026-12-22T10:00:00"});
  close(fds[0]);
  close(fds[1]);
  return r;
}

// A neighbour holding a read lock (F_RDLCK, as any reader may take) on a
// whole file, the sharing-mode marks past its end included, until it ends.
class ReadLocker {
 public:
  explicit ReadLocker(const fs::path& file) {
    const std::string script =
        "import fcntl, sys\n"
        "f = open(sys.argv[1], 'rb')\n"
        "fcntl.lockf(f, fcntl.LOCK_SH | fcntl.LOCK_NB, 0, 0)\n"
        "print('locked', flush=True)\n"
        "sys.stdin.read()\n";
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    std::vector<std::string> argv = as_nobody({python(), "-c", script, file.string()});
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    // Whatever it says up to its first line end (or its end).
    for (char c; said_.find('\n') == std::string::npos;) {
      ssize_t n = read(out[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      said_ += c;
    }
    locked_ = said_ == "locked\n";
    close(out[0]);
  }
  ~ReadLocker() {
    close(stdin_);  // its stdin ends: it ends, and its lock with it
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  // True once it holds its lock; else what it said, for the failure.
  ::testing::AssertionResult locked() const {
    if (locked_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the neighbour said [" << said_ << "]";
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool locked_ = false;
  std::string said_;
};

// Readable by the neighbour, as many boards leave them.
void readable_by_all(const Node& node) {
  for (const char* f : {"PWRD", "QUOTIX.CNF", "USERS.SYS"}) chmod((node / f).c_str(), 0644);
}

TEST(Neighbours, AReadLockOnPwrdsLockFileIsNamedAndExitsFive) {
  Node node = remote_node("neighbour_pwrd_lck");
  readable_by_all(node);
  write_file(node / "PWRD.LCK", "");  // as an older door made it, readable by all
  chmod((node / "PWRD.LCK").c_str(), 0644);
  ReadLocker neighbour(node / "PWRD.LCK");
  ASSERT_TRUE(neighbour.locked());
  Ran r = door(node);
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.err, "quotix: PWRD: still locked by process " + std::to_string(neighbour.pid()) +
                       " after 1 second; left as it was\n");
  EXPECT_EQ(node.read("PWRD"), node.original("PWRD"));
}

// The door only reads QUOTIX.CNF and USERS.SYS: no lock of a reader, on
// their bytes or on the sharing-mode marks, keeps it out.
TEST(Neighbours, ReadLocksOnTheRatiosAndTheUserFileStopNothing) {
  Node node = remote_node("neighbour_cnf_users");
  readable_by_all(node);
  ReadLocker on_cnf(node / "QUOTIX.CNF");
  ReadLocker on_users(node / "USERS.SYS");
  ASSERT_TRUE(on_cnf.locked());
  ASSERT_TRUE(on_users.locked());
  Ran r = door(node);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(hands_back(node.dir, {.pwrd = pwrd_with_level10("0,0,0"),
                                    .log = {{worked_example_entry("JOHN SMITH ")}}}));
}

TEST(Neighbours, ALinkPlantedAtPwrdsLockFileIsNeverFollowed) {
  Node node = remote_node("neighbour_planted_link");
  write_file(node / "victim", "precious");
  fs::create_symlink(node / "victim", node / "PWRD.LCK");
  Ran r = door(node);
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.err, "quotix: " + (fs::canonical(node.dir) / "PWRD.LCK").string() +
                       ": a symbolic link, never followed; PWRD left as it was\n");
  EXPECT_EQ(node.read("victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(node / "PWRD.LCK"));
  EXPECT_EQ(node.read("PWRD"), node.original("PWRD"));
}

// The ratios are there but the door may not read them: no verdict on no
// ratios, the caller handed back, PWRD left alone, exit 5.
TEST(Neighbours, RatiosTheDoorMayNotReadStopTheRunWithFive) {
  Node node = remote_node("neighbour_unreadable_cnf");
  const bool root = geteuid() == 0;
  if (root) {
    chmod(node.dir.c_str(), 0777);
    for (const auto& e : fs::directory_iterator(node.dir)) chmod(e.path().c_str(), 0666);
  }
  chmod((node / "QUOTIX.CNF").c_str(), 0);
  Ran r = door(node, root);
  EXPECT_EQ(r.code, 5);
  const std::string line =
      "quotix: QUOTIX.CNF: cannot read the ratios: access denied; PWRD left as it was";
  EXPECT_EQ(r.err, line + "\n");
  EXPECT_EQ(node.read("PWRD"), node.original("PWRD"));
  // The log has the caller's counters, then why the run stopped.
  std::string log = node.read("QUOTIX.LOG");
  EXPECT_NE(log.find("User: JOHN SMITH"), std::string::npos) << log;
  EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << log;
}

// A door user file that opens but whose reads fail (here the door's own
// memory at offset 145, which no mapping holds): no verdict on counters
// never read; exit 3, said, PWRD as it was.
TEST(Neighbours, ADoorUserFileWhoseReadsFailStopsTheRunWithThree) {
  Node node = remote_node("unreadable_users_sys");
  Ran r = door(node, false, "/proc/self/mem");
  EXPECT_EQ(r.code, 3);
  const std::string line =
      "quotix: /proc/self/mem: cannot read the door user file: general failure (I/O error); PWRD "
      "left as it was";
  EXPECT_EQ(r.err, line + "\n");
  EXPECT_EQ(node.read("PWRD"), node.original("PWRD"));
  std::string log = node.read("QUOTIX.LOG");
  EXPECT_EQ(log.find("Security Level"), std::string::npos) << log;
  EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
