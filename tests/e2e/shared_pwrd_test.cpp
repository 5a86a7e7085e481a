// A board of sixteen nodes: real doors, each in its own node folder with a
// caller on COM1 (a pipe on stdio), sharing one PWRD, one QUOTIX.LOG and one
// UPGRADE.TXT through links, as a sysop shares them. Every door's update
// reaches PWRD, the sysop's edit made while the callers are on stays, and
// the log and the report hold whole entries only.
#include <sys/file.h>

#include <map>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kNodes = 16;
const std::string kPrompt = "Press (Enter) to continue:";

int level_of(int node) { return 10 + node; }
std::string caller_of(int node) {
  char name[32];
  std::snprintf(name, sizeof name, "CALLER NODE%02d", node);
  return name;
}
std::string level_line(int node, const std::string& tail) {
  return "PASS" + std::to_string(node) + "," + std::to_string(level_of(node)) + ",60," + tail;
}
// What the caller of `node` is left with in `round`: a different number
// each time, so an update that was lost shows.
int allowance(int round, int node) { return 100 * round + node + 1; }

int run_tool(const std::vector<std::string>& argv) {
  std::vector<std::string> full = argv;
  full[0] = binary_dir() + "/" + argv[0];
  Process p(full, {}, binary_dir());
  return p.wait_for(seconds(20)).value_or(-1);
}

// One door with its caller: the test writes the caller's keys and reads
// the caller's screen; standard error goes to a file of its own.
class Door {
 public:
  Door(const fs::path& dir, const std::vector<std::string>& env, bool stderr_is_the_callers) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      int err = stderr_is_the_callers ? out[1] : open("door.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err, 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      setsid();
      for (const auto& kv : env) putenv(strdup(kv.c_str()));
      execl(quotix().c_str(), quotix().c_str(), "PCBOARD.SYS", "USERS.SYS", "PWRD", nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    keys_ = in[1];
    screen_fd_ = out[0];
    fcntl(screen_fd_, F_SETFL, O_NONBLOCK);
    pidfd_ = int(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Door() {
    if (!rc_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {keys_, screen_fd_, pidfd_})
      if (fd >= 0) close(fd);
  }
  int screen_fd() const { return screen_fd_; }
  int pidfd() const { return pidfd_; }
  const std::string& screen() const { return screen_; }
  bool prompted() const { return screen_.find(kPrompt) != std::string::npos; }
  void press_enter() { (void)!write(keys_, "\r", 1); }
  // Takes what the caller has been sent so far.
  void read_screen() {
    char buf[4096];
    ssize_t n;
    while ((n = read(screen_fd_, buf, sizeof buf)) > 0) screen_.append(buf, size_t(n));
  }
  std::optional<int> reap() {
    if (rc_) return rc_;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) != pid_) return std::nullopt;
    rc_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return rc_;
  }

 private:
  pid_t pid_ = -1;
  int keys_ = -1, screen_fd_ = -1, pidfd_ = -1;
  std::string screen_;
  std::optional<int> rc_;
};

// Waits, without sleeping, until `done` holds for every door: each poll
// wakes on a caller's screen or a door's exit.
template <class Done>
bool wait_all(std::vector<std::unique_ptr<Door>>& doors, Done done,
              milliseconds limit = seconds(30)) {
  auto end = Clock::now() + limit;
  for (;;) {
    std::vector<pollfd> fds;
    bool all = true;
    for (auto& d : doors) {
      d->read_screen();
      d->reap();
      all = all && done(*d);
      fds.push_back({d->screen_fd(), POLLIN, 0});
      fds.push_back({d->pidfd(), POLLIN, 0});
    }
    if (all) return true;
    auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    poll(fds.data(), fds.size(), int(std::min<long long>(left, 100)));
  }
}

class Board {
 public:
  explicit Board(const std::string& name) : root_(fs::path(binary_dir()) / "e2e-nodes" / name) {
    fs::remove_all(root_);
    fs::create_directories(pcb());
    std::string pwrd = "SYSOP,110,999,32767,0,10\r\n";
    std::string cnf;
    for (int n = 0; n < kNodes; ++n) {
      pwrd += level_line(n, "1,1,1") + "\r\n";
      // Byte ratio 1 with nothing free: what is left is uploads minus
      // downloads. Every caller passes the 1 KB upgrade threshold.
      cnf += std::to_string(level_of(n)) + " 0 1 0 0 0 0 1 " + std::to_string(level_of(n) + 100) +
             "\r\n";
    }
    write_file(pcb() / "PWRD", pwrd);
    write_file(pcb() / "QUOTIX.CNF", cnf);
    for (int n = 0; n < kNodes; ++n) {
      fs::create_directories(node(n));
      for (const char* shared : {"PWRD", "QUOTIX.LOG", "UPGRADE.TXT", "QUOTIX.CNF"})
        fs::create_symlink(fs::path("..") / "pcb" / shared, node(n) / shared);
      EXPECT_EQ(run_tool({"mkpcbsys", "--name", caller_of(n), "--speed", "38400", "--port", "1",
                          "--node", std::to_string(n + 1), "-o", (node(n) / "PCBOARD.SYS").string()}),
                0);
    }
  }
  fs::path pcb() const { return root_ / "pcb"; }
  fs::path node(int n) const { return root_ / ("node" + std::to_string(n + 1)); }

  void seat_callers(int round) {
    for (int n = 0; n < kNodes; ++n)
      ASSERT_EQ(run_tool({"mkusersys", "--level", std::to_string(level_of(n)), "--ul-bytes",
                          std::to_string(1000 * allowance(round, n) + 1000), "--dl-bytes", "1000",
                          "-o", (node(n) / "USERS.SYS").string()}),
                0);
  }

  std::vector<std::unique_ptr<Door>> start_doors() {
    const std::vector<std::string> env = {"PC_COM1=stdio", "PC_CONSOLE=none", "QUOTIX_LOCK_WAIT=60"};
    std::vector<std::unique_ptr<Door>> doors;
    for (int n = 0; n < kNodes; ++n) doors.push_back(std::make_unique<Door>(node(n), env, false));
    return doors;
  }

  // While the callers sit at the prompt the sysop adds a level.
  std::string sysop_edit(int round) {
    std::string line = "EDIT" + std::to_string(round) + "," + std::to_string(200 + round) +
                       ",30,500,0,10\r\n";
    fs::path next = pcb() / "PWRD.sysop";
    write_file(next, read_file(pcb() / "PWRD") + line);
    fs::rename(next, pcb() / "PWRD");
    return line;
  }

  ::testing::AssertionResult every_update_in(int round, const std::vector<std::string>& edits) {
    std::string want = "SYSOP,110,999,32767,0,10\r\n";
    for (int n = 0; n < kNodes; ++n)
      want += level_line(n, std::to_string(allowance(round, n)) + ",0,10") + "\r\n";
    for (const auto& e : edits) want += e;
    std::string got = read_file(pcb() / "PWRD");
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "round " << round << ": PWRD is\n" << got << "not\n" << want;
  }

 private:
  fs::path root_;
};

// The log in whole entries, each its caller's, every caller's `runs` times.
::testing::AssertionResult whole_log_entries(const std::string& log, int runs) {
  std::vector<LogEntry> entries;
  if (auto read = test_support::read_log(log, &entries); !read) return read;
  std::map<int, int> seen;
  for (const LogEntry& e : entries) {
    // PCBOARD.SYS gives the two-word name with the space its field keeps.
    const std::string caller = "CALLER NODE";
    int node = e.user.rfind(caller, 0) == 0 ? std::atoi(e.user.c_str() + caller.size()) : -1;
    bool its_callers = node >= 0 && node < kNodes && e.user == caller_of(node) + " " &&
                       e.level == level_of(node) && e.dl_bytes == 1000 && e.calls == 1;
    if (!its_callers)
      return ::testing::AssertionFailure() << "an entry of no caller:\n"
                                           << test_support::log_text(e);
    ++seen[node];
  }
  for (int n = 0; n < kNodes; ++n)
    if (seen[n] != runs)
      return ::testing::AssertionFailure()
             << caller_of(n) << " logged " << seen[n] << " times, not " << runs;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult whole_upgrade_entries(const std::string& report, int runs) {
  auto lines = lines_of(report);
  std::map<int, int> seen;
  for (size_t i = 0; i < lines.size(); i += 3) {
    if (i + 3 > lines.size()) return ::testing::AssertionFailure() << "cut short at line " << i;
    int node = lines[i].size() >= 29 ? std::atoi(lines[i].c_str() + 26) : -1;
    char present[64];
    std::snprintf(present, sizeof present, "Present Level: %4d     Upgraded Level: %4d\r",
                  level_of(node), level_of(node) + 100);
    if (lines[i].rfind("User's Name  : " + caller_of(node), 0) != 0 || lines[i + 1] != present ||
        lines[i + 2] != std::string(44, '-') + "\r")
      return ::testing::AssertionFailure() << "entry at line " << i << " is not whole:\n" << report;
    ++seen[node];
  }
  for (int n = 0; n < kNodes; ++n)
    if (seen[n] != runs)
      return ::testing::AssertionFailure() << caller_of(n) << " reported " << seen[n] << " times";
  return ::testing::AssertionSuccess();
}

void expect_clean_exits(std::vector<std::unique_ptr<Door>>& doors, const Board& board) {
  for (int n = 0; n < kNodes; ++n) {
    SCOPED_TRACE(caller_of(n));
    EXPECT_EQ(doors[n]->reap(), 0);
    EXPECT_EQ(read_file(board.node(n) / "door.err"), "");
  }
}

// All sixteen callers press Enter at once, round after round: sixteen
// updates of one PWRD at the same moment, none lost.
TEST(SharedPwrd, SixteenNodesPressingEnterTogetherLoseNoUpdate) {
  Board board("shared_together");
  constexpr int kRounds = 6;
  std::vector<std::string> edits;
  for (int round = 1; round <= kRounds; ++round) {
    board.seat_callers(round);
    auto doors = board.start_doors();
    ASSERT_TRUE(wait_all(doors, [](Door& d) { return d.prompted(); })) << "round " << round;
    edits.push_back(board.sysop_edit(round));
    for (auto& d : doors) d->press_enter();
    ASSERT_TRUE(wait_all(doors, [](Door& d) { return d.reap().has_value(); })) << "round " << round;
    expect_clean_exits(doors, board);
    ASSERT_TRUE(board.every_update_in(round, edits));
  }
  EXPECT_TRUE(whole_log_entries(read_file(board.pcb() / "QUOTIX.LOG"), kRounds));
  EXPECT_TRUE(whole_upgrade_entries(read_file(board.pcb() / "UPGRADE.TXT"), kRounds));
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(board.pcb())) beside.push_back(e.path().filename());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"PWRD", "PWRD.LCK", "QUOTIX.CNF", "QUOTIX.LOG",
                                              "UPGRADE.TXT"}));
  for (int n = 0; n < kNodes; ++n)
    EXPECT_FALSE(fs::is_symlink(board.node(n) / "QUOTIX.PWD")) << caller_of(n);
}

// The callers came on together and leave one after another: each door
// updates PWRD while the others, whose copies are older, still wait.
TEST(SharedPwrd, CallersLeavingOneAfterAnotherLoseNoUpdate) {
  Board board("shared_staggered");
  constexpr int kRounds = 2;
  std::vector<std::string> edits;
  for (int round = 1; round <= kRounds; ++round) {
    board.seat_callers(round);
    auto doors = board.start_doors();
    ASSERT_TRUE(wait_all(doors, [](Door& d) { return d.prompted(); }));
    edits.push_back(board.sysop_edit(round));
    for (int n = 0; n < kNodes; ++n) {
      doors[n]->press_enter();
      std::vector<std::unique_ptr<Door>> one;
      one.push_back(std::move(doors[n]));
      ASSERT_TRUE(wait_all(one, [](Door& d) { return d.reap().has_value(); }));
      doors[n] = std::move(one[0]);
      // Already there, while the later nodes' doors are still open.
      EXPECT_NE(read_file(board.pcb() / "PWRD")
                    .find(level_line(n, std::to_string(allowance(round, n)) + ",0,10\r\n")),
                std::string::npos)
          << caller_of(n);
    }
    expect_clean_exits(doors, board);
    ASSERT_TRUE(board.every_update_in(round, edits));
  }
  EXPECT_TRUE(whole_log_entries(read_file(board.pcb() / "QUOTIX.LOG"), kRounds));
  EXPECT_TRUE(whole_upgrade_entries(read_file(board.pcb() / "UPGRADE.TXT"), kRounds));
}

// A node that holds PWRD's lock too long: the other doors leave PWRD as it
// was, say why where the sysop reads it (never on the caller's stdio), log
// it, and exit 5. What fails while a door is open is said the same way.
TEST(SharedPwrd, ALockHeldTooLongIsSaidAndExitsFive) {
  Board board("shared_locked");
  board.seat_callers(1);
  const std::string before = read_file(board.pcb() / "PWRD");
  int lock = open((board.pcb() / "PWRD.LCK").c_str(), O_RDWR | O_CREAT, 0644);
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_len = 1;
  ASSERT_EQ(fcntl(lock, F_SETLK, &l), 0);

  // Node 2's report cannot be written: said while its door is open.
  fs::remove(board.node(1) / "UPGRADE.TXT");
  fs::create_directory(board.node(1) / "UPGRADE.TXT");
  // Node 1's host gives the door's stderr the caller's own pipe. (Each node
  // runs one door: a door started and killed would leave its log entry.)
  const std::vector<std::string> env = {"PC_COM1=stdio", "PC_CONSOLE=none", "QUOTIX_LOCK_WAIT=1"};
  std::vector<std::unique_ptr<Door>> doors;
  for (int n = 0; n < kNodes; ++n) doors.push_back(std::make_unique<Door>(board.node(n), env, n == 0));
  ASSERT_TRUE(wait_all(doors, [](Door& d) { return d.prompted(); }));
  for (auto& d : doors) d->press_enter();
  ASSERT_TRUE(wait_all(doors, [](Door& d) { return d.reap().has_value(); }));
  close(lock);

  // The holder is named: here the test itself, as any node's door would be.
  const std::string said = "quotix: PWRD: still locked by process " + std::to_string(getpid()) +
                           " after 1 second; left as it was";
  for (int n = 0; n < kNodes; ++n) {
    SCOPED_TRACE(caller_of(n));
    EXPECT_EQ(doors[n]->reap(), 5);
    if (n == 0) {
      EXPECT_EQ(doors[n]->screen().find("quotix:"), std::string::npos);
    } else if (n == 1) {
      EXPECT_EQ(read_file(board.node(n) / "door.err"),
                "quotix: UPGRADE.TXT: access denied\n" + said + "\n");
    } else {
      EXPECT_EQ(read_file(board.node(n) / "door.err"), said + "\n");
    }
  }
  EXPECT_EQ(read_file(board.pcb() / "PWRD"), before);
  std::string log = read_file(board.pcb() / "QUOTIX.LOG");
  size_t lines_said = 0;
  for (size_t at = log.find(said + "\r\n"); at != std::string::npos; at = log.find(said, at + 1))
    ++lines_said;
  EXPECT_EQ(lines_said, size_t(kNodes));
  // Each said line sits between whole entries.
  std::string entries;
  for (const auto& line : lines_of(log))
    if (line.rfind("quotix: ", 0) != 0) entries += line + "\n";
  EXPECT_TRUE(whole_log_entries(entries, 1));
}

}  // namespace
}  // namespace e2e
