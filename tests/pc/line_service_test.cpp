// The PC's line service on INT 2Fh: a program puts a COM port that has
// nothing on its line onto a socket or terminal the host handed it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "pc/bios/bios.h"
#include "pc/boot.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "pc/testing.h"
#include "pc/chips/uart.h"
#include "tests/support/free_port.h"

namespace pc {
namespace {

constexpr uint8_t IAC = 255, WILL = 251, DO = 253, BINARY = 0;

Regs line_service(uint8_t function, uint16_t port = 0, uint16_t handle = 0, uint8_t flags = 0) {
  Regs r{};
  r.h.ah = LINE_SERVICE_ID;
  r.h.al = function;
  r.x.bx = handle;
  r.h.cl = flags;
  r.x.dx = port;
  int86(0x2F, &r, &r);
  return r;
}

// What the peer has been sent so far.
std::string received(int fd) {
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, size_t(n));
  return got;
}

class LineService : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0); }
  void TearDown() override {
    testing::shutdown();
    for (int fd : sv_)
      if (fd >= 0) close(fd);
  }
  // The caller's end is sv_[1]; the host handed the door sv_[0].
  int handed() const { return sv_[0]; }
  // Wires COM1 to the handed socket, which the line then owns.
  void wire_handed(uint8_t flags) {
    Regs r = line_service(LINE_SERVICE_WIRE, 0, uint16_t(handed()), flags);
    ASSERT_FALSE(r.x.cflag) << r.x.ax;
    sv_[0] = -1;
  }
  int caller() const { return sv_[1]; }
  uint8_t msr() { return inp(STANDARD_COM[0].base + UART_MSR) & MSR_INPUTS; }

  int sv_[2] = {-1, -1};
};

TEST_F(LineService, AnswersItsInstallationCheckAndPassesOtherFunctionsOn) {
  testing::boot();
  Regs r = line_service(LINE_SERVICE_CHECK);
  EXPECT_EQ(r.h.al, 0xFF);
  EXPECT_EQ(r.x.bx, LINE_SERVICE_SIGNATURE);
  Regs other{};
  other.x.ax = 0x1600;  // another multiplex number: not ours, left alone
  other.x.bx = 0x1234;
  int86(0x2F, &other, &other);
  EXPECT_EQ(other.x.ax, 0x1600);
  EXPECT_EQ(other.x.bx, 0x1234);
}

TEST_F(LineService, RefusesWhatIsNotAHandedOverSocketOrTerminalAndLeavesThePortAlone) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int own = fcntl(handed(), F_DUPFD_CLOEXEC, 0);  // as the PC opens its own files
  const struct {
    const char* name;
    testing::Settings settings;
    uint16_t port;
    int handle;
    uint16_t error;
  } cases[] = {
      {"COM5", {}, 4, handed(), LINE_ERR_NO_PORT},
      {"COM1 wired by PC_COM1", {{"PC_COM1", "script"}}, 0, handed(), LINE_ERR_HAS_LINE},
      {"handle not open", {}, 0, 987, LINE_ERR_NOT_OPEN},
      {"the program's own descriptor", {}, 0, own, LINE_ERR_NOT_OPEN},
      {"a pipe", {}, 0, pipe_fds[0], LINE_ERR_NOT_A_LINE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::boot(c.settings);
    Line* before = com_line(1);
    Regs r = line_service(LINE_SERVICE_WIRE, c.port, uint16_t(c.handle), LINE_WIRE_TELNET);
    EXPECT_TRUE(r.x.cflag);
    EXPECT_EQ(r.x.ax, c.error);
    EXPECT_EQ(com_line(1), before);
  }
  EXPECT_GE(fcntl(pipe_fds[0], F_GETFD), 0) << "a refused handle stays open";
  for (int fd : {pipe_fds[0], pipe_fds[1], own}) close(fd);
}

// A terminal handle that is where the sysop sits is never taken as the
// caller's line: one on the program's standard streams, or its
// controlling terminal (each in a child of its own, which a new session
// lets take a terminal of its own).
TEST_F(LineService, RefusesTheSysopsOwnTerminal) {
  for (bool controlling : {false, true}) {
    SCOPED_TRACE(controlling ? "the controlling terminal" : "the terminal on standard input");
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (controlling) {
        setsid();
        if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(90);
      } else if (dup2(slave, 0) != 0) {
        _exit(91);
      }
      testing::boot();
      Regs r = line_service(LINE_SERVICE_WIRE, 0, uint16_t(slave), 0);
      bool refused = r.x.cflag && r.x.ax == LINE_ERR_CONSOLE && com_line(1) == nullptr;
      int taken = r.x.cflag ? 0 : 1;
      testing::shutdown();
      // 0: refused as the sysop's; else the other refusal's code, or 100 if taken.
      _exit(refused ? 0 : taken ? 100 : r.x.ax);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: the terminal was taken as the caller's line";
    close(master);
    close(slave);
  }
}

// The host negotiated with the caller's terminal before it handed the
// connection over: the door sends no negotiation of its own, answers what
// the caller asks, and escapes IAC in its data.
TEST_F(LineService, TelnetSocketCarriesTheCallerWithoutRenegotiating) {
  testing::boot();
  wire_handed(LINE_WIRE_TELNET);
  Line* line = com_line(1);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(msr(), MSR_DCD | MSR_DSR | MSR_CTS) << "a caller on the line";
  line->pump();
  EXPECT_EQ(received(caller()), "");

  const uint8_t ask[] = {IAC, DO, BINARY, 'x'};
  ASSERT_EQ(send(caller(), ask, sizeof ask, 0), ssize_t(sizeof ask));
  line->pump();
  EXPECT_EQ(received(caller()), std::string({char(IAC), char(WILL), char(BINARY)}));
  ASSERT_TRUE(line->input_ready(testing::now()));
  EXPECT_EQ(line->take_input(testing::now()), 'x');
  line->output(0xFF);
  line->pump();
  EXPECT_EQ(received(caller()), std::string({char(IAC), char(IAC)}));
}

TEST_F(LineService, TelnetCanBeLeftToTheHost) {
  testing::boot({{"PC_COM1_TELNET", "0"}});
  wire_handed(LINE_WIRE_TELNET);
  const uint8_t bytes[] = {IAC, DO, BINARY};
  ASSERT_EQ(send(caller(), bytes, sizeof bytes, 0), ssize_t(sizeof bytes));
  Line* line = com_line(1);
  line->pump();
  std::string in;
  while (line->input_size() > 0) in += char(line->take_input(line->input_due()));
  EXPECT_EQ(in, std::string(bytes, bytes + sizeof bytes));
  line->output(0xFF);
  line->pump();
  EXPECT_EQ(received(caller()), std::string(1, char(0xFF)));
}

TEST_F(LineService, TerminalIsTakenRawAndHandedBackAsItCame) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  testing::boot();
  ASSERT_FALSE(line_service(LINE_SERVICE_WIRE, 0, uint16_t(slave), 0).x.cflag);
  termios tio;
  ASSERT_EQ(tcgetattr(master, &tio), 0);
  EXPECT_FALSE(tio.c_lflag & ICANON);
  int host_copy = dup(master);
  testing::shutdown();
  ASSERT_EQ(tcgetattr(host_copy, &tio), 0);
  EXPECT_TRUE(tio.c_lflag & ICANON);
  for (int fd : {master, host_copy}) close(fd);
}

// Hosts send SIGHUP when the caller's connection closes: on a wired line
// that is the caller hanging up, whatever the socket still says.
TEST_F(LineService, HostsHangupDropsTheCarrierOfTheWiredLine) {
  testing::boot();
  wire_handed(LINE_WIRE_TELNET);
  EXPECT_TRUE(msr() & MSR_DCD);
  pending_signal = SIGHUP;
  handle_pending_signal();
  testing::advance(testing::tick_period());
  EXPECT_FALSE(msr() & MSR_DCD);
}

// A line that waits for its caller until the program asks for one
// (listen:, pty) has no modem either: once taken, the host's SIGHUP is
// that caller hanging up, not Ctrl-Break. A door that has already seen
// the connection close and put DOS's Ctrl-Break handler back would be
// ended on the spot by one.
TEST_F(LineService, HostsHangupDropsTheCarrierOfACallerTakenWhenAsked) {
  int port = test_support::free_port();
  pc::boot({{"PC_CLOCK", "virtual"},
            {"PC_CONSOLE", "none"},
            {"PC_COM1", "listen:127.0.0.1:" + std::to_string(port)},
            {"PC_COM1_TELNET", "0"}},
           Callers::kWhenAsked);
  int called = -1;
  std::thread call([&] {
    for (int i = 0; i < 500; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        called = fd;
        break;
      }
      close(fd);
      usleep(10000);
    }
  });
  Regs r = line_service(LINE_SERVICE_TAKE_CALLER);
  call.join();
  ASSERT_FALSE(r.x.cflag) << r.x.ax;
  ASSERT_GE(called, 0);
  outp(STANDARD_COM[0].base + UART_MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
  EXPECT_TRUE(msr() & MSR_DCD);
  install_signal_handlers();
  raise(SIGHUP);
  handle_pending_signal();
  // The host's SIGTERM that follows at once is the same request: no
  // Ctrl-Break reaches the program.
  raise(SIGTERM);
  handle_pending_signal();
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP}) signal(sig, SIG_DFL);
  testing::advance(testing::tick_period());
  EXPECT_FALSE(msr() & MSR_DCD);
  EXPECT_EQ(keyboard_queued(), 0u);
  close(called);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// What is on a port's line: only a serial device has a modem; a handed-over
// socket or a pty (no modem lines) is a connection whose hang-up is final.
TEST_F(LineService, SaysWhichLinesHaveAModem) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  testing::boot({{"PC_COM3", "script"}});
  wire_handed(0);
  ASSERT_FALSE(line_service(LINE_SERVICE_WIRE, 1, uint16_t(slave), 0).x.cflag);
  struct Case {
    uint16_t port;  // as INT 14h counts them
    bool carry;
    uint16_t ax;
  } cases[] = {
      {0, false, 0},                // the handed-over socket
      {1, false, 0},                // a terminal without modem lines
      {2, false, LINE_HAS_MODEM},   // the scripted line stands in for a modem
      {3, true, LINE_ERR_NO_PORT},  // nothing on COM4's line
      {7, true, LINE_ERR_NO_PORT},  // no such port
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    Regs r = line_service(LINE_SERVICE_STATUS, c.port);
    EXPECT_EQ(bool(r.x.cflag), c.carry);
    EXPECT_EQ(r.x.ax, c.ax);
  }
  testing::shutdown();
  close(master);
}

}  // namespace
}  // namespace pc
