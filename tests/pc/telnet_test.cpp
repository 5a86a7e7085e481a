// The listen line with Debian's own telnet client on a pseudo-terminal, and
// with a scripted peer for what a real client never sends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "pc/lines/fd_line.h"
#include "pc/lines/script.h"
#include "tests/support/line_input.h"

namespace pc {
namespace {

// Reads what the client shows on its terminal, up to timeout_ms of silence.
bool read_screen(int master, std::string* screen, int timeout_ms) {
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[4096];
  ssize_t n = read(master, buf, sizeof buf);
  if (n <= 0) return false;
  screen->append(buf, size_t(n));
  return true;
}

class TelnetClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "telnet is not installed";
    std::string error;
    listen_fd_ = listen_socket("127.0.0.1", 0, &error);
    ASSERT_GE(listen_fd_, 0) << error;
    std::string port = std::to_string(listen_port(listen_fd_));
    child_ = forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      execl("/usr/bin/telnet", "telnet", "127.0.0.1", port.c_str(), nullptr);
      _exit(127);
    }
    line_ = accept_telnet_caller(listen_fd_, LineOptions{});
    ASSERT_NE(line_, nullptr);
    // Let the negotiation finish: binary both ways.
    for (int i = 0; i < 500 && !line_->telnet_binary(); ++i) {
      line_->pump();
      read_screen(master_, &screen_, 10);
    }
    ASSERT_TRUE(line_->telnet_binary()) << screen_;
    while (read_screen(master_, &screen_, 50)) line_->pump();
    screen_.clear();
  }
  void TearDown() override {
    line_.reset();
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Pumps the line until it has a byte from the client.
  std::string next_key() {
    for (int i = 0; i < 500 && line_->input_size() == 0; ++i) {
      pollfd p{line_->read_fd(), POLLIN, 0};
      poll(&p, 1, 10);
      line_->pump();
    }
    return test_support::take_held_input(*line_);
  }

  int listen_fd_ = -1;
  pid_t child_ = -1;
  int master_ = -1;
  std::unique_ptr<FdLine> line_;
  std::string screen_;
};

TEST_F(TelnetClientTest, EightBitBytesAndIacArriveUnchanged) {
  for (uint8_t b : {uint8_t(0xC9), uint8_t(0xFF), uint8_t(0xCD), uint8_t('!')}) line_->output(b);
  line_->pump();
  while (screen_.find('!') == std::string::npos && read_screen(master_, &screen_, 2000)) {
  }
  EXPECT_NE(screen_.find("\xC9\xFF\xCD!"), std::string::npos) << screen_;
}

TEST_F(TelnetClientTest, KeysArriveOneByteEachWithoutLocalEcho) {
  ASSERT_EQ(write(master_, "a", 1), 1);
  EXPECT_EQ(next_key(), "a");
  ASSERT_EQ(write(master_, "b", 1), 1);
  EXPECT_EQ(next_key(), "b");
  while (read_screen(master_, &screen_, 100)) {
  }
  EXPECT_EQ(screen_.find('a'), std::string::npos) << "local echo: " << screen_;
  EXPECT_EQ(screen_.find('b'), std::string::npos) << "local echo: " << screen_;
}

TEST_F(TelnetClientTest, CarrierDropsWhenTheClientQuits) {
  EXPECT_TRUE(line_->modem().dcd);
  ASSERT_EQ(write(master_, "\x1d", 1), 1);  // telnet's escape character
  while (screen_.find("telnet>") == std::string::npos && read_screen(master_, &screen_, 2000)) {
  }
  ASSERT_EQ(write(master_, "quit\r", 5), 5);
  for (int i = 0; i < 500 && line_->modem().dcd; ++i) {
    pollfd p{line_->read_fd(), POLLIN, 0};
    poll(&p, 1, 10);
    line_->pump();
  }
  EXPECT_FALSE(line_->modem().dcd);
}

// A raw peer that never agrees to binary and asks for options we do not do.
class TelnetPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    int lfd = listen_socket("127.0.0.1", 0, &error);
    ASSERT_GE(lfd, 0) << error;
    std::string err;
    peer_fd_ = connect_socket("127.0.0.1", listen_port(lfd), &err);
    ASSERT_GE(peer_fd_, 0) << err;
    line_ = accept_telnet_caller(lfd, LineOptions{});
  }
  void TearDown() override {
    line_.reset();
    if (peer_fd_ >= 0) close(peer_fd_);
  }
  std::string peer_read() {
    std::string got;
    line_->pump();
    char buf[512];
    pollfd p{peer_fd_, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      ssize_t n = read(peer_fd_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }
  void peer_write(const std::string& s) {
    ASSERT_EQ(write(peer_fd_, s.data(), s.size()), ssize_t(s.size()));
    pollfd p{line_->read_fd(), POLLIN, 0};
    poll(&p, 1, 1000);
    line_->pump();
  }
  std::string line_input() { return test_support::take_held_input(*line_); }
  // Pumps the line until what it has delivered holds `text`, or a few
  // seconds have gone by.
  std::string line_input_until(const std::string& text) {
    std::string got;
    for (int i = 0; i < 500 && got.find(text) == std::string::npos; ++i) {
      pollfd p{line_->read_fd(), POLLIN, 0};
      poll(&p, 1, 10);
      line_->pump();
      got += line_input();
    }
    return got;
  }
  int peer_fd_ = -1;
  std::unique_ptr<FdLine> line_;
};

TEST_F(TelnetPeerTest, OffersEchoSgaBinaryAndRefusesTheRest) {
  std::string hello = peer_read();
  EXPECT_NE(hello.find("\xFF\xFB\x01"), std::string::npos);        // WILL ECHO
  EXPECT_NE(hello.find("\xFF\xFB\x03"), std::string::npos);        // WILL SGA
  EXPECT_NE(hello.find("\xFF\xFB\x00", 0, 3), std::string::npos);  // WILL BINARY
  EXPECT_NE(hello.find("\xFF\xFD\x00", 0, 3), std::string::npos);  // DO BINARY
  peer_write("\xFF\xFD\x18\xFF\xFB\x1F");                          // DO TERMINAL-TYPE, WILL NAWS
  std::string answer = peer_read();
  EXPECT_NE(answer.find("\xFF\xFC\x18"), std::string::npos);  // WONT TERMINAL-TYPE
  EXPECT_NE(answer.find("\xFF\xFE\x1F"), std::string::npos);  // DONT NAWS
  EXPECT_TRUE(line_->modem().dcd);
}

TEST_F(TelnetPeerTest, NonBinaryClientLineEndsAndEscapedIac) {
  peer_read();
  peer_write(std::string("ab\r\0cd\r\n\xFF\xFF", 10));
  EXPECT_EQ(line_input(), "ab\rcd\r\n\xFF");
  // Without binary, CR goes out as CR NUL and IAC is doubled.
  for (uint8_t b : {uint8_t('x'), uint8_t('\r'), uint8_t(0xFF)}) line_->output(b);
  EXPECT_EQ(peer_read(), std::string("x\r\0\xFF\xFF", 5));
}

// A UART's FIFO hands the line its bytes a burst at a time: on the wire
// they must be what the same bytes one at a time give, IAC and CR
// escaped wherever they fall in a burst, in and out of binary mode.
TEST_F(TelnetPeerTest, BurstGivesTheBytesOneAtATimeGive) {
  peer_read();
  const std::string text("a\r\nb\xFF\xFF\rc\r\0\xFF\r\r\xFF" "0123456789\xFF\r", 26);
  for (bool binary : {false, true}) {
    if (binary) peer_write(std::string("\xFF\xFD\x00", 3));  // DO BINARY
    ASSERT_EQ(line_->telnet_binary_out(), binary);
    auto bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (uint8_t b : text) line_->output(b);
    std::string one_at_a_time = peer_read();
    EXPECT_EQ(one_at_a_time.size(), text.size() + (binary ? 5 : 11));
    for (size_t burst : {size_t(2), size_t(3), size_t(7), size_t(16)}) {
      for (size_t at = 0; at < text.size(); at += burst) {
        size_t n = std::min(burst, text.size() - at);
        ASSERT_EQ(line_->output_block_room(n), n);
        line_->output_block(bytes + at, n);
      }
      EXPECT_EQ(peer_read(), one_at_a_time) << "bursts of " << burst << (binary ? ", binary" : "");
    }
  }
}

TEST_F(TelnetPeerTest, CrNulSplitAcrossReadsIsStillCr) {
  peer_read();
  peer_write("a\r");
  peer_write(std::string("\0b", 2));
  EXPECT_EQ(line_input(), "a\rb");
}

// Whatever a client sends, the door's memory stays bounded and the keys
// that follow it still arrive.
TEST_F(TelnetPeerTest, GarbageAndEndlessSubnegotiationsLeaveTheLineWorking) {
  peer_read();
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"subnegotiation that never ends", "\xFF\xFA\x18" + std::string(200000, 'x') + "\xFF\xF0"},
      {"compression the client starts", std::string("\xFF\xFA\x56\xFF\xF0", 5) + "garbage"},
      {"commands and lone IACs", std::string("\xFF\xF1\xFF\xF9\xFF\xFD\xFF\xFB\x00\xFF", 10)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t at = 0;
    while (at < c.bytes.size()) {
      pollfd w{peer_fd_, POLLOUT, 0};
      poll(&w, 1, 1000);
      ssize_t n = write(peer_fd_, c.bytes.data() + at, c.bytes.size() - at);
      if (n > 0) at += size_t(n);
      line_->pump();
      line_input();
      peer_read();
    }
    // Whatever reached the door, the line is there and takes the next keys.
    peer_write("\r\nok");
    EXPECT_NE(line_input_until("ok").find("ok"), std::string::npos);
    EXPECT_TRUE(line_->modem().dcd);
  }
}

// A subnegotiation that never ends swallows no more than a few hundred
// bytes: what the client sends after them is data again, the Enter with it.
TEST_F(TelnetPeerTest, UnterminatedSubnegotiationIsCutShort) {
  peer_read();
  std::string typed(1000, 'x');
  peer_write("\xFF\xFA\x18" + typed + "ok\r");
  std::string got = line_input_until("ok\r");
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.substr(got.size() - 3), "ok\r");
  EXPECT_EQ(got.find_first_not_of('x'), got.size() - 3);
  EXPECT_GE(got.size(), typed.size() + 3 - 512);  // at most a few hundred taken
  // A whole one later is still taken out of the data.
  peer_write(std::string("a\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 10) + "b");
  EXPECT_EQ(line_input(), "ab");
}

TEST_F(TelnetPeerTest, SecondCallerIsTurnedAway) {
  std::string err;
  // The listener is still open; a second caller is answered and closed
  // once the idle wait's poll finds him waiting.
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getpeername(peer_fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  int second = connect_socket("127.0.0.1", ntohs(sa.sin_port), &err);
  ASSERT_GE(second, 0) << err;
  std::string got;
  char buf[256];
  for (int i = 0; i < 100; ++i) {
    std::vector<pollfd> fds;
    line_->wait_fds(fds);
    poll(fds.data(), fds.size(), 10);
    line_->fds_polled(fds);
    line_->pump();
    pollfd p{second, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    ssize_t n = read(second, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  EXPECT_NE(got.find("busy"), std::string::npos);
  close(second);
  EXPECT_TRUE(line_->modem().dcd);  // the first caller stays
}

}  // namespace
}  // namespace pc
