// The door in a real terminal: tmux runs it as the sysop's screen, keys
// are typed with send-keys and the screen is read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/shell_output.h"
namespace {

namespace fs = std::filesystem;

using test_support::shell_output;

std::string run(const std::string& command) { return shell_output(command); }

std::string shell_quote(const std::string& s) { return "'" + s + "'"; }

class TerminalInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    const char* src = std::getenv("QUOTIX_SOURCE_DIR");
    const char* bin = std::getenv("QUOTIX_BINARY_DIR");
    ASSERT_TRUE(src && bin);
    program_ = fs::path(bin) / "prog_terminal_door";
    ASSERT_TRUE(fs::exists(program_));
    dir_ = fs::temp_directory_path() / ("terminal_tmux_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::copy_file(fs::path(src) / "examples/node1/PCBOARD.SYS", dir_ / "PCBOARD.SYS",
                  fs::copy_options::overwrite_existing);
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\nset -g remain-on-exit on\n";
    socket_ = "terminal_tmux_" + std::to_string(::getpid());
  }
  void TearDown() override {
    if (!socket_.empty()) run(tmux("kill-server") + " 2>/dev/null");
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string tmux(const std::string& args) const {
    return "tmux -L " + socket_ + " -f " + shell_quote((dir_ / "tmux.conf").string()) + " " + args;
  }
  void start() {
    std::string door = "cd " + shell_quote(dir_.string()) + " && exec " +
                       shell_quote(program_.string()) + " PCBOARD.SYS";
    run(tmux("new-session -d -x 80 -y 25 " + shell_quote(door)));
  }
  void keys(const std::string& names) { run(tmux("send-keys " + names)); }
  std::vector<std::string> screen() {
    std::vector<std::string> rows;
    std::istringstream in(run(tmux("capture-pane -p")));
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    rows.resize(25);
    return rows;
  }
  // Polls the screen until the condition holds; false after 10 seconds.
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& ok) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      last_ = screen();
      if (ok(last_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string dump() const {
    std::string s;
    for (const auto& r : last_) s += "|" + r + "\n";
    return s;
  }
  static bool has(const std::string& row, const std::string& text) {
    return row.find(text) != std::string::npos;
  }
  static std::string cols(const std::string& row, int first, int last) {
    std::string padded = row + std::string(80, ' ');
    return padded.substr(size_t(first - 1), size_t(last - first + 1));
  }

  fs::path program_, dir_;
  std::string socket_;
  std::vector<std::string> last_;
};

TEST_F(TerminalInTmux, F3AndF9ActAndTheStatusBarReadsRight) {
  start();
  ASSERT_TRUE(wait_for([](auto& s) { return has(s[23], "JOHN SMITH") && has(s[2], "Command:"); }))
      << dump();
  // The user line of the example node: local, node 1, no level shown.
  EXPECT_EQ(cols(last_[23], 1, 21), "1 (Local) JOHN SMITH ");
  EXPECT_EQ(cols(last_[23], 74, 80), " 14:00 ");
  EXPECT_EQ(cols(last_[24], 9, 18), std::string(10, ' '));
  EXPECT_EQ(cols(last_[24], 46, 55), "ALT-H=Help");
  EXPECT_EQ(cols(last_[24], 67, 79), "TERMINAL DOOR");

  keys("F3");
  ASSERT_TRUE(wait_for([](auto& s) { return cols(s[24], 19, 21) == "(P)"; })) << dump();

  keys("F9");  // local screen off: everything goes blank
  ASSERT_TRUE(wait_for([](auto& s) {
    for (auto& r : s)
      if (r.find_first_not_of(' ') != std::string::npos) return false;
    return true;
  })) << dump();

  keys("F9");  // and on again, with the bar redrawn
  ASSERT_TRUE(wait_for([](auto& s) {
    return s[0].rfind("<Screen Display On>", 0) == 0 && cols(s[24], 19, 21) == "(P)" &&
           has(s[23], "JOHN SMITH");
  })) << dump();

  keys("q u i t Enter");
  ASSERT_TRUE(wait_for(
      [this](auto&) { return run(tmux("display-message -p '#{pane_dead}'")).rfind("1", 0) == 0; }));
  // Closing the door wrote the sysop's toggles back into PCBOARD.SYS.
  std::ifstream in(dir_ / "PCBOARD.SYS", std::ios::binary);
  char head[4];
  in.read(head, 4);
  EXPECT_EQ(std::string(head, 4), "-1-1");
}

}  // namespace
