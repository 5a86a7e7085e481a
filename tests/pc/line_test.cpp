// Line backends over real descriptors: sockets, a pty pair as a serial
// device, flood limits, hang-ups, and the UTF-8 translation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "pc/boot.h"
#include "pc/lines/fd_line.h"
#include "pc/lines/script.h"
#include "tests/support/line_input.h"

namespace pc {
namespace {

std::string drain(Line& line) { return test_support::take_held_input(line); }

std::string read_all(int fd) {
  std::string got;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 50) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

class SocketLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    peer_ = sv[1];
    line_ = std::make_unique<SocketLine>(sv[0], options_);
  }
  void TearDown() override {
    line_.reset();
    if (peer_ >= 0) close(peer_);
  }
  LineOptions options_;
  int peer_ = -1;
  std::unique_ptr<FdLine> line_;
};

TEST_F(SocketLineTest, FloodFromTheCallerStaysBounded) {
  fcntl(peer_, F_SETFL, O_NONBLOCK);
  std::string chunk(65536, 'f');
  size_t offered = 0;
  for (int round = 0; round < 64; ++round) {
    ssize_t n = write(peer_, chunk.data(), chunk.size());
    if (n > 0) offered += size_t(n);
    line_->pump();
    EXPECT_LE(line_->input_size(), Line::kInputCapacity);
  }
  // The socket pushed back: far less than was tried got in.
  EXPECT_LT(offered, 64u * chunk.size());
  size_t taken = 0;
  while (taken < offered) {
    size_t got = drain(*line_).size();
    if (got == 0) {
      pollfd p{line_->read_fd(), POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
    }
    taken += got;
    line_->pump();
  }
  EXPECT_EQ(taken, offered);  // nothing lost on the way
}

// After an idle wait the line reads only what its poll found ready: an
// idle door makes no read for nothing. A pump while the program runs
// (no poll before it) reads as ever.
TEST_F(SocketLineTest, ReadsAfterAPollOnlyWhatItFoundReady) {
  std::vector<pollfd> fds;
  line_->wait_fds(fds);
  ASSERT_EQ(poll(fds.data(), fds.size(), 0), 0);  // nothing yet
  ASSERT_EQ(write(peer_, "k", 1), 1);             // comes just after the poll
  line_->fds_polled(fds);
  line_->pump();
  EXPECT_EQ(line_->input_size(), 0u);
  line_->pump();
  EXPECT_EQ(drain(*line_), "k");
}

TEST_F(SocketLineTest, CarrierDropsWhenThePeerGoesAndDtrDropHangsUp) {
  EXPECT_TRUE(line_->modem().dcd);
  EXPECT_TRUE(line_->modem().dsr);
  close(peer_);
  peer_ = -1;
  line_->pump();
  EXPECT_FALSE(line_->modem().dcd);

  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  peer_ = sv[1];
  line_ = std::make_unique<SocketLine>(sv[0], LineOptions{});
  line_->set_dtr(false);
  char c;
  EXPECT_EQ(read(peer_, &c, 1), 0);  // the peer sees the connection end
  EXPECT_FALSE(line_->modem().dcd);
  EXPECT_FALSE(line_->modem().dsr);
}

TEST_F(SocketLineTest, CtsFollowsWhetherTheConnectionTakesMore) {
  size_t sent = 0;
  while (line_->output_room() && sent < 64 * 1024 * 1024) {
    line_->output('o');
    ++sent;
  }
  EXPECT_FALSE(line_->modem().cts);
  EXPECT_TRUE(line_->modem().dcd);
  EXPECT_GT(read_all(peer_).size(), 0u);
  line_->pump();
  EXPECT_TRUE(line_->modem().cts);
}

// What the ring still holds when the program lets go of the line reaches
// a caller who reads it, as a modem sends out its buffer: the goodbye is
// the last thing a door writes.
TEST_F(SocketLineTest, OutputStillQueuedAtShutdownReachesThePeer) {
  size_t sent = 0;
  while (line_->output_room() && sent < 64 * 1024 * 1024) {
    line_->output('o');
    ++sent;
  }
  ASSERT_GT(line_->output_pending(), 0u);
  size_t got = 0;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(peer_, buf, sizeof buf)) > 0) got += size_t(n);
  });
  line_->shutdown();
  line_.reset();  // closes our end: the reader sees the end
  reader.join();
  EXPECT_EQ(got, sent);
}

TEST_F(SocketLineTest, CallerWhoFillsTheInputAndGoesIsGoneAtOnce) {
  std::string keys(Line::kInputCapacity + 1000, 'k');
  ASSERT_EQ(write(peer_, keys.data(), keys.size()), ssize_t(keys.size()));
  close(peer_);
  peer_ = -1;
  line_->pump();
  line_->pump();
  // Nobody has read his keys yet, and he is gone all the same.
  EXPECT_EQ(line_->input_size(), Line::kInputCapacity);
  EXPECT_FALSE(line_->modem().dcd);
  std::vector<pollfd> fds;
  line_->wait_fds(fds);
  EXPECT_TRUE(fds.empty());
}

// However fast a connection hands a paste over, the PC gets it one
// character time apart (ten bits at the line's speed, 115200 bps unless
// the setting says otherwise); a key after a quiet spell comes at once.
TEST(LineInputTest, BytesComeAtTheLinesCharacterRate) {
  const struct {
    uint32_t baud;
    Nanos char_time;
  } cases[] = {{0, 10 * kSecond / 115200}, {2400, 10 * kSecond / 2400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    ScriptLine line(LineOptions{.baud = c.baud});
    EXPECT_EQ(line.input_char_time(), c.char_time);
    const Nanos t0 = 5 * kSecond;
    line.send("abc");
    ASSERT_TRUE(line.input_ready(t0));
    EXPECT_EQ(line.take_input(t0), 'a');
    EXPECT_FALSE(line.input_ready(t0 + c.char_time - 1));
    EXPECT_EQ(line.input_due(), t0 + c.char_time);
    EXPECT_EQ(line.take_input(t0 + c.char_time), 'b');
    // Taken late, the next is still a character time behind it.
    const Nanos late = t0 + 10 * c.char_time;
    EXPECT_EQ(line.take_input(late), 'c');
    EXPECT_EQ(line.input_due(), kNever);
    line.send("d");
    EXPECT_FALSE(line.input_ready(late + c.char_time - 1));
    line.send("e");
    const Nanos quiet = late + kSecond;
    EXPECT_EQ(line.take_input(quiet), 'd');  // after a quiet spell: at once
    EXPECT_EQ(line.input_due(), quiet + c.char_time);
  }
}

TEST(Utf8LineTest, CodePage437OutAndBackIn) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  SocketLine line(sv[0], LineOptions{.utf8 = true});
  for (uint8_t b : {uint8_t(0xC9), uint8_t(0xCD), uint8_t('A'), uint8_t(0x1B), uint8_t(0xE1)})
    line.output(b);
  line.pump();
  EXPECT_EQ(read_all(sv[1]), "\u2554\u2550A\x1B\u00DF");
  std::string keys = "\u00E9x\u2591\u4E2D";  // é, x, light shade, a character 437 lacks
  ASSERT_EQ(write(sv[1], keys.data(), keys.size()), ssize_t(keys.size()));
  pollfd p{sv[0], POLLIN, 0};
  poll(&p, 1, 1000);
  line.pump();
  EXPECT_EQ(drain(line), "\x82x\xB0?");
  close(sv[1]);
}

TEST(Utf8LineTest, InvalidUtf8FromTheCallerBecomesQuestionMarks) {
  const struct {
    const char* sent;
    const char* taken;
  } cases[] = {
      {"\xC0\x80z", "?z"},        // overlong NUL
      {"\xC1\x9B", "?"},          // overlong ESC
      {"\xE0\x80\xAF", "?"},      // overlong slash
      {"\xF0\x82\x82\xAC", "?"},  // overlong euro sign
      {"\xC3"
       "A",
       "?A"},                     // sequence cut short by a plain key
      {"\x80\xBF", "??"},         // continuations alone
      {"\xF8\xFF", "??"},         // bytes UTF-8 never uses
      {"\xF4\x90\x80\x80", "?"},  // past U+10FFFF
      {"\xC3\xA9", "\x82"},       // and a good one still decodes
  };
  for (auto& c : cases) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    SocketLine line(sv[0], LineOptions{.utf8 = true});
    std::string sent = c.sent;
    ASSERT_EQ(write(sv[1], sent.data(), sent.size()), ssize_t(sent.size()));
    line.pump();
    EXPECT_EQ(drain(line), c.taken) << testing::PrintToString(sent);
    close(sv[1]);
  }
}

TEST(LineOptionsTest, ParsesOptionsAndRejectsTheRest) {
  const struct {
    const char* setting;
    bool ok;
    const char* backend;
    bool utf8;
    uint32_t baud;
  } cases[] = {
      {"stdio", true, "stdio", false, 0},
      {"listen:0.0.0.0:23,utf8,baud=2400", true, "listen:0.0.0.0:23", true, 2400},
      {"/dev/ttyUSB0,baud=115200", true, "/dev/ttyUSB0", false, 115200},
      {"stdio,baud=", false, "", false, 0},
      {"stdio,baud=-1", false, "", false, 0},
      {"stdio,baud=10", false, "", false, 0},
      {"stdio,fast", false, "", false, 0},
  };
  for (auto& c : cases) {
    std::string backend, error;
    LineOptions o;
    bool ok = parse_line_options(c.setting, &backend, &o, &error);
    EXPECT_EQ(ok, c.ok) << c.setting;
    if (!ok || !c.ok) {
      EXPECT_EQ(error.empty(), ok) << c.setting;
      continue;
    }
    EXPECT_EQ(backend, c.backend);
    EXPECT_EQ(o.utf8, c.utf8);
    EXPECT_EQ(o.baud, c.baud);
  }
}

TEST(DeviceLineTest, PtyPairCarriesBytesBothWaysAndShowsItsModemLines) {
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  std::string error;
  auto line = open_line(name, "COM1", &error);
  ASSERT_NE(line, nullptr) << error;
  // The device is raw now: no echo, no line editing, 8 bits through.
  ASSERT_EQ(write(master, "k\xC9\r", 3), 3);
  pollfd p{master, POLLIN, 0};
  std::string got;
  for (int i = 0; i < 100 && got.size() < 3; ++i) {
    line->pump();
    got += drain(*line);
    if (got.size() < 3) poll(&p, 1, 10);
  }
  EXPECT_EQ(got, "k\xC9\r");
  for (uint8_t b : {uint8_t('o'), uint8_t(0xFF), uint8_t('\n')}) line->output(b);
  line->pump();
  EXPECT_EQ(read_all(master), "o\xFF\n");  // no CR added on output either

  // A pty has no modem-control lines the kernel reports, so the line
  // shows them as a connected null-modem cable would, until the far end goes.
  int bits;
  bool kernel_has_lines = ioctl(dynamic_cast<FdLine*>(line.get())->read_fd(), TIOCMGET, &bits) == 0;
  ModemInputs m = line->modem();
  if (kernel_has_lines) {
    EXPECT_EQ(m.dcd, bool(bits & TIOCM_CAR));
    EXPECT_EQ(m.cts, bool(bits & TIOCM_CTS));
  } else {
    EXPECT_TRUE(m.dcd);
    EXPECT_TRUE(m.cts);
    EXPECT_TRUE(m.dsr);
  }
  close(master);
  line->pump();
  EXPECT_FALSE(line->modem().dcd);
  line->shutdown();
}

// A pty line says where it is and waits until a terminal program opens
// it; that terminal is then the caller, and closing it is hanging up.
TEST(PtyLineTest, PrintsItsPathAndWaitsForTheTerminal) {
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  int saved_stderr = dup(2);
  dup2(err_pipe[1], 2);
  std::unique_ptr<Line> line;
  std::string error;
  std::atomic<bool> opened{false};
  std::thread opener([&] {
    line = open_line("pty", "COM2", &error);
    opened = true;
  });
  std::string said;
  char c;
  while (said.find('\n') == std::string::npos && read(err_pipe[0], &c, 1) == 1) said.push_back(c);
  dup2(saved_stderr, 2);
  close(saved_stderr);
  const std::string lead = "COM2: waiting for a terminal on ";
  ASSERT_EQ(said.rfind(lead, 0), 0u) << said;
  std::string path = said.substr(lead.size(), said.size() - lead.size() - 1);
  EXPECT_FALSE(opened) << "opened before any terminal came";
  int term = open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(term, 0) << path;
  opener.join();
  ASSERT_NE(line, nullptr) << error;
  EXPECT_TRUE(line->modem().dcd);
  ASSERT_EQ(write(term, "k\xC9", 2), 2);
  std::string got;
  for (int i = 0; i < 100 && got.size() < 2; ++i) {
    std::vector<pollfd> fds;
    line->wait_fds(fds);
    poll(fds.data(), fds.size(), 10);
    line->pump();
    got += drain(*line);
  }
  EXPECT_EQ(got, "k\xC9");
  line->output('\n');
  line->pump();
  EXPECT_EQ(read_all(term), "\n");  // raw on the terminal's side too
  close(term);
  line->pump();
  EXPECT_FALSE(line->modem().dcd);
  close(err_pipe[0]);
  close(err_pipe[1]);
}

// A USB adapter pulled out: the kernel hangs the tty up, reads give 0 and
// modem ioctls EIO. The line must go quiet as a hang-up, not keep a stale
// carrier and wake the machine for ever. A pty hung up the same way stands
// in for the adapter; PC_TEST_SERIAL_DEVICE names a real port to try too.
TEST(DeviceLineTest, DeviceThatDisappearsIsAHangUpNotASpin) {
  std::vector<std::string> devices;
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  devices.push_back(name);
  if (const char* real = std::getenv("PC_TEST_SERIAL_DEVICE")) devices.push_back(real);
  for (const std::string& path : devices) {
    SCOPED_TRACE(path);
    std::string error;
    auto line = open_line(path, "COM1", &error);
    ASSERT_NE(line, nullptr) << error;
    line->pump();
    int other = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    if (ioctl(other, TIOCVHANGUP) != 0) {
      close(other);
      GTEST_SKIP() << "hanging up a tty needs CAP_SYS_ADMIN";
    }
    close(other);
    for (int i = 0; i < 3; ++i) line->pump();
    EXPECT_FALSE(line->modem().dcd);
    std::vector<pollfd> fds;
    line->wait_fds(fds);
    EXPECT_EQ(poll(fds.data(), fds.size(), 0), 0) << "an idle machine would wake at once";
    line->shutdown();
  }
  close(master);
}

// fd:N is on loan from the BBS, which goes on using it after we return:
// its flags and terminal modes must come back as they were.
TEST(InheritedLineTest, DescriptorIsHandedBackAsItCame) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  for (int fd : {sv[0], slave}) {
    SCOPED_TRACE(fd == slave ? "tty" : "socket");
    int bbs_copy = dup(fd);  // the BBS's own descriptor for the same open file
    std::string error;
    auto line = open_line("fd:" + std::to_string(fd), "COM1", &error);
    ASSERT_NE(line, nullptr) << error;
    if (fd == slave) {
      termios tio;
      ASSERT_EQ(tcgetattr(bbs_copy, &tio), 0);
      EXPECT_FALSE(tio.c_lflag & ICANON) << "raw while the door has it";
    }
    line->pump();
    line->shutdown();
    line.reset();  // closes our descriptor, as the door's exit would
    EXPECT_FALSE(fcntl(bbs_copy, F_GETFL) & O_NONBLOCK);
    if (fd == slave) {
      termios tio;
      ASSERT_EQ(tcgetattr(bbs_copy, &tio), 0);
      EXPECT_TRUE(tio.c_lflag & ICANON);
    }
    close(bbs_copy);
  }
  close(sv[1]);
  close(master);
}

// fd:N,telnet: the host that handed the socket over has negotiated with
// the caller already, so the line sends nothing of its own at start; the
// host's SIGHUP is that caller hanging up.
TEST(InheritedLineTest, TelnetSocketStartsSilentAndTheHostsHangupDropsCarrier) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::string error;
  auto line = open_line("fd:" + std::to_string(sv[0]) + ",telnet", "COM1", &error);
  ASSERT_NE(line, nullptr) << error;
  line->pump();
  char buf[64];
  EXPECT_EQ(recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), -1) << "no negotiation";
  EXPECT_TRUE(line->modem().dcd);
  lines_hangup();
  EXPECT_FALSE(line->modem().dcd);
  line->shutdown();
  close(sv[1]);
}

TEST(InheritedLineTest, DescriptorThatIsNotOpenIsAClearError) {
  for (const char* setting : {"fd:987", "fd:x", "fd:", "fd:-1"}) {
    std::string error;
    EXPECT_EQ(open_line(setting, "COM1", &error), nullptr) << setting;
    EXPECT_NE(error.find("descriptor"), std::string::npos) << setting << ": " << error;
  }
}

// A connect line to a host that refuses, or that never answers (a
// listener whose queue is full drops the handshake), fails in bounded time.
TEST(ConnectLineTest, RefusedOrSilentHostFailsWithinTheTimeout) {
  std::string error;
  int lfd = listen_socket("127.0.0.1", 0, &error);
  ASSERT_GE(lfd, 0) << error;
  int port = listen_port(lfd);
  close(lfd);
  EXPECT_EQ(connect_socket("127.0.0.1", port, &error, 2000), -1);
  EXPECT_NE(error.find("refused"), std::string::npos) << error;

  int full = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(full, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(full, 0), 0);
  port = listen_port(full);
  std::vector<int> answered;
  timespec start{}, end{};
  int silent = 0;
  for (int i = 0; i < 8 && !silent; ++i) {
    clock_gettime(CLOCK_MONOTONIC, &start);
    int fd = connect_socket("127.0.0.1", port, &error, 300);
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (fd >= 0)
      answered.push_back(fd);
    else
      silent = 1;
  }
  ASSERT_TRUE(silent) << "the listener never stopped answering";
  EXPECT_NE(error.find("no answer"), std::string::npos) << error;
  EXPECT_LT(end.tv_sec - start.tv_sec, 3);
  for (int fd : answered) close(fd);
  close(full);
}

// stdio in a host's pty: raw while the door runs, cooked again however it
// ends, a crash included.
TEST(StdioLineTest, TerminalIsPutBackOnEveryWayOut) {
  enum class Ending { kShutdown, kExit, kCrash };
  for (Ending ending : {Ending::kShutdown, Ending::kExit, Ending::kCrash}) {
    SCOPED_TRACE(int(ending));
    int master;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      std::string error;
      auto line = open_line("stdio", "COM1", &error);
      if (!line) _exit(10);
      pc::install_signal_handlers();
      line->output('R');
      line->pump();
      while (line->input_size() == 0) {
        pollfd p{0, POLLIN, 0};
        poll(&p, 1, -1);
        line->pump();
      }
      if (ending == Ending::kShutdown) {
        line->shutdown();
        _exit(0);
      }
      if (ending == Ending::kExit) std::exit(0);
      raise(SIGSEGV);
      _exit(11);
    }
    char c = 0;
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    ASSERT_EQ(read(master, &c, 1), 1);
    EXPECT_EQ(c, 'R');
    termios tio;
    ASSERT_EQ(tcgetattr(master, &tio), 0);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO)) << "raw while the door runs";
    // Hold the terminal open past the child's end, so that its modes can
    // still be read.
    int keep = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_EQ(write(master, "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (ending == Ending::kCrash)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(tcgetattr(keep, &tio), 0);
    EXPECT_TRUE(tio.c_lflag & ICANON);
    EXPECT_TRUE(tio.c_lflag & ECHO);
    EXPECT_FALSE(fcntl(keep, F_GETFL) & O_NONBLOCK);
    close(keep);
    close(master);
  }
}

TEST(StdioLineTest, PipesWorkAndEndOfInputOrSighupIsAHangUp) {
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGHUP" : "EOF");
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    StdioLine line(in[0], out[1], LineOptions{});
    ASSERT_EQ(write(in[1], "hi", 2), 2);
    line.pump();
    EXPECT_EQ(drain(line), "hi");
    line.output('o');
    line.pump();
    EXPECT_EQ(read_all(out[0]), "o");
    EXPECT_TRUE(line.modem().dcd);
    if (by_signal)
      lines_hangup();
    else
      close(in[1]);
    line.pump();
    EXPECT_FALSE(line.modem().dcd);
    line.shutdown();
    for (int fd : {in[0], out[0], out[1], by_signal ? in[1] : -1})
      if (fd >= 0) close(fd);
  }
}

}  // namespace
}  // namespace pc
