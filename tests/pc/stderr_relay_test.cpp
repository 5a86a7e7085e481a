// What the program writes to handle 2 reaches the host's standard error:
// at once when the console is elsewhere or headless (whatever hooks INT
// 21h), once when the console echoes it onto that same terminal, and after
// the terminal is restored when the console was drawing full screen there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pc/pc.h"
#include "pc/testing.h"

namespace {

class StderrRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    char name[128];
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, &ws), 0);
    terminal_ = name;
    ASSERT_EQ(pipe(pipe_), 0);
    fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    saved_stderr_ = dup(STDERR_FILENO);
  }
  void TearDown() override {
    pc::testing::shutdown();
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stderr_);
    for (int fd : {master_, slave_, pipe_[0], pipe_[1]}) close(fd);
  }

  static std::string drain(int fd) {
    std::string out;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }
  static size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }
  static void say(const char* line) { pc::fputs(line, pc::stderr_stream()); }

  int master_ = -1, slave_ = -1, pipe_[2] = {-1, -1}, saved_stderr_ = -1;
  std::string terminal_;
};

TEST_F(StderrRelayTest, HeadlessLinesReachStandardErrorAtOnceAsLinuxLines) {
  dup2(pipe_[1], STDERR_FILENO);
  pc::testing::boot();
  say("quotix: PWRD: disk full\n");
  say("quotix: half a ");
  EXPECT_EQ(drain(pipe_[0]), "quotix: PWRD: disk full\n");
  EXPECT_EQ(pc::testing::row_text(0), "quotix: PWRD: disk full");
  say("line\n");
  EXPECT_EQ(drain(pipe_[0]), "quotix: half a line\n");
  say("cut short");
  pc::testing::shutdown();
  EXPECT_EQ(drain(pipe_[0]), "cut short\n");
}

// A DOS filter that shows handle 2 on the screen itself and never passes
// the write on, as the door kit's status-row guard does while a door is
// open.
pc::Handler g_dos;
void screen_only_filter(pc::Regs& r, pc::SRegs& s) {
  if (r.h.ah == 0x40 && r.x.bx == 2) {
    for (uint16_t i = 0; i < r.x.cx; ++i) {
      pc::Regs out{};
      out.h.ah = 0x02;
      out.h.dl = *pc::far_ptr(s.ds, uint16_t(r.x.dx + i));
      g_dos(out, s);
    }
    r.x.ax = r.x.cx;
    r.x.flags &= uint16_t(~pc::FLAG_CARRY);
    return;
  }
  g_dos(r, s);
}

TEST_F(StderrRelayTest, ALineReachesStandardErrorPastADosFilter) {
  dup2(pipe_[1], STDERR_FILENO);
  pc::testing::boot();
  g_dos = pc::get_vector(0x21);
  pc::set_vector(0x21, screen_only_filter);
  say("quotix: COM1: nothing on its line\n");
  EXPECT_EQ(drain(pipe_[0]), "quotix: COM1: nothing on its line\n");
  EXPECT_EQ(pc::testing::row_text(0), "quotix: COM1: nothing on its line");
  pc::set_vector(0x21, g_dos);
}

TEST_F(StderrRelayTest, ConsoleOnAnotherTerminalShowsTheLineAndStandardErrorGetsIt) {
  dup2(pipe_[1], STDERR_FILENO);
  pc::testing::boot({{"PC_CONSOLE", terminal_}});
  say("quotix: QUOTIX.LOG: access denied\n");
  EXPECT_EQ(drain(pipe_[0]), "quotix: QUOTIX.LOG: access denied\n");
  EXPECT_EQ(count(drain(master_), "quotix: QUOTIX.LOG: access denied"), 1u);
}

// `quotix --check > report`: the program's own standard output takes the
// screen's text, standard error the complaints, and neither has the other's.
TEST_F(StderrRelayTest, StandardOutputToAFileKeepsOnlyWhatWasNotStandardError) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  int saved_stdout = dup(STDOUT_FILENO);
  dup2(out[1], STDOUT_FILENO);
  dup2(pipe_[1], STDERR_FILENO);
  pc::testing::boot({{"PC_CONSOLE", ""}});  // the program's own stdio
  pc::printf("findings:\r\n");
  say("quotix: PWRD: line 3: level 20 has no record\n");
  pc::printf("done\r\n");
  pc::testing::shutdown();
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  std::string stdout_text = drain(out[0]);
  close(out[0]);
  close(out[1]);
  EXPECT_EQ(stdout_text.find("level 20"), std::string::npos) << stdout_text;
  EXPECT_NE(stdout_text.find("findings:"), std::string::npos) << stdout_text;
  EXPECT_NE(stdout_text.find("done"), std::string::npos) << stdout_text;
  EXPECT_EQ(drain(pipe_[0]), "quotix: PWRD: line 3: level 20 has no record\n");
}

TEST_F(StderrRelayTest, LineModeEchoOnTheSameTerminalShowsTheLineOnce) {
  dup2(slave_, STDERR_FILENO);
  pc::testing::boot({{"PC_CONSOLE", terminal_}});
  say("quotix: UPGRADE.TXT: disk full\n");
  pc::testing::shutdown();
  EXPECT_EQ(count(drain(master_), "quotix: UPGRADE.TXT: disk full"), 1u);
}

TEST_F(StderrRelayTest, FullScreenOnTheSameTerminalHoldsTheLineUntilTheScreenIsLeft) {
  dup2(slave_, STDERR_FILENO);
  pc::testing::boot({{"PC_CONSOLE", terminal_}});
  pc::printf("\x1b[2J\x1b[5;1Hstatistics");
  pc::testing::advance(10'000'000);
  say("quotix: PWRD: still locked\n");
  pc::testing::advance(10'000'000);
  std::string during = drain(master_);
  EXPECT_EQ(during.find("quotix: PWRD: still locked\r\n"), std::string::npos);
  pc::testing::shutdown();
  std::string after = drain(master_);
  size_t left = after.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << ::testing::PrintToString(after);
  EXPECT_NE(after.find("quotix: PWRD: still locked\r\n", left), std::string::npos)
      << ::testing::PrintToString(after);
}

}  // namespace
