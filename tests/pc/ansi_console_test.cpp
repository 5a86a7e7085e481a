// The ANSI console driver: what escape sequences do to the text screen,
// and that it draws only through INT 10h.
#include <cstring>
#include <vector>

#include "pc/drivers/ansi_console.h"
#include "tests/pc/dos_fixture.h"

namespace {

using dos_test::DosTest;

class AnsiTest : public DosTest {
 protected:
  // Display output of raw bytes, as a program writes them to handle 1.
  static void show(const std::string& bytes) {
    ASSERT_EQ(pc::dos_write(1, bytes.data(), uint16_t(bytes.size())), long(bytes.size()));
  }
};

TEST_F(AnsiTest, ClearScreenUsesTheCurrentColoursAndHomesTheCursor) {
  show("junk\r\nmore");
  show("\x1b[44m\x1b[2J");
  EXPECT_EQ(row(), 0);
  EXPECT_EQ(col(), 0);
  for (int r : {0, 12, 24}) {
    EXPECT_EQ(row_text(r), "");
    EXPECT_EQ(attr_at(r, 79), 0x17);
  }
  show("\x1b[0m\x1b[10;20HMid");
  EXPECT_EQ(row_text(9), std::string(19, ' ') + "Mid");
  EXPECT_EQ(attr_at(9, 19), 0x07);
  // The last cell of the screen wraps, and the wrap scrolls.
  show("\x1b[25;80fZ");
  EXPECT_EQ(char(char_at(23, 79)), 'Z');
  EXPECT_EQ(row_text(24), "");
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(col(), 0);
}

TEST_F(AnsiTest, GraphicRenditionGivesTheAttributeAnsiSysGives) {
  struct Case {
    const char* sgr;
    uint8_t attr;
  } cases[] = {
      {"", 0x07},
      {"\x1b[1m", 0x0F},
      {"\x1b[5m", 0x87},
      {"\x1b[7m", 0x70},
      {"\x1b[1;7m", 0x78},
      {"\x1b[8m", 0x00},
      {"\x1b[5;8;41m", 0xC4},
      {"\x1b[31m", 0x04},
      {"\x1b[34m", 0x01},
      {"\x1b[1;33;44m", 0x1E},
      {"\x1b[36;45m", 0x53},
      {"\x1b[1;31m\x1b[m", 0x07},
      {"\x1b[1;31m\x1b[0;32m", 0x02},
      {"\x1b[4m", 0x07},
      {"\x1b[32;7m", 0x20},
      {"\x1b[1;32m\x1b[40m", 0x0A},
  };
  for (const Case& c : cases) {
    show(std::string("\x1b[0m\x1b[H") + c.sgr + "X");
    EXPECT_EQ(attr_at(0, 0), c.attr) << "after " << (c.sgr + (*c.sgr ? 1 : 0));
    EXPECT_EQ(char(char_at(0, 0)), 'X');
  }
}

TEST_F(AnsiTest, BoxDrawingBytesLandInTextMemoryInTheirColours) {
  show("\x1b[1;36;44m\xC9\xCD\xBB");
  const uint8_t want[] = {0xC9, 0xCD, 0xBB};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(char_at(0, c), want[c]);
    EXPECT_EQ(attr_at(0, c), 0x1B);
  }
  EXPECT_EQ(col(), 3);
}

TEST_F(AnsiTest, CursorMovesStopAtTheEdges) {
  show("\x1b[5;5H\x1b[2A");
  EXPECT_EQ(row(), 2);
  show("\x1b[A\x1b[99A");
  EXPECT_EQ(row(), 0);
  show("\x1b[200C");
  EXPECT_EQ(col(), 79);
  show("\x1b[3D");
  EXPECT_EQ(col(), 76);
  show("\x1b[D\x1b[0D");
  EXPECT_EQ(col(), 74);
  show("\x1b[100D\x1b[99B");
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(col(), 0);
  show("\x1b[0;0H");
  EXPECT_EQ(row(), 0);
  EXPECT_EQ(col(), 0);
}

TEST_F(AnsiTest, EraseLineClearsToTheEndAndLeavesTheCursor) {
  show(std::string(80, '#'));
  show("\x1b[1;11H\x1b[41m\x1b[K");
  EXPECT_EQ(row_text(0), std::string(10, '#'));
  EXPECT_EQ(attr_at(0, 10), 0x47);
  EXPECT_EQ(attr_at(0, 79), 0x47);
  EXPECT_EQ(attr_at(0, 9), 0x07);
  EXPECT_EQ(col(), 10);
}

TEST_F(AnsiTest, SaveAndRestoreCursor) {
  show("\x1b[7;33H\x1b[s\x1b[HAB\x1b[uC");
  EXPECT_EQ(row_text(0), "AB");
  EXPECT_EQ(char(char_at(6, 32)), 'C');
}

TEST_F(AnsiTest, UnknownSequencesAreDroppedWhole) {
  show("a\x1b[6nb\x1b[=7hc\x1b[?25ld\x1b[1;2;3ze\x1bXf\x1b[12;12;12;12;12;12;12;12;12;12;12;12;12;12;12;12;12;12mg");
  EXPECT_EQ(row_text(0), "abcdeXfg");
  // A control byte breaks a sequence and still does its job.
  show("\r\n\x1b[3\rZ");
  EXPECT_EQ(row_text(1), "Z");
}

TEST_F(AnsiTest, TabsAdvanceToTheNextEighthColumn) {
  show("ab\tc\t\td");
  EXPECT_EQ(row_text(0), "ab      c               d");
}

TEST_F(AnsiTest, TextWrapsAfterColumnEightyAndScrollsAtTheBottom) {
  show("\x1b[25;1Htop?");
  show("\x1b[H" + std::string("first"));
  show("\x1b[24;1H" + std::string(85, 'w'));
  EXPECT_EQ(row_text(23), std::string(80, 'w'));
  EXPECT_EQ(row_text(24), "wwwww");
  show("\r\nlast");
  EXPECT_EQ(row_text(0), "");  // "first" scrolled off
  EXPECT_EQ(row_text(22), std::string(80, 'w'));
  EXPECT_EQ(row_text(23), "wwwww");
  EXPECT_EQ(row_text(24), "last");
}

std::vector<uint8_t> g_calls;
pc::Handler g_old10;
void spy10(pc::Regs& r, pc::SRegs& s) {
  g_calls.push_back(r.h.ah);
  g_old10(r, s);
}

// A filter on INT 10h sees every cursor move, cell write and scroll the
// driver makes, and the screen is still drawn by the handler it chains to.
TEST_F(AnsiTest, AFilterOnInt10SeesTheDriversCallsAndChains) {
  g_calls.clear();
  g_old10 = pc::get_vector(0x10);
  pc::set_vector(0x10, spy10);
  show("\x1b[2J\x1b[3;4HQ\x1b[K\x1b[25;1H\n");
  pc::set_vector(0x10, g_old10);
  // The cursor is read from the BIOS data area, so no 03h: every move,
  // write and scroll still goes through the vector.
  std::vector<uint8_t> want = {0x06, 0x02,   // ESC[2J: clear, home
                               0x02,         // ESC[3;4H
                               0x09, 0x02,   // Q and the cursor after it
                               0x09,         // ESC[K
                               0x02,         // ESC[25;1H
                               0x0E, 0x06};  // LF on the last row scrolls through 06h
  EXPECT_EQ(g_calls, want);
  EXPECT_EQ(row_text(1), "   Q");  // drawn, then moved up one by the scroll
}

TEST_F(AnsiTest, DisplayOutputFunctionsReachTheDriver) {
  pc::Regs r{};
  r.h.ah = 0x02;
  r.h.dl = 'K';
  pc::int86(0x21, &r, &r);
  std::memcpy(pc::far_ptr(pc::TRANSFER_SEG, 0), "\x1b[1mbold$ignored", 16);
  pc::SRegs s{};
  s.ds = pc::TRANSFER_SEG;
  r.h.ah = 0x09;
  r.x.dx = 0;
  pc::int86x(0x21, &r, &r, &s);
  EXPECT_EQ(row_text(0), "Kbold");
  EXPECT_EQ(attr_at(0, 0), 0x07);
  EXPECT_EQ(attr_at(0, 1), 0x0F);
}

}  // namespace
