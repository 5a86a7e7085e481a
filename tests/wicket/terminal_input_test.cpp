// The merged key stream, the line editor and the single-key tests.
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

using Input = TerminalTest;

TEST_F(Input, ALocalFunctionKeyThatIsNoSysopKeyComesThroughAsItsKeyWord) {
  pc::testing::press(WK_KEY_F1);
  EXPECT_EQ(wk_inkey(), 0x3B00);
  EXPECT_EQ(wk_key_source, WK_KEY_SOURCE_LOCAL);
  EXPECT_EQ(wk_scan_code, 0x3B00);
  EXPECT_EQ(wk_ext_key, 1);
}

TEST_F(Input, ALocalFunctionKeyEndsTheLineLikeEnter) {
  pc::testing::type("ab");
  pc::testing::press(WK_KEY_F1);
  caller_types("cd\r");  // still waiting afterwards
  char line[10];
  wk_input(line, 9);
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(wk_key_source, WK_KEY_SOURCE_NONE);
  EXPECT_EQ(sent(), "ab");
}

TEST_F(Input, ASysopKeyIsTakenAndTheCallerIsPolledInTheSameCall) {
  pc::testing::press(WK_KEY_F9);
  EXPECT_EQ(wk_inkey(), 0);
  EXPECT_EQ(wk_key_source, WK_KEY_SOURCE_LOCAL);
  EXPECT_EQ(wk_display, 0);  // F9 acted
  EXPECT_EQ(wk_scan_code, 0);

  caller_types("z");
  pc::testing::press(WK_KEY_F9);
  EXPECT_EQ(wk_inkey(), 'z');
  EXPECT_EQ(wk_key_source, WK_KEY_SOURCE_CALLER);
  EXPECT_EQ(wk_display, 1);
}

// What the caller types, what the line holds, what the caller sees and
// what stays on the sysop's screen.
TEST_F(Input, TheLineEditorKeepsWhatWasTyped) {
  const struct {
    const char* name;
    const char* typed;
    uint16_t dots = 0;  // wk_DOTS
    int16_t max;
    const char *stored, *sent, *screen;  // screen: nullptr when not looked at
  } cases[] = {
      {.name = "stops at its maximum with a bell",
       .typed = "abcd\r",
       .max = 3,
       .stored = "abc",
       .sent = "abc\a",
       .screen = "abc"},
      {.name = "hidden input is stored as typed and echoed as dots",
       .typed = "pw\r",
       .dots = 0x2A,
       .max = 7,
       .stored = "pw",
       .sent = "**",
       .screen = "**"},
      {.name = "a back space erases only what was typed",
       .typed = "\bab\b\r",
       .max = 7,
       .stored = "a",
       .sent = "ab\b \b",
       .screen = "a"},
      {.name = "control codes are ignored, DEL and high characters kept",
       .typed = "a\t\x1b\x0b\x7f\xe9\r",
       .max = 7,
       .stored = "a\x7f\xe9",
       .sent = "a\x7f\xe9",
       .screen = nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wk_DOTS = c.dots;
    caller_types(c.typed);
    char line[8];
    std::memset(line, 'x', sizeof line);
    wk_input(line, c.max);
    EXPECT_STREQ(line, c.stored);
    EXPECT_EQ(sent(), c.sent);
    if (c.screen) {
      EXPECT_EQ(row(1), c.screen);
    }
    wk_clr_screen();
    sent();
  }
}

TEST_F(Input, TheLineEditorReturnsWhenTheCallerIsPutOff) {
  pc::testing::type("ab");
  pc::testing::press(WK_KEY_F8);
  char line[8];
  wk_input(line, 7);
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(wk_DUMP_USER, 1);
  EXPECT_EQ(wk_option, WK_OPTION_SYSOP_RETURN);
}

TEST_F(Input, WaitKeypressReturnsOneOnceTheCallerIsPutOff) {
  caller_types("q");
  EXPECT_EQ(wk_wait_keypress(), 'q');
  caller_types("r");
  pc::testing::press(WK_KEY_F8);  // read in the same poll as nothing else
  EXPECT_EQ(wk_wait_keypress(), 1);
}

TEST_F(Input, CheckKeypressUsesUpTheKeyEitherWay) {
  caller_types("x\r");
  EXPECT_EQ(wk_check_CR(), 0);
  EXPECT_EQ(wk_check_keypress(13), 1);
  EXPECT_EQ(wk_inkey(), 0);
}

TEST_F(Input, CtrlKFromTheCallerIsSeen) {
  wk_CtrlK_ON();
  caller_types("\x0b");
  EXPECT_EQ(wk_check_CTRL_K(), 1);
  wk_CtrlK_OFF();
  EXPECT_EQ(wk_abort_flag, 0);
  EXPECT_EQ(wk_ctrlk_check, 0);
}

TEST_F(Input, AnInkeyPollRedrawsADueStatusBar) {
  wk_status_mode = WK_STATUS_HELP;
  wk_status_draw();
  ASSERT_NE(row(24).find("N=Next"), std::string::npos);
  wk_status_due = 1;
  wk_inkey();
  EXPECT_NE(row(24).find("JOHN SMITH"), std::string::npos);
  EXPECT_EQ(wk_status_due, 0);
}

class InputWithoutFunctionKeys : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    wk_NO_FKEYS = 1;
  }
};

TEST_F(InputWithoutFunctionKeys, FunctionKeysComeThroughButAltHStillStepsTheBar) {
  for (uint16_t key : {WK_KEY_F5, WK_KEY_F8, WK_KEY_F9, WK_KEY_F10, uint16_t(0x3D00)}) {
    pc::testing::press(key);
    EXPECT_EQ(wk_keystat(), 2) << std::hex << key;
    EXPECT_EQ(wk_last_key, key);
  }
  EXPECT_EQ(wk_DUMP_USER, 0);
  EXPECT_EQ(wk_display, 1);
  pc::testing::press(WK_KEY_ALT_H);
  EXPECT_EQ(wk_keystat(), 0);
  EXPECT_EQ(wk_status_mode, WK_STATUS_HELP);
}

}  // namespace
}  // namespace terminal_test

namespace terminal_test {
namespace {

// A door waiting at a prompt sleeps in the platform between polls instead
// of spinning: two idle minutes until the caller's time runs out.
TEST_F(Input, WaitingForEnterSleepsUntilTheTimeRunsOut) {
  wk_min_left = 2;
  uint64_t sleeps_before = pc::testing::idle_sleeps();
  pc::Nanos start = pc::testing::now();
  wk_force_enter();
  EXPECT_EQ(wk_DUMP_USER, 1);
  EXPECT_EQ(wk_option, WK_OPTION_TIME_EXPIRED);
  EXPECT_GE(pc::testing::now() - start, 60 * pc::kSecond);
  // About one sleep per timer tick, not one per poll.
  EXPECT_GT(pc::testing::idle_sleeps() - sleeps_before, 1000u);
}

}  // namespace
}  // namespace terminal_test
