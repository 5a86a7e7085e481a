// The console on a terminal: a pseudo-terminal stands in for the sysop's,
// named by PC_CONSOLE, so the test reads what the console writes and types
// what a terminal would send.
#include "pc/console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "pc/boot.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "pc/testing.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { open_terminal(80, 25); }
  void TearDown() override {
    pc::testing::shutdown();
    close(master_);
    close(slave_);
  }

  void open_terminal(int cols, int rows) {
    setenv("TERM", "xterm-256color", 1);
    char name[128];
    winsize ws{};
    ws.ws_col = uint16_t(cols);
    ws.ws_row = uint16_t(rows);
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, &ws), 0);
    name_ = name;
  }

  void boot() { pc::testing::boot({{"PC_CONSOLE", name_}}); }

  // Everything the console has written so far.
  std::string output() {
    std::string out;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }

  void send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // Let the console's service see them: a frame's worth of machine time.
    tcdrain(master_);
    pollfd p{slave_, POLLIN, 0};
    poll(&p, 1, 1000);
    pc::testing::advance(10'000'000);
  }

  static uint16_t read_key() {
    pc::Regs r{};
    r.h.ah = 0x00;
    pc::int86(0x16, &r, &r);
    return r.x.ax;
  }

  static std::string without_cr(std::string s) {
    std::erase(s, '\r');
    return s;
  }

  int master_ = -1, slave_ = -1;
  std::string name_;
};

TEST_F(ConsoleTest, TextBeforeTheFirstDrawIsPlainTextInTheTerminal) {
  boot();
  pc::printf("Usage: quotix PCBOARD.SYS USERS.SYS PWRD\r\n\xC9\xCD\xBB \x01 done\r\n");
  std::string out = output();
  EXPECT_EQ(without_cr(out), "Usage: quotix PCBOARD.SYS USERS.SYS PWRD\n╔═╗ ☺ done\n");
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_FALSE(pc::console_full_screen());
}

// The PC's screen wraps a long line after its 80th column; the echo leaves
// the wrapping to the terminal, so a wider one shows the line whole.
TEST_F(ConsoleTest, ALineLongerThanTheScreenIsEchoedWhole) {
  boot();
  std::string line(79, 'a');
  line += "bc";
  pc::printf("%s\r\n", line.c_str());
  pc::printf("%s\r\n", std::string(80, 'd').c_str());  // ends at the edge, then its own line end
  pc::printf("next\r\n");
  EXPECT_EQ(without_cr(output()), line + "\n" + std::string(80, 'd') + "\nnext\n");
}

TEST_F(ConsoleTest, PositionedOutputEntersFullScreenAndDrawsInColour) {
  boot();
  pc::printf("before\r\n");
  pc::printf("\x1b[2J\x1b[3;5H\x1b[1;33;44m\xC9\xCD\xBB\x1b[0m");
  pc::testing::advance(10'000'000);
  EXPECT_TRUE(pc::console_full_screen());
  std::string out = output();
  EXPECT_EQ(out.rfind("before\r", 0), 0u);
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);  // the alternate screen
  EXPECT_NE(out.find("╔═╗"), std::string::npos);
  EXPECT_NE(out.find("93"), std::string::npos);  // bright yellow
}

TEST_F(ConsoleTest, OnlyChangedCellsAreRedrawn) {
  boot();
  pc::printf("\x1b[2J\x1b[1;1HAAAAAAAAAA");
  pc::testing::advance(10'000'000);
  output();
  pc::printf("\x1b[1;5HB");
  pc::testing::advance(10'000'000);
  std::string out = output();
  EXPECT_NE(out.find('B'), std::string::npos);
  EXPECT_EQ(out.find('A'), std::string::npos);
}

TEST_F(ConsoleTest, FramesAreBatched) {
  boot();
  pc::printf("\x1b[2J");
  pc::testing::advance(10'000'000);
  output();
  // The first change after a quiet while shows at once (a typed key's
  // echo); changes within the next few milliseconds wait for one frame.
  pc::printf("\x1b[1;1HX");
  pc::testing::advance(1'000'000);
  EXPECT_NE(output().find('X'), std::string::npos);
  pc::printf("\x1b[1;2HY");
  pc::testing::advance(1'000'000);
  pc::printf("\x1b[1;3HZ");
  pc::testing::advance(1'000'000);
  EXPECT_EQ(output(), "");
  pc::testing::advance(5'000'000);
  std::string out = output();
  EXPECT_NE(out.find("YZ"), std::string::npos) << ::testing::PrintToString(out);
}

TEST_F(ConsoleTest, TerminalKeysArriveAsPcKeyWords) {
  boot();
  pc::printf("\x1b[2J");
  pc::testing::advance(10'000'000);
  struct Case {
    const char* bytes;
    uint16_t word;
  } cases[] = {
      {"\x1b[20~", 0x4300},   // F9
      {"\x1bOP", 0x3B00},     // F1
      {"\x1b[21~", 0x4400},   // F10
      {"\x1b[1;2P", 0x5400},  // Shift-F1
      {"\x1bh", 0x2300},      // Alt-H as ESC h
      {"\x1bx", 0x2D00},      // Alt-X
      {"\x1bn", 0x3100},      // Alt-N
      {"\x1bOA", 0x4800},     // up, as a terminal in keypad mode sends it
      {"\x1b[D", 0x4B00},     // left, as one that ignores keypad mode does
      {"\x1b[6~", 0x5100},    // page down
      {"a", 0x1E61},         {"Q", 0x1051},
      {"\r", 0x1C0D},        {"\x7f", 0x0E08},  // the terminal's Backspace
      {"\xc3\xa9", 0x0082},                     // é is 82h in code page 437
  };
  for (const Case& c : cases) {
    send(c.bytes);
    EXPECT_EQ(read_key(), c.word) << "bytes " << ::testing::PrintToString(std::string(c.bytes));
  }
  // An unknown sequence is dropped: the next key comes through alone.
  send("\x1b[99~z");
  EXPECT_EQ(read_key(), 0x2C7A);
}

TEST_F(ConsoleTest, ReleaseHandsTheTerminalBackAndReacquireRedraws) {
  termios before;
  tcgetattr(slave_, &before);
  boot();
  pc::printf("\x1b[2J\x1b[2;1Hsysop screen");
  pc::testing::advance(10'000'000);
  output();
  termios during;
  tcgetattr(slave_, &during);
  EXPECT_FALSE(during.c_lflag & ICANON);
  pc::console_release();
  std::string out = output();
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
  termios released;
  tcgetattr(slave_, &released);
  EXPECT_TRUE(released.c_lflag & ICANON);
  EXPECT_TRUE(released.c_lflag & ECHO);
  pc::console_reacquire();
  out = output();
  EXPECT_NE(out.find("sysop screen"), std::string::npos);  // all of it again
  pc::testing::shutdown();
  termios after;
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(ConsoleTest, CtrlCForAChildProgramDoesNotEndTheDoor) {
  pc::install_signal_handlers();
  boot();
  pc::console_release();  // a DOS shell runs
  raise(SIGINT);
  raise(SIGTSTP);
  EXPECT_EQ(pc::pending_signal, 0);
  pc::console_reacquire();
  raise(SIGINT);
  EXPECT_EQ(pc::pending_signal, SIGINT);
  pc::pending_signal = 0;
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  signal(SIGTSTP, SIG_DFL);
}

TEST_F(ConsoleTest, BellRingsTheTerminal) {
  boot();
  uint64_t bells = pc::testing::bells();
  pc::printf("\a");
  EXPECT_EQ(pc::testing::bells(), bells + 1);
  EXPECT_EQ(output(), "\a");
}

class SmallConsoleTest : public ConsoleTest {
 protected:
  void SetUp() override { open_terminal(60, 20); }
};

TEST_F(SmallConsoleTest, GetsANoticeAndStillRuns) {
  boot();
  pc::printf("\x1b[2J\x1b[1;1Hready");
  pc::testing::advance(10'000'000);
  std::string out = output();
  EXPECT_NE(out.find("60x20"), std::string::npos);
  EXPECT_NE(out.find("80x25"), std::string::npos);
  EXPECT_NE(out.find("read"), std::string::npos) << ::testing::PrintToString(out);
  send("a");
  EXPECT_EQ(read_key(), 0x1E61);
  // Grown to 80x25: the whole screen is drawn again, all of it now.
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ioctl(master_, TIOCSWINSZ, &ws);
  raise(SIGWINCH);
  pc::testing::advance(10'000'000);
  out = output();
  EXPECT_NE(out.find("read"), std::string::npos);
  EXPECT_EQ(out.find("80x25"), std::string::npos);
}

TEST(ConsoleSetting, UnusableTerminalStopsBootNamingTheSetting) {
  for (const char* where : {"/nonexistent/tty", "/dev/null"}) {
    try {
      pc::testing::boot({{"PC_CONSOLE", where}});
      ADD_FAILURE() << where << " was accepted";
    } catch (const pc::BootError& e) {
      EXPECT_EQ(e.setting(), "PC_CONSOLE");
      EXPECT_NE(std::string(e.what()).find(where), std::string::npos);
    }
  }
  EXPECT_FALSE(pc::machine_running());
}

}  // namespace
