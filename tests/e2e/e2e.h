// Helpers for end-to-end runs of the built door: a scratch node directory,
// child processes with a deadline, a private tmux server as the sysop's
// terminal, and the scripted telnet caller (caller.py, on pyte).
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/free_port.h"
#include "tests/support/log_entry.h"
#include "tests/support/shell_output.h"
#include "wicket/session/dropfile_layouts.h"

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}
// Absolute, since the door runs in a node directory of its own. Tests run
// in the build directory, which stands in when the variable is missing.
inline std::string source_dir() {
  return std::filesystem::absolute(env_or("QUOTIX_SOURCE_DIR", "..")).lexically_normal().string();
}
inline std::string binary_dir() {
  return std::filesystem::absolute(env_or("QUOTIX_BINARY_DIR", ".")).lexically_normal().string();
}
inline std::string quotix() { return binary_dir() + "/quotix"; }
inline std::string wicket_attach() { return binary_dir() + "/wicket-attach"; }
inline std::string caller_script() { return source_dir() + "/tests/e2e/caller.py"; }
// Debian's python3, which has python3-pyte, even when another python3
// comes first on the PATH.
inline std::string python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// What a program that ran to its end left: its exit status (-1 when it
// had to be stopped) and what it wrote.
struct Ran {
  int code = -1;
  std::string out{};  // standard output
  std::string err{};  // standard error
};

// As root, `argv` runs as the user nobody: root reads and writes every
// file, so only another user meets a file's mode. Otherwise as it is.
inline std::vector<std::string> as_nobody(std::vector<std::string> argv) {
  if (geteuid() == 0)
    argv.insert(argv.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
  return argv;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline uint16_t word_at(const std::string& bytes, size_t off) {
  return uint16_t(uint8_t(bytes.at(off)) | uint8_t(bytes.at(off + 1)) << 8);
}

// The minutes left a PCBoard 14 PCBOARD.SYS hands the door.
inline void set_minutes_left(std::string& pcboard_sys, int16_t minutes) {
  const uint16_t at = wk_field(wk_pcb14::min_left).at;
  pcboard_sys.at(at) = char(uint16_t(minutes) & 0xFF);
  pcboard_sys.at(at + 1) = char(uint16_t(minutes) >> 8);
}

// A fresh copy of the example node for one test.
struct Node {
  fs::path dir;
  explicit Node(const std::string& name) {
    dir = fs::path(binary_dir()) / "e2e-nodes" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(fs::path(source_dir()) / "examples" / "node1"))
      fs::copy_file(e.path(), dir / e.path().filename());
  }
  fs::path operator/(const std::string& f) const { return dir / f; }
  std::string read(const std::string& f) const { return read_file(dir / f); }
  std::string original(const std::string& f) const {
    return read_file(fs::path(source_dir()) / "examples" / "node1" / f);
  }
};

// The remote example node: the same caller, on COM1 at 38400.
inline Node remote_node(const std::string& name) {
  Node node(name);
  fs::copy_file(node / "PCBOARD-REMOTE.SYS", node / "PCBOARD.SYS",
                fs::copy_options::overwrite_existing);
  return node;
}

inline std::string listen_on(int port) {
  return "PC_COM1=listen:127.0.0.1:" + std::to_string(port);
}

using test_support::free_port;

// A child process; waits with a deadline through a pidfd, never by sleeping.
// Standard output and error go to `output`, or standard error to `error`
// when one is named.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const fs::path& cwd, const fs::path& output = "/dev/null", const fs::path& error = "") {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = error.empty() ? fd : open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(fd, 1);
      dup2(err, 2);
      setsid();  // no controlling terminal: the door is headless
      for (const auto& kv : env) putenv(strdup(kv.c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    pidfd_ = int(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Process() {
    if (!status_) {
      kill(pid_, SIGKILL);
      wait_for(std::chrono::seconds(5));
    }
    if (pidfd_ >= 0) close(pidfd_);
  }
  pid_t pid() const { return pid_; }
  // The exit code (128 + signal for a signal), or nothing at the deadline.
  std::optional<int> wait_for(std::chrono::milliseconds limit) {
    if (status_) return status_;
    pollfd p{pidfd_, POLLIN, 0};
    if (poll(&p, 1, int(limit.count())) <= 0) return std::nullopt;
    int st = 0;
    if (waitpid(pid_, &st, 0) != pid_) return std::nullopt;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
};

// Runs `argv` in `dir` with `env` added and waits up to 20 s (code -1 if
// it did not end); its standard output and error pass through dir/.out and
// dir/.err.
inline Ran run_program(const fs::path& dir, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env) {
  Ran r;
  {
    Process p(argv, env, dir, dir / ".out", dir / ".err");
    r.code = p.wait_for(std::chrono::seconds(20)).value_or(-1);
  }
  r.out = read_file(dir / ".out");
  r.err = read_file(dir / ".err");
  return r;
}

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A private tmux server with one 80x25 window: the sysop's terminal.
class Tmux {
 public:
  Tmux() : socket_("quotix-e2e-" + std::to_string(getpid()) + "-" + std::to_string(next_id())) {}
  ~Tmux() { run("kill-server"); }

  // Starts `command` (a shell command line) in `cwd`. The pane stays when
  // the command ends, so its last screen can still be read.
  void start(const std::string& command, const fs::path& cwd) {
    // The pane keeps its screen when the program ends: no alternate screen,
    // and the pane stays when the command is done.
    fs::path conf = cwd / ".tmux.conf";
    write_file(conf, "set -g remain-on-exit on\nset -g alternate-screen off\n");
    std::string line = "cd " + shell_quote(cwd.string()) + " && " + command;
    run("-f " + shell_quote(conf.string()) + " new-session -d -x 80 -y 25 -s door " +
        shell_quote(line));
  }
  // The screen as text, one line per row, trailing blanks cut.
  std::string capture() const { return run("capture-pane -p -t door"); }
  // The same with each cell's colours and attributes as escape sequences.
  std::string capture_with_colours() const { return run("capture-pane -p -e -t door"); }
  // The screen with the lines the terminal wrapped joined again: a text as
  // the program wrote it, however long the paths in it are.
  std::string capture_joined() const { return run("capture-pane -p -J -t door"); }
  std::string row(int r) const {  // 1-based
    std::istringstream in(capture());
    std::string line;
    for (int i = 1; std::getline(in, line); ++i)
      if (i == r) return line;
    return "";
  }
  void keys(const std::string& tmux_keys) const { run("send-keys -t door " + tmux_keys); }
  std::string query(const std::string& format) const {
    std::string s = run("display-message -p -t door " + shell_quote(format));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  bool dead() const { return query("#{pane_dead}") == "1"; }
  // The pane's program, or the first child of the shell that runs it.
  pid_t program_pid() const {
    std::string pane = query("#{pane_pid}");
    std::string kids = read_file("/proc/" + pane + "/task/" + pane + "/children");
    return kids.empty() ? pid_t(std::stoi(pane)) : pid_t(std::stoi(kids));
  }
  // Polls the screen until `pred` holds or the deadline passes: a screen
  // has no event to wait on.
  template <class Pred>
  bool wait_until(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
  }
  bool wait_for_text(const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    return wait_until([&] { return capture_joined().find(text) != std::string::npos; }, limit);
  }
  bool wait_dead(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    return wait_until([&] { return dead(); }, limit);
  }
  // The door of door_command() has ended: its exit code is in `dir`.
  bool wait_door_done(const fs::path& dir,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    return wait_until([&] { return fs::exists(dir / ".rc"); }, limit);
  }

 private:
  static int next_id() {
    static int id = 0;
    return ++id;
  }
  std::string run(const std::string& args) const {
    return test_support::shell_output("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string socket_;
};

// The door's command line inside the sysop's terminal, with its settings,
// recording exit code and terminal modes before and after in the node.
inline std::string door_command(const std::vector<std::string>& env, const std::string& dropfile,
                                const std::string& users = "USERS.SYS") {
  std::string cmd = "rm -f .rc; stty -g > .stty_before; env";
  for (const auto& kv : env) cmd += " " + shell_quote(kv);
  cmd += " " + shell_quote(quotix()) + " " + dropfile + " " + users + " PWRD;";
  // The shell stays, so the terminal can be looked at as the door left it.
  // .rc appears whole: a test reads it as soon as it is there.
  cmd += " rc=$?; stty -g > .stty_after; echo $rc > .rc.new; mv .rc.new .rc; exec sleep 600";
  return cmd;
}

// The scripted caller; returns its process so the test can wait on it.
inline std::unique_ptr<Process> start_caller(int port, const std::vector<std::string>& actions,
                                             const fs::path& cwd, const fs::path& log) {
  std::vector<std::string> argv = {python(),    caller_script(),
                                   "--connect", "127.0.0.1:" + std::to_string(port),
                                   "--timeout", "20"};
  argv.insert(argv.end(), actions.begin(), actions.end());
  return std::make_unique<Process>(argv, std::vector<std::string>{}, cwd, log);
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// PWRD after a run: the caller's level line (level 10) rewritten.
inline std::string pwrd_with_level10(const std::string& tail) {
  return ",0,0,0,0,0\r\n,10,60," + tail +
         "\r\n,20,90,2000,0,10\r\n,30,120,4000,0,10\r\n,100,240,32767,0,10\r\n";
}

}  // namespace e2e

namespace e2e {

// The statistics screen of the worked example (level 10, 4 and 20 files,
// 150,000 and 1,000,000 bytes, 30 calls, 10 messages), as rendered.
inline std::vector<std::string> worked_example_screen() {
  return lines_of(read_file(fs::path(source_dir()) / "tests/e2e/worked_example_screen.txt"));
}

// Checks that `screen` shows the worked example's statistics followed by the
// Enter prompt; the rows may start anywhere on the screen.
inline ::testing::AssertionResult shows_worked_example(const std::string& screen) {
  auto rows = lines_of(screen);
  auto want = worked_example_screen();
  size_t top = 0;
  while (top < rows.size() && rows[top].rfind("Tallyward", 0) != 0) ++top;
  if (top + want.size() >= rows.size())
    return ::testing::AssertionFailure() << "no statistics screen in:\n" << screen;
  for (size_t i = 0; i < want.size(); ++i)
    if (rows[top + i] != want[i])
      return ::testing::AssertionFailure() << "row " << top + i + 1 << " is\n  [" << rows[top + i]
                                           << "]\nnot\n  [" << want[i] << "]\nin:\n"
                                           << screen;
  if (rows[top + want.size()].rfind(" Press (Enter) to continue:", 0) != 0)
    return ::testing::AssertionFailure() << "no Enter prompt below the screen:\n" << screen;
  return ::testing::AssertionSuccess();
}

// PCBOARD.SYS after a run: the image as it was, but for the minutes left,
// which the door stores when it closes.
inline ::testing::AssertionResult written_back_with_minutes(const std::string& before,
                                                            const std::string& after, int lo,
                                                            int hi) {
  if (after.size() != before.size())
    return ::testing::AssertionFailure() << "size " << after.size() << ", was " << before.size();
  const uint16_t minutes_at = wk_field(wk_pcb14::min_left).at;
  int left = int16_t(word_at(after, minutes_at));
  if (left < lo || left > hi)
    return ::testing::AssertionFailure() << "minutes left " << left << ", not " << lo << ".." << hi;
  std::string expect = before;
  expect.replace(minutes_at, 2, after, minutes_at, 2);
  for (size_t i = 0; i < expect.size(); ++i)
    if (expect[i] != after[i])
      return ::testing::AssertionFailure()
             << "byte " << i << " changed from " << int(uint8_t(before[i])) << " to "
             << int(uint8_t(after[i]));
  return ::testing::AssertionSuccess();
}

using test_support::LogEntry;
using test_support::worked_example_entry;

// PCBOARD.SYS handed back: the image the door was given, with the minutes
// left it stored at closing in lo..hi.
struct MinutesWrittenBack {
  std::string before;
  int lo = 59, hi = 60;
};

// The files a run hands back to the BBS; one not named is not looked at.
struct HandedBack {
  std::optional<std::string> pwrd = {};                // PWRD as the run leaves it
  std::optional<std::string> pwd = {};                 // QUOTIX.PWD, the copy of PWRD the run began with
  std::optional<MinutesWrittenBack> pcboard_sys = {};  // PCBOARD.SYS
  std::optional<std::vector<LogEntry>> log = {};       // QUOTIX.LOG, entry by entry
};

// Every file of `want` as it is in `dir`; a failure names each that is not.
inline ::testing::AssertionResult hands_back(const fs::path& dir, const HandedBack& want) {
  std::ostringstream wrong;
  auto same = [&](const char* file, const std::optional<std::string>& expected) {
    if (!expected) return;
    std::string got = read_file(dir / file);
    if (got != *expected) wrong << file << " is\n[" << got << "]\nnot\n[" << *expected << "]\n";
  };
  same("PWRD", want.pwrd);
  same("QUOTIX.PWD", want.pwd);
  if (want.pcboard_sys) {
    auto back = written_back_with_minutes(want.pcboard_sys->before, read_file(dir / "PCBOARD.SYS"),
                                          want.pcboard_sys->lo, want.pcboard_sys->hi);
    if (!back) wrong << "PCBOARD.SYS: " << back.message() << "\n";
  }
  if (want.log) {
    auto log = test_support::is_log_of(read_file(dir / "QUOTIX.LOG"), *want.log);
    if (!log) wrong << "QUOTIX.LOG: " << log.message() << "\n";
  }
  if (wrong.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "in " << dir.string() << ":\n" << wrong.str();
}

}  // namespace e2e
