// A caller pastes long lines into a door that runs as its own process on the
// host clock: on every kind of line a test can drive (telnet listener,
// outgoing TCP, inherited socket, stdio, pty), through each UART the PC
// can have and through the FOSSIL and DigiBoard drivers. Each paste of 97,
// 150, 200 and 1000 characters plus Enter arrives whole at the line editor
// (every character echoed) and at the Enter prompt (the Enter taken).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pc/lines/fd_line.h"
#include "pc/lines/script.h"
#include "tests/support/session_fixture.h"

namespace {

namespace fs = std::filesystem;

enum class LineKind { kListen, kConnect, kFd, kStdio, kPty };

struct Port {
  const char* name;
  const char* env;  // PC_UART=..., PC_FOSSIL=1 or PC_DIGIBOARD=1
  const char* option;
};

const Port kPorts[] = {{"Uart8250", "PC_UART=8250", ""},
                       {"Uart16450", "PC_UART=16450", ""},
                       {"Uart16550A", "PC_UART=16550A", ""},
                       {"Fossil", "PC_FOSSIL=1", "PORT:F:1"},
                       {"Digiboard", "PC_DIGIBOARD=1", "PORT:D:0"}};

struct Case {
  LineKind line;
  const char* line_name;
  Port port;
};
// Shown by name when a case fails.
void PrintTo(const Case& c, std::ostream* os) { *os << c.line_name << c.port.name; }

// Reads the door's standard error up to a line that holds `text`.
std::string stderr_line_with(int fd, const std::string& text) {
  std::string got;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (got.find(text) == std::string::npos || got.back() != '\n') {
    if (poll(&p, 1, 10000) <= 0 || read(fd, &c, 1) != 1) return got;
    got.push_back(c);
  }
  return got;
}

class PasteOverALine : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QUOTIX_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    program_ = fs::path(bin) / "prog_paste_door";
    dir_ = fs::temp_directory_path() /
           ("serial_paste_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(dir_);
    std::vector<std::string> door_sys = session_test::door_sys_lines();
    session_test::line(door_sys, wk_door_sys::port) = "COM1:";
    std::ofstream(dir_ / "DOOR.SYS", std::ios::binary) << session_test::lines(door_sys);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
    if (stderr_fd_ >= 0) close(stderr_fd_);
    fs::remove_all(dir_);
  }

  // Starts the door with COM1 on `line`; `give` is handed to it as fd 3
  // (fd:3) or as its standard input and output (stdio).
  void start(const std::string& line, int give = -1, bool as_stdio = false) {
    std::vector<std::string> env = {"PC_COM1=" + line, "PC_CONSOLE=none", GetParam().port.env,
                                    "PATH=/usr/bin:/bin"};
    std::vector<std::string> args = {program_.string(), "DOOR.SYS", GetParam().port.option};
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      setsid();  // no controlling terminal: the door is headless
      int null = open("/dev/null", O_RDWR);
      dup2(as_stdio ? give : null, 0);
      dup2(as_stdio ? give : null, 1);
      dup2(err[1], 2);
      if (give >= 0 && !as_stdio) dup2(give, 3);
      std::vector<char*> argv, envp;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(err[1]);
    stderr_fd_ = err[0];
    pidfd_ = int(syscall(SYS_pidfd_open, pid_, 0));
  }

  // The caller's end of the line, once the door is on it.
  std::unique_ptr<pc::ScriptPeer> connect_caller() {
    std::string error;
    int sv[2];
    switch (GetParam().line) {
      case LineKind::kListen: {
        int port = 0;
        int probe = pc::listen_socket("127.0.0.1", 0, &error);
        port = pc::listen_port(probe);
        close(probe);
        start("listen:127.0.0.1:" + std::to_string(port));
        std::string said = stderr_line_with(stderr_fd_, "waiting for a telnet caller");
        if (said.find("waiting") == std::string::npos) return nullptr;
        return pc::ScriptPeer::connect("127.0.0.1", port, true);
      }
      case LineKind::kConnect: {
        int listener = pc::listen_socket("127.0.0.1", 0, &error);
        start("connect:127.0.0.1:" + std::to_string(pc::listen_port(listener)));
        pollfd p{listener, POLLIN, 0};
        int fd = poll(&p, 1, 10000) == 1 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        close(listener);
        return fd < 0 ? nullptr : std::make_unique<pc::ScriptPeer>(fd, false);
      }
      case LineKind::kFd:
      case LineKind::kStdio: {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
        bool stdio = GetParam().line == LineKind::kStdio;
        start(stdio ? "stdio" : "fd:3", sv[1], stdio);
        close(sv[1]);
        return std::make_unique<pc::ScriptPeer>(sv[0], false);
      }
      case LineKind::kPty: {
        start("pty");
        std::string said = stderr_line_with(stderr_fd_, "waiting for a terminal on ");
        size_t at = said.find("/dev/");
        if (at == std::string::npos) return nullptr;
        std::string path = said.substr(at, said.find('\n', at) - at);
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        return fd < 0 ? nullptr : std::make_unique<pc::ScriptPeer>(fd, false);
      }
    }
    return nullptr;
  }

  // The door's exit code, or -1 when it did not end within `ms`.
  int wait_exit(int ms) {
    pollfd p{pidfd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  fs::path program_, dir_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int stderr_fd_ = -1;
  static inline int counter_ = 0;
};

std::string pasted(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text.push_back(char('!' + i % 94));
  return text;
}

TEST_P(PasteOverALine, EveryCharacterArrivesAndTheEnterIsTaken) {
  auto caller = connect_caller();
  ASSERT_NE(caller, nullptr) << "the caller never reached the door";
  const std::string prompt = " Press (Enter) to continue: ";
  ASSERT_TRUE(caller->read_until("Line? ", 10000)) << caller->received();
  caller->take_received();
  for (size_t size : {97, 150, 200, 1000}) {
    SCOPED_TRACE(size);
    std::string text = pasted(size);
    ASSERT_TRUE(caller->send(text + "\r"));
    ASSERT_TRUE(caller->read_until(prompt, 10000)) << caller->received();
    EXPECT_EQ(caller->take_received(),
              text + "\r\nGot " + std::to_string(size) + " bytes.\r\n" + prompt);
    ASSERT_TRUE(caller->send(text + "\r"));
    ASSERT_TRUE(caller->read_until("Enter taken.\r\nLine? ", 10000)) << caller->received();
    caller->take_received();
  }
  ASSERT_TRUE(caller->send("\r"));
  EXPECT_EQ(wait_exit(15000), 0);
}

std::vector<Case> all_cases() {
  const struct {
    LineKind kind;
    const char* name;
  } lines[] = {{LineKind::kListen, "Listen"},
               {LineKind::kConnect, "Connect"},
               {LineKind::kFd, "Fd"},
               {LineKind::kStdio, "Stdio"},
               {LineKind::kPty, "Pty"}};
  std::vector<Case> cases;
  for (const auto& l : lines)
    for (const Port& p : kPorts) cases.push_back({l.kind, l.name, p});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Lines, PasteOverALine, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) {
                           return std::string(info.param.line_name) + info.param.port.name;
                         });

}  // namespace
