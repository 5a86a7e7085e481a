// The quotix program as PCBoard runs it, on a node directory built here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/log_entry.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int code;
  std::string out;  // standard output: the local console, or the caller on a stdio line
};

class Node : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests run in the build directory.
    const char* bin = std::getenv("QUOTIX_BINARY_DIR");
    const char* src = std::getenv("QUOTIX_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    program_ = fs::absolute(bin != nullptr ? fs::path(bin) : fs::current_path()) / "quotix";
    examples_ = fs::path(src) / "examples" / "node1";
    char tmpl[] = "/tmp/quotix_node_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the door in the node directory with the virtual clock, the caller
  // on standard input and output (COM1) and no sysop console; `input` is
  // what the caller sends.
  Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              const std::string& input = "") {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("PC_CLOCK", "virtual:1993-03-18T14:05:00", 1);
      setenv("PC_CONSOLE", "none", 1);
      setenv("PC_COM1", "stdio", 1);
      for (const auto& e : env) putenv(strdup(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(program_.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program_.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
    Outcome o{};
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) o.out.append(buf, n);
    close(out[0]);
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
  }

  // A USERS.SYS with the counters at their offsets.
  static std::string users_sys(uint16_t level, uint16_t upload, uint16_t dnload, uint32_t upbyte,
                               uint32_t dlbyte, uint16_t calls, uint32_t msgs) {
    std::string b(258, '\0');
    auto p16 = [&](size_t o, uint16_t v) {
      b[o] = char(v & 0xFF);
      b[o + 1] = char(v >> 8);
    };
    auto p32 = [&](size_t o, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[o + i] = char((v >> (8 * i)) & 0xFF);
    };
    p16(145, level);
    p16(147, calls);
    p16(150, upload);
    p16(152, dnload);
    p32(228, dlbyte);
    p32(232, upbyte);
    p32(254, msgs);
    return b;
  }

  // A caller on COM1; nobody is at the local keyboard of these runs.
  void seat_caller(uint32_t msgs, const char* dropfile = "PCBOARD-REMOTE.SYS") {
    fs::copy_file(examples_ / dropfile, dir_ / "PCBOARD.SYS");
    write("USERS.SYS", users_sys(10, 4, 20, 150000, 1000000, 30, msgs));
    write("PWRD", ",0,0,0,0,0\r\n,10,60,1000,0,10\r\n,20,90,2000,0,10\r\n");
    write("QUOTIX.CNF", "10 5 10 3 100 0.5 800 500 20\r\n20 3 5 5 500 0.2 2000 1000 30\r\n");
  }

  fs::path program_, examples_, dir_;
};

TEST_F(Node, RunRewritesTheLevelLineAndLogsTheCaller) {
  seat_caller(10);
  // No key ever comes: the keyboard limit ends the wait on the virtual clock.
  Outcome o = run({"PCBOARD.SYS", "USERS.SYS", "PWRD"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(read("PWRD"), ",0,0,0,0,0\r\n,10,60,0,0,0\r\n,20,90,2000,0,10\r\n");
  EXPECT_EQ(read("QUOTIX.PWD"), ",0,0,0,0,0\r\n,10,60,1000,0,10\r\n,20,90,2000,0,10\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "UPGRADE.TXT"));

  // The worked example's caller, by the clock of the virtual PC.
  test_support::LogEntry first = test_support::worked_example_entry();
  first.date = "03/18/93";
  first.time = "14:0";
  std::string log = read("QUOTIX.LOG");
  EXPECT_TRUE(test_support::is_log_of(log, {first}));

  // A second run within limit appends a second entry and grants 600 KB.
  write("USERS.SYS", users_sys(10, 4, 20, 150000, 1000000, 30, 15));
  EXPECT_EQ(run({"PCBOARD.SYS", "USERS.SYS", "PWRD"}).code, 0);
  EXPECT_EQ(read("PWRD"), ",0,0,0,0,0\r\n,10,60,600,0,10\r\n,20,90,2000,0,10\r\n");
  test_support::LogEntry second = first;
  second.messages = 15;
  std::string twice = read("QUOTIX.LOG");
  EXPECT_EQ(twice.substr(0, log.size()), log);
  EXPECT_TRUE(test_support::is_log_of(twice, {first, second}));
}

TEST_F(Node, UnknownLevelLeavesItsLine) {
  seat_caller(10);
  write("USERS.SYS", users_sys(77, 0, 0, 0, 0, 1, 0));
  write("PWRD", ",77,60,1000,0,10\r\n");
  EXPECT_EQ(run({"PCBOARD.SYS", "USERS.SYS", "PWRD"}).code, 0);
  EXPECT_EQ(read("PWRD"), ",77,60,1000,0,10\r\n");
}

// The usage screen itself is checked on the booted PC's console (door_test).
TEST_F(Node, UsageErrorsNameTheFirstMissingArgument) {
  write("DROP", "x");
  write("USERS", "x");
  const struct {
    std::vector<std::string> args;
    int code;
  } rows[] = {
      {{}, 1},
      {{"DROP", "USERS"}, 1},
      {{"DROP", "USERS", "PWRD", "MORE"}, 1},
      {{"NONE1", "NONE2", "NONE3"}, 2},
      {{"DROP", "NONE2", "NONE3"}, 3},
      {{"DROP", "USERS", "NONE3"}, 4},
  };
  for (const auto& row : rows) {
    std::string args;
    for (const auto& a : row.args) args += a + " ";
    SCOPED_TRACE("quotix " + args);
    EXPECT_EQ(run(row.args).code, row.code);
    EXPECT_FALSE(fs::exists(dir_ / "QUOTIX.LOG"));  // a usage error leaves no log behind
    EXPECT_FALSE(fs::exists(dir_ / "QUOTIX.PWD"));
  }
}

// A working copy left by an earlier run never stands in for PWRD: the
// update reads PWRD itself, and the copy is made afresh from it.
TEST_F(Node, OutOfDateCopyNeverReplacesPwrd) {
  seat_caller(15);
  write("QUOTIX.PWD", ",10,60,1000,0,10\r\n");
  const std::string pwrd = read("PWRD");
  EXPECT_EQ(run({"PCBOARD.SYS", "USERS.SYS", "PWRD"}).code, 0);
  EXPECT_EQ(read("PWRD"), ",0,0,0,0,0\r\n,10,60,600,0,10\r\n,20,90,2000,0,10\r\n");
  EXPECT_EQ(read("QUOTIX.PWD"), pwrd);
}

}  // namespace
