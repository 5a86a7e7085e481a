// The console in a real terminal: tmux runs prog_screen; what the sysop
// would see is read back with capture-pane, keys are typed with send-keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/shell_output.h"
namespace {

std::string run(const std::string& command) { return test_support::shell_output(command); }

class Tmux {
 public:
  Tmux(const std::string& program_args, int cols = 80, int rows = 25)
      : socket_("pc-console-" + std::to_string(getpid())) {
    const char* bin = std::getenv("QUOTIX_BINARY_DIR");
    std::string prog = std::string(bin ? bin : ".") + "/prog_screen";
    // The shell prints the exit status and waits, so the pane stays.
    std::string shell = "env -u PC_CLOCK -u PC_CONSOLE TERM=xterm-256color " + prog + " " +
                        program_args + "; echo EXIT=$?; sleep 60";
    run(tmux() + " new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
        " '" + shell + "'");
  }
  ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }

  std::string capture(bool with_colours = false) {
    return run(tmux() + " capture-pane -t t -p" + (with_colours ? " -e" : ""));
  }
  void keys(const std::string& names) { run(tmux() + " send-keys -t t " + names); }

  // Waits (a bounded while) for the pane to show `text`.
  bool wait_for(const std::string& text, bool with_colours = false) {
    for (int i = 0; i < 500; ++i) {
      if (capture(with_colours).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::string tmux() const { return "tmux -L " + socket_; }
  std::string socket_;
};

bool have_tmux() { return run("command -v tmux").size() > 0; }

TEST(ConsoleInTmux, UsageTextStaysReadableAfterExit) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t("usage");
  ASSERT_TRUE(t.wait_for("EXIT=1"));
  std::string screen = t.capture();
  EXPECT_NE(screen.find("Usage: prog_screen usage|keys|bell\n  keys   show key words until ESC\n"
                        "EXIT=1\n"),
            std::string::npos)
      << screen;
}

TEST(ConsoleInTmux, BoxGlyphsInColourAndKeyWords) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux t("keys");
  ASSERT_TRUE(t.wait_for("ready"));
  std::string first = t.capture(true);
  first = first.substr(0, first.find('\n'));
  // C9 CD BB written through the ANSI driver in bright yellow on blue.
  size_t box = first.find("╔═╗");
  ASSERT_NE(box, std::string::npos) << first;
  std::string before = first.substr(0, box);
  EXPECT_NE(before.find("93"), std::string::npos) << before;
  EXPECT_NE(before.find("44"), std::string::npos) << before;

  struct Case {
    const char* key;
    const char* shown;
  } cases[] = {{"F9", "key 4300"},  {"F1", "key 3B00"}, {"M-h", "key 2300"},
               {"M-x", "key 2D00"}, {"Up", "key 4800"}, {"a", "key 1E61"}};
  for (const Case& c : cases) {
    t.keys(c.key);
    EXPECT_TRUE(t.wait_for(c.shown)) << c.key << "\n" << t.capture();
  }
  t.keys("Escape");
  ASSERT_TRUE(t.wait_for("EXIT=0"));
  // Leaving the full screen gives the shell its screen back.
  EXPECT_EQ(t.capture().find("ready"), std::string::npos);
}

}  // namespace
