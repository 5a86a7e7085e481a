// A whole door session over a real TCP socket, in each of the three ways
// the kit reaches a caller: its own UART driver, a FOSSIL driver and the
// DigiBoard driver. The door is a separate process on the host clock; the
// test is the caller at the other end of the connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/lines/script.h"

namespace {

namespace fs = std::filesystem;

// The caller's side: a listening socket the door's COM1 connects to.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  // The connection, or -1 when none came within the time.
  int accept_within(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

std::string door_sys(int com, int minutes_left = 60) {
  // A DOOR.SYS as a BBS writes it for a remote caller on COMn.
  std::vector<std::string> lines = {"COM" + std::to_string(com) + ":",
                                    "38400",
                                    "8",
                                    "1",
                                    "38400",
                                    "Y",
                                    "N",
                                    "N",
                                    "N",
                                    "ADA LOVELACE",
                                    "LONDON",
                                    "555-0100",
                                    "555-0199",
                                    "SECRET",
                                    "10",
                                    "30",
                                    "12-01-26",
                                    std::to_string(minutes_left * 60),
                                    std::to_string(minutes_left),
                                    "GR",
                                    "23",
                                    "N",
                                    "1",
                                    "1",
                                    "12-31-99",
                                    "2",
                                    "Z",
                                    "4",
                                    "20",
                                    "0",
                                    "9999",
                                    "01-01-70",
                                    "C:\\BBS\\",
                                    "C:\\BBS\\GEN\\",
                                    "SYSOP",
                                    "SYSOP",
                                    "00:00",
                                    "Y",
                                    "N",
                                    "Y",
                                    "7",
                                    "0",
                                    "12-01-26",
                                    "14:00",
                                    "13:00",
                                    "0",
                                    "9999",
                                    "0",
                                    "0",
                                    "",
                                    "0",
                                    "0"};
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

struct Mode {
  const char* name;
  const char* driver_setting;  // nullptr: the kit's own UART driver
  const char* option;
  const char* door_says;  // how the door reports the way it reaches us
};
// Shown by name when a case fails.
void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class SerialOverTcp : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QUOTIX_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    program_ = fs::path(bin) / "prog_serial_door";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    dir_ = fs::temp_directory_path() /
           ("serial_tcp_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "DOOR.SYS", std::ios::binary) << door_sys(1);
  }
  void minutes_left(int minutes) {
    std::ofstream(dir_ / "DOOR.SYS", std::ios::binary) << door_sys(1, minutes);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  void start_door(int port) {
    const Mode& m = GetParam();
    std::vector<std::string> env = {"PC_COM1=connect:127.0.0.1:" + std::to_string(port),
                                    "PC_CONSOLE=none", "PC_DRIVE_C=" + dir_.string(),
                                    "PATH=/usr/bin:/bin"};
    if (m.driver_setting) env.push_back(std::string(m.driver_setting) + "=1");
    std::vector<std::string> args = {program_.string(), "DOOR.SYS", m.option};
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (::chdir(dir_.c_str()) != 0) _exit(127);
      std::vector<char*> argv, envp;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }

  // The door's exit code, or -1 when it did not end in time.
  int wait_exit(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  fs::path program_;
  fs::path dir_;
  pid_t pid_ = -1;
};

TEST_P(SerialOverTcp, CallerTalksToTheDoorAndItReturnsCleanly) {
  Listener listener;
  start_door(listener.port());
  int fd = listener.accept_within(10000);
  ASSERT_GE(fd, 0) << "the door never dialled in";
  pc::ScriptPeer caller(fd, false);

  ASSERT_TRUE(caller.read_until("Name? ", 10000)) << caller.received();
  EXPECT_NE(caller.received().find(std::string("Serial door on line, through ") +
                                   GetParam().door_says + ".\r\n"),
            std::string::npos)
      << caller.received();
  ASSERT_TRUE(caller.send("Ada\r"));
  ASSERT_TRUE(caller.read_until("Goodbye.\r\n", 10000)) << caller.received();
  // The line editor echoes the keys as they come.
  EXPECT_NE(caller.received().find("Name? Ada\r\nYou typed: Ada\r\n"), std::string::npos)
      << caller.received();
  EXPECT_EQ(wait_exit(15000), 0);
}

TEST_P(SerialOverTcp, CallerHangingUpEndsTheDoorAsCarrierLost) {
  Listener listener;
  start_door(listener.port());
  int fd = listener.accept_within(10000);
  ASSERT_GE(fd, 0) << "the door never dialled in";
  pc::ScriptPeer caller(fd, false);
  ASSERT_TRUE(caller.read_until("Name? ", 10000)) << caller.received();
  caller.hang_up();
  // Ten carrier tests, nine ticks apart: about five seconds.
  EXPECT_EQ(wait_exit(20000), 21);  // 20 + wk_option 1, carrier lost
}

// The caller's time is up at the first key poll. Everything the door sends
// before it hangs up reaches the caller, the goodbye last, also through a
// resident driver that the door stops waiting for.
TEST_P(SerialOverTcp, TimeUpGoodbyeArrivesBeforeTheLineCloses) {
  minutes_left(-1);
  Listener listener;
  start_door(listener.port());
  int fd = listener.accept_within(10000);
  ASSERT_GE(fd, 0) << "the door never dialled in";
  pc::ScriptPeer caller(fd, false);
  caller.read_until("\x01 never sent", 20000);  // until the door closes the line
  EXPECT_EQ(wait_exit(15000), 24);  // 20 + wk_option 4, time expired
  const std::string tail = "Goodbye.\r\n\r\n\x1b[1;35m\r\n\a Returning to system, time Expired!";
  const std::string& got = caller.received();
  ASSERT_GE(got.size(), tail.size()) << got;
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
}

INSTANTIATE_TEST_SUITE_P(Modes, SerialOverTcp,
                         ::testing::Values(Mode{"uart", nullptr, "", "UART"},
                                           Mode{"fossil", "PC_FOSSIL", "PORT:F:1", "FOSSIL"},
                                           Mode{"digiboard", "PC_DIGIBOARD", "PORT:D:0",
                                                "DigiBoard"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
