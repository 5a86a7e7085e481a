// Line backends over real descriptors: sockets, a pty pair as a serial
// device, flood limits, hang-ups, and the UTF-8 translation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "pc/lines/fd_line.h"
#include "pc/lines/script.h"

namespace pc {
namespace {

std::string drain(Line& line) {
  std::string got;
  while (line.input_size() > 0) got.push_back(char(line.take_input()));
  return got;
}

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
    line_ = std::make_unique<FdLine>(sv[0], sv[0], FdKind::kSocket, options_);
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
  line_ = std::make_unique<FdLine>(sv[0], sv[0], FdKind::kSocket, LineOptions{});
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

TEST(Utf8LineTest, CodePage437OutAndBackIn) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line(sv[0], sv[0], FdKind::kSocket, LineOptions{.utf8 = true});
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

}  // namespace
}  // namespace pc
