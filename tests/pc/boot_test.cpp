// Boot and the ways out of a program: settings that cannot be used, and
// signals, with the terminal put back each time.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/support/free_port.h"
#include "tests/support/shell_output.h"

namespace {

std::string program() {
  const char* bin = std::getenv("QUOTIX_BINARY_DIR");
  return std::string(bin ? bin : ".") + "/prog_screen";
}

// prog_screen on a pseudo-terminal of its own, as a sysop's shell runs it.
class OnTerminal {
 public:
  OnTerminal(const std::string& mode, std::vector<std::string> env) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      unsetenv("PC_CONSOLE");
      unsetenv("PC_CLOCK");
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::string prog = program();
      execl(prog.c_str(), prog.c_str(), mode.c_str(), (char*)nullptr);
      _exit(127);
    }
  }
  ~OnTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  // Reads until `text` shows up (or the program is gone); all output so far.
  bool read_until(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      out_.append(buf, size_t(n));
    }
    return true;
  }

  // Waits for the program to end, reading what it writes meanwhile so it
  // never blocks on a full terminal, then everything it wrote before it
  // ended: its last bytes (the terminal put back on the way out) may still
  // be in the terminal when the end is seen.
  int wait_status() {
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) out_.append(buf, size_t(n));
      }
    }
    pid_ = -1;
    drain();
    return status;
  }

  // Reads what is left once the program is gone: the master side reports
  // the end of the terminal only after the last byte.
  void drain() {
    char buf[4096];
    while (true) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) return;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      out_.append(buf, size_t(n));
    }
  }

  termios modes() {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }

  void type(const std::string& bytes) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    (void)n;
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return out_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_;
};

// A new pseudo-terminal's modes, as the program found them: lines, echo,
// signals from the keyboard, flow control, CR to NL on input.
bool restored(const termios& t) {
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) && (t.c_iflag & IXON) &&
         (t.c_iflag & ICRNL);
}

TEST(Boot, SettingThatCannotBeUsedStopsWithItsStatusNamingIt) {
  struct Case {
    const char* setting;
    const char* named;
  } cases[] = {
      {"PC_CLOCK=virtual:2024-99-01T00:00:00", "PC_CLOCK"},
      {"PC_CONSOLE=/dev/null", "PC_CONSOLE"},
      {"PC_CONSOLE=/no/such/terminal", "PC_CONSOLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::string command = "env " + std::string(c.setting) + " " + program() +
                          " usage 2>&1 </dev/null; echo status=$?";
    int exit_code;
    std::string out = test_support::shell_output(command, &exit_code);
    ASSERT_EQ(exit_code, 0) << command;  // the shell ran; status= says how the program ended
    EXPECT_NE(out.find(c.named), std::string::npos) << out;
    EXPECT_NE(out.find("status=" + std::to_string(pc::EXIT_BAD_SETTING) + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Usage"), std::string::npos) << out;  // the program never ran
  }
}

class Signals : public ::testing::TestWithParam<int> {};

TEST_P(Signals, EndTheProgramAndRestoreTheTerminal) {
  int sig = GetParam();
  OnTerminal t("keys", {});
  ASSERT_TRUE(t.read_until("ready")) << t.output();
  termios during = t.modes();
  EXPECT_FALSE(during.c_lflag & ICANON);
  kill(t.pid(), sig);
  int status = t.wait_status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
  t.read_until("\x1b[?1049l");
  EXPECT_NE(t.output().find("\x1b[?1049l"), std::string::npos);  // off the alternate screen
  EXPECT_TRUE(restored(t.modes()));
}

INSTANTIATE_TEST_SUITE_P(Boot, Signals, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) -> std::string {
                           return info.param == SIGINT    ? "SIGINT"
                                  : info.param == SIGTERM ? "SIGTERM"
                                                          : "SIGHUP";
                         });

// A host sends SIGHUP and then SIGTERM: one request to end, even when the
// program has already begun to close on the first before the second comes.
TEST(Boot, SecondSignalOfABurstLetsTheProgramFinishClosing) {
  OnTerminal t("closing", {});
  ASSERT_TRUE(t.read_until("ready")) << t.output();
  kill(t.pid(), SIGHUP);
  ASSERT_TRUE(t.read_until("closing")) << t.output();
  kill(t.pid(), SIGTERM);
  t.type("\x1b");
  int status = t.wait_status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(restored(t.modes()));
}

// While a line waits for its caller the program has not started: the
// sysop's terminal is as it was, so Ctrl-C there ends the wait.
TEST(Boot, CtrlCEndsTheWaitForACaller) {
  std::string line = "PC_COM1=listen:127.0.0.1:" + std::to_string(test_support::free_port());
  OnTerminal t("keys", {line});
  ASSERT_TRUE(t.read_until("waiting for a telnet caller")) << t.output();
  EXPECT_TRUE(restored(t.modes()));
  t.type("\x03");
  int status = t.wait_status();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(restored(t.modes()));
}

TEST(Boot, CrashRestoresTheTerminal) {
  OnTerminal t("crash", {});
  int status = t.wait_status();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(t.output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(t.output().find("\x1b[?1049l"), std::string::npos) << t.output();
  EXPECT_TRUE(restored(t.modes()));
}

TEST(Boot, NormalExitRestoresTheTerminal) {
  OnTerminal t("keys", {});
  ASSERT_TRUE(t.read_until("ready"));
  t.type("\x1b");
  int status = t.wait_status();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(restored(t.modes()));
}

}  // namespace
