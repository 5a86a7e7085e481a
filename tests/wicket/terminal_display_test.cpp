// File display: paging with the More prompt, nonstop, chunking and Ctrl-K.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "terminal_fixture.h"
#include "tests/support/machine_step.h"

namespace terminal_test {
namespace {

const char kMore[] = "More: ";

class Display : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("terminal_display_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    TerminalTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  std::string file(const std::string& bytes) {
    std::filesystem::path p = dir_ / "SCREEN.TXT";
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  static std::string numbered_lines(int first, int last) {
    std::string s;
    for (int i = first; i <= last; ++i) s += std::to_string(i) + "\r\n";
    return s;
  }
  static size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }
  void expect_clean_end() {
    EXPECT_EQ(wk_cmdline[0], 0);
    EXPECT_EQ(wk_abort_flag, 0);
    EXPECT_EQ(wk_ctrlk_check, 0);
  }

  std::filesystem::path dir_;
  static inline int counter_ = 0;
};

TEST_F(Display, AnEmptyFileSendsOnlyTheNewline) {
  EXPECT_EQ(wk_display_file(file("").c_str()), 0);
  EXPECT_EQ(sent(), "\r\n");
  expect_clean_end();
}

// Lines "1" to "60" fit one chunk per page, so the display polls a key
// (and drops it) once after each page before the More prompt reads its line.
TEST_F(Display, SixtyLinesStopAfterLines23And46) {
  std::string path = file(numbered_lines(1, 60));
  caller_types("x\rxn\r");  // continue at the first More, stop at the second
  EXPECT_EQ(wk_display_file(path.c_str()), 0);
  std::string got = sent();
  EXPECT_EQ(count(got, kMore), 2u);
  EXPECT_NE(got.find("\r\n23\r\n\x1b[1;33mMore: "), std::string::npos);
  EXPECT_NE(got.find("\r\n46\r\n\x1b[1;33mMore: "), std::string::npos);
  EXPECT_LT(got.find("24\r\n"), got.find("46\r\n"));
  EXPECT_EQ(got.find("47\r\n"), std::string::npos);
  expect_clean_end();
}

TEST_F(Display, NonstopAtTheMorePromptShowsTheRest) {
  caller_types("xns\r");
  wk_display_file(file(numbered_lines(1, 60)).c_str());
  std::string got = sent();
  EXPECT_EQ(count(got, kMore), 1u);
  EXPECT_NE(got.find("\r\n60\r\n"), std::string::npos);
}

TEST_F(Display, NonstopStackedBeforehandNeverStops) {
  caller_types("ns\r");
  wk_get_cmdline();
  wk_display_file(file(numbered_lines(1, 60)).c_str());
  std::string got = sent();
  EXPECT_EQ(count(got, kMore), 0u);
  EXPECT_NE(got.find("\r\n60\r\n"), std::string::npos);
  expect_clean_end();
}

TEST_F(Display, ALongLineCountsOnceForEveryEightyTwoColumns) {
  // 200 characters make two lines and their line end a third.
  wk_page_length = 5;
  std::string path = file(std::string(200, 'x') + "\r\n" + numbered_lines(1, 9));
  caller_types("xn\r");
  wk_display_file(path.c_str());
  std::string got = sent();
  EXPECT_NE(got.find("\r\n2\r\n\x1b[1;33mMore"), std::string::npos);
  EXPECT_EQ(got.find("\r\n3\r\n"), std::string::npos);
}

TEST_F(Display, TabsBecomeSpacesAndNothingAfterCtrlZIsSent) {
  wk_display_file(file("a\tb\r\nend\x1a"
                       "after")
                      .c_str());
  EXPECT_EQ(sent(), "\r\na b\r\nend");
}

std::string digits(int tens) {
  std::string text;
  for (int i = 0; i < tens; ++i) text += "0123456789";
  return text;
}

TEST_F(Display, ALocalCtrlKStopsAfterTheFirstChunk) {
  wk_page_length = 0;
  pc::testing::type("\x0b");
  EXPECT_EQ(wk_display_file(file(digits(400)).c_str()), 0);
  EXPECT_EQ(sent(), "\r\n" + digits(400).substr(0, 254));
  expect_clean_end();
}

class PacedDisplay : public Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    open_door(DoorSetup{.com1 = "script,baud=9600"});
  }
};

// The caller's Ctrl-K arrives while the first blocks still wait for the
// line: what is queued is thrown away and the display ends.
TEST_F(PacedDisplay, TheCallersCtrlKStopsTheDisplayEarly) {
  wk_page_length = 0;
  caller()->send("abcdefgh\x0b");
  EXPECT_EQ(wk_display_file(file(digits(800)).c_str()), 0);
  EXPECT_LT(sent().size(), 2048u);  // of 8002
  expect_clean_end();
}

// The caller's Ctrl-K at the first More prompt, while the page and the
// prompt are still on their way (the prompt is thrown away with the rest)
// or once the prompt is on his screen: either way the display ends at once
// rather than waiting for an answer.
TEST_F(PacedDisplay, CtrlKAtTheMorePromptEndsTheDisplay) {
  const struct {
    const char* when;
    pc::Nanos at;
    bool prompt_shown;
  } cases[] = {{"prompt still queued", pc::kSecond / 20, false},
               {"prompt shown", pc::kSecond, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    sent();
    test_support::At ctrl_k(pc::testing::now() + c.at, [this] { caller()->send("\x0b"); });
    pc::machine().add_device(&ctrl_k);
    pc::Nanos start = pc::testing::now();
    EXPECT_EQ(wk_display_file(file(numbered_lines(1, 60)).c_str()), 0);
    pc::machine().remove_device(&ctrl_k);
    EXPECT_LT(pc::testing::now() - start, c.at + pc::kSecond / 10);
    EXPECT_EQ(wk_DUMP_USER, 0);  // not ended by the idle limit
    std::string got = sent();
    EXPECT_EQ(got.find(kMore) != std::string::npos, c.prompt_shown) << got;
    EXPECT_EQ(got.find("24\r\n"), std::string::npos) << got;
    expect_clean_end();
  }
}

TEST_F(Display, KeysTypedDuringTheDisplayAreDroppedOnePerChunk) {
  std::string text(3 * 254, 'k');
  wk_page_length = 0;
  caller_types("abcd");
  wk_display_file(file(text).c_str());
  EXPECT_EQ(sent(), "\r\n" + text);
  EXPECT_EQ(wk_inkey(), 'd');  // three chunks took three keys
}

TEST_F(Display, AMissingFileShowsTheErrorWithABell) {
  EXPECT_EQ(wk_display_file((dir_ / "NOSUCH.TXT").string().c_str()), 1);
  EXPECT_EQ(sent(), "\r\nERROR: Unable to open file!\a\r\n");
  expect_clean_end();
}

TEST_F(Display, TheLocalAttributeComesBack) {
  wk_set_attr(0x0E);
  wk_display_file(file("\x1b[1;31mred\r\n").c_str());
  EXPECT_EQ(wk_get_attr(), 0x0E);
  EXPECT_NE(row(2).find("red"), std::string::npos);
}

}  // namespace
}  // namespace terminal_test
