// Output to both screens: the colour table, cursor and erase sequences, and
// where each operation sends its bytes.
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

using Output = TerminalTest;

struct ColourCase {
  int16_t number;
  int16_t graphics;
  const char* to_caller;
  uint8_t attr;
};

TEST_F(Output, ColourNumbersBecomeSequencesAndTheLocalAttribute) {
  const ColourCase cases[] = {
      {14, 1, "\x1b[1;33m", 14},    {1, 1, "\x1b[34;40m", 1}, {0, 1, "\x1b[0m", 0},
      {16, 1, "\x1b[0;30;47m", 16}, {17, 1, "\x1b[0;37m", 7}, {-1, 1, "\x1b[0;37m", 7},
      {14, 2, "\x1b[0;37m", 7},     {12, 0, "", 7},
  };
  for (const ColourCase& c : cases) {
    wk_graphics = c.graphics;
    wk_text_attr = 0x4F;
    wk_color(c.number);
    EXPECT_EQ(sent(), c.to_caller) << "colour " << c.number << " graphics " << c.graphics;
    EXPECT_EQ(wk_text_attr, c.attr) << "colour " << c.number << " graphics " << c.graphics;
  }
}

TEST_F(Output, WithoutGraphicsTheLocalConsoleStillGetsGreyEvenWithTheDisplayOff) {
  wk_graphics = 0;
  wk_display = 0;
  wk_color(14);
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(dos_output(), "\x1b[0;37m");
}

TEST_F(Output, CursorPositionIsSentOnlyInsideTheScreen) {
  struct {
    int16_t row, col;
    const char* bytes;
  } cases[] = {
      {0, 5, ""},          {26, 1, ""},        {1, 81, ""}, {1, 0, ""}, {25, 80, "\x1b[25;80H"},
      {3, 7, "\x1b[3;7H"}, {1, 1, "\x1b[1;1H"}};
  for (auto& c : cases) {
    wk_pos_cursor(c.row, c.col);
    EXPECT_EQ(sent(), c.bytes) << c.row << "," << c.col;
  }
}

TEST_F(Output, WithoutAnsiOnlyTheClearScreenReachesTheCallerAsAFormFeed) {
  wk_set_ANSI(0);
  wk_pos_cursor(3, 7);
  wk_clear_row(4);
  wk_clear_eol();
  EXPECT_EQ(sent(), "");
  wk_s_puts("top line");
  wk_clr_screen();
  EXPECT_EQ(sent(), "top line\x0c");
  // The local screen is cleared by the console driver all the same.
  EXPECT_NE(dos_output().find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(row(1), "");
}

TEST_F(Output, ClearRowAndEraseWithAnsi) {
  wk_clear_row(4);
  EXPECT_EQ(sent(), "\x1b[4;1H\x1b[K");
  wk_clr_screen();
  EXPECT_EQ(sent(), "\x1b[2J");
}

TEST_F(Output, ClearScreenDoesNothingWhileTheCallerIsPutOff) {
  wk_s_puts("still here");
  sent();
  dos_output().clear();
  wk_DUMP_USER = 1;
  wk_clr_screen();
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(dos_output(), "");
  EXPECT_EQ(row(1), "still here");
}

TEST_F(Output, BackSpaceRepeatsOnlyForPositiveCounts) {
  wk_back_space(0);
  wk_back_space(-3);
  EXPECT_EQ(sent(), "");
  wk_back_space(2);
  EXPECT_EQ(sent(), "\b \b\b \b");
}

TEST_F(Output, TextGoesToTheLocalScreenOnlyWhileTheDisplayIsOn) {
  wk_s_puts("both");
  EXPECT_EQ(sent(), "both");
  EXPECT_EQ(row(1), "both");
  wk_set_r_c(2, 1);
  wk_display = 0;
  wk_s_puts("caller only");
  wk_s_putsn("local only");
  wk_s_putc('c');
  EXPECT_EQ(sent(), "caller onlyc");
  EXPECT_EQ(row(2), "");
  wk_display = 1;
  wk_s_putsn("local");
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(row(2), "local");
}

TEST_F(Output, PlainTextShowsEscapeAsAGlyphWhileStandardTextIsRendered) {
  wk_s_puts("\x1b[1;31mA");
  EXPECT_EQ(at(1, 1).ch, 0x1B);  // the BIOS writer does not interpret it
  wk_set_r_c(2, 1);
  wk_s_putstd("\x1b[1;31mB");
  EXPECT_EQ(row(2), "B");
  EXPECT_EQ(at(2, 1).attr, 0x0C);
}

TEST_F(Output, TextListEndsAtTheNullPointer) {
  wk_s_putv("a", "b", nullptr);
  EXPECT_EQ(sent(), "ab");
  wk_s_putv(nullptr);
  EXPECT_EQ(sent(), "");
}

TEST_F(Output, OnlyNewlineCountsLines) {
  wk_linenum = 0xFFFF;
  wk_newline();
  EXPECT_EQ(wk_linenum, 0);  // wraps
  wk_s_puts("\r\n");
  EXPECT_EQ(wk_linenum, 0);
  wk_newline();
  EXPECT_EQ(wk_linenum, 1);
  EXPECT_EQ(sent(), "\r\n\r\n\r\n");
}

TEST_F(Output, NothingGoesToTheCallerAfterCarrierLoss) {
  wk_carrier_lost = 1;
  wk_s_puts("gone");
  wk_transmit_data("gone");
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(row(1), "gone");
}

}  // namespace
}  // namespace terminal_test
