// Command stacking, prompts with defaults, the More prompt and the wait for
// Enter.
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

using Prompts = TerminalTest;

std::vector<std::string> all_words() {
  std::vector<std::string> words;
  while (wk_get_nextpar()) words.push_back(wk_par);
  return words;
}

TEST_F(Prompts, AStackedLineGivesItsWordsUpperCased) {
  caller_types("; a;;b  c;\r");
  wk_get_cmdline();
  EXPECT_EQ(all_words(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(wk_get_nextpar(), 0);  // and stays empty
  EXPECT_EQ(wk_cmdline[0], 0);
  caller_types(" a;;b  c;\r");
  wk_get_cmdline();
  EXPECT_EQ(all_words(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Prompts, EveryWordOfAFullLineIsDelivered) {
  std::string line = std::string(60, 'X') + " " + std::string(66, 'Y');  // 127 characters
  std::strcpy(wk_cmdline, line.c_str());
  wk_par_started = 0;
  EXPECT_EQ(all_words(), (std::vector<std::string>{std::string(60, 'X'), std::string(66, 'Y')}));
}

TEST_F(Prompts, AnEmptyLineHasNoWords) {
  caller_types("\r");
  wk_get_cmdline();
  EXPECT_EQ(wk_get_nextpar(), 0);
}

TEST_F(Prompts, ARawLineVanishesFromTheScreen) {
  caller_types("ab\r");
  wk_s_puts("> ");
  sent();
  wk_get_cmdline_raw(2);
  EXPECT_STREQ(wk_cmdline, "AB");
  EXPECT_EQ(sent(), "ab" + repeat("\b \b", 4));
  EXPECT_EQ(row(1), "");
}

TEST_F(Prompts, MoreAnswers) {
  const struct {
    const char* typed;
    uint16_t abort;  // a Ctrl-K seen while checking is on, as during a display
    int16_t answer;
  } cases[] = {
      {.typed = "\r", .abort = 0, .answer = WK_MORE_CONTINUE},
      {.typed = "y\r", .abort = 0, .answer = WK_MORE_CONTINUE},
      {.typed = "n\r", .abort = 0, .answer = WK_MORE_STOP},
      {.typed = "no\r", .abort = 0, .answer = WK_MORE_STOP},
      {.typed = "ns\r", .abort = 0, .answer = WK_MORE_NONSTOP},
      {.typed = "nsx\r", .abort = 0, .answer = WK_MORE_NONSTOP},
      {.typed = "x\r", .abort = 1, .answer = WK_MORE_STOP},
      {.typed = "\r", .abort = 1, .answer = WK_MORE_CONTINUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typed << " abort " << c.abort);
    caller_types(c.typed);
    wk_ctrlk_check = c.abort;
    wk_abort_flag = c.abort;
    EXPECT_EQ(wk_nomore(), c.answer);
    wk_CtrlK_OFF();
  }
}

TEST_F(Prompts, MorePromptAndAnswerAreErased) {
  caller_types("ns\r");
  wk_nomore();
  std::string expected = std::string("\x1b[1;33mMore: \x1b[1;32m") +
                         " (Enter) or (Y)es, (N)o, (NS)nonstop? " + "\x1b[0;37m" + "ns" +
                         repeat("\b \b", 44 + 2);
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(row(1), "");
}

// Each prompt in the question's and the hint's colours, then the colour
// that was current before it.
TEST_F(Prompts, PromptsShowTheirHintAndRestoreTheColour) {
  const struct {
    const char* name;
    int16_t color;
    void (*ask)();
    const char* sent;
  } cases[] = {
      {.name = "yes or no, default no",
       .color = 3,
       .ask = [] { wk_get_defyn("Go on? ", 0); },
       .sent = "\x1b[1;33mGo on? \x1b[1;32m(Enter=no) \x1b[0;36m"},
      {.name = "yes or no, default yes",
       .color = 3,
       .ask = [] { wk_get_defyn("Go on? ", 1); },
       .sent = "\x1b[1;33mGo on? \x1b[1;32m(Enter=yes) \x1b[0;36m"},
      {.name = "a hint, default none",
       .color = 7,
       .ask = [] { wk_get_defn("Name ", "[JOHN] "); },
       .sent = "\x1b[1;33mName \x1b[1;32m[JOHN] \x1b[0;37m(Enter=none)? "},
      {.name = "default none",
       .color = 7,
       .ask = [] { wk_get_defen("Name "); },
       .sent = "\x1b[1;33mName \x1b[1;32m(Enter=none)? \x1b[0;37m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wk_color(c.color);
    sent();
    caller_types("\r");
    c.ask();
    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(wk_text_attr, c.color);
  }
}

TEST_F(Prompts, AnAttributeAboveSixteenComesBackAsGrey) {
  wk_set_attr(0x1F);
  caller_types("\r");
  wk_get_def("? ", "");
  EXPECT_EQ(sent(), "\x1b[1;33m? \x1b[1;32m\x1b[0;37m");
  EXPECT_EQ(wk_text_attr, 7);
}

TEST_F(Prompts, ALocalCursorKeyThrowsAwayWhatWasTyped) {
  pc::testing::type("ab");
  pc::testing::press(pc::kKeyUp);
  pc::testing::type("c\r");
  wk_get_def("? ", "");
  EXPECT_STREQ(wk_cmdline, "C");
}

TEST_F(Prompts, ReplacedMessagesAreReadThroughTheTable) {
  const char* table[WK_GEN_MSG_COUNT];
  for (int i = 0; i < WK_GEN_MSG_COUNT; ++i) table[i] = wk_gen_msgs[i];
  table[WK_MSG_MORE] = "+";
  table[WK_MSG_MORE_CHOICES] = "?";
  const char** saved = wk_gen_msgs;
  wk_gen_msgs = table;
  caller_types("\r");
  wk_nomore();
  wk_gen_msgs = saved;
  EXPECT_EQ(sent(), "\x1b[1;33m+\x1b[1;32m?\x1b[0;37m" + repeat("\b \b", 2));
}

TEST_F(Prompts, ForceEnterIgnoresOtherKeysAndErasesItsPrompt) {
  caller_types("xy");
  pc::testing::type("z");
  caller_types("\r");
  wk_force_enter();
  EXPECT_EQ(sent(), " Press (Enter) to continue: " + repeat(" \x1b[2D", 29));
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(pc::testing::cursor_col(), 0);

  wk_set_ANSI(0);
  pc::testing::press(pc::kKeyEnter);
  wk_force_enter();
  EXPECT_EQ(sent(), " Press (Enter) to continue: " + repeat(" \b\b", 29));
}

TEST_F(Prompts, ForceEnterEndsWhenTheSysopSendsTheCallerBack) {
  pc::testing::press(WK_KEY_F8);
  wk_force_enter();
  EXPECT_EQ(wk_option, WK_OPTION_SYSOP_RETURN);
}

}  // namespace
}  // namespace terminal_test
