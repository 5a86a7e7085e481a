// The local screen: the kit's BIOS writer and the filters on INT 10h and
// INT 21h that keep the status rows out of every scroll and clear.
#include "terminal_fixture.h"
#include "tests/support/video_call.h"

namespace terminal_test {
namespace {

using Screen = TerminalTest;
using test_support::video;

// Marks rows 1, 2 and 23 so that a scroll shows.
void mark_rows() {
  for (int r : {1, 2, 23}) {
    wk_set_r_c(int16_t(r), 1);
    wk_local_puts(("row " + std::to_string(r)).c_str());
  }
  wk_set_r_c(23, 10);
}

TEST_F(Screen, ALineFeedOnRow23ScrollsOnlyRows1To23WhoeverWritesIt) {
  struct Writer {
    const char* name;
    void (*write_lf)();
  } writers[] = {
      {"kit BIOS writer", [] { wk_local_putc('\n'); }},
      {"kit DOS writer", [] { wk_local_putstd("\n"); }},
      {"DOS write to handle 1", [] { EXPECT_EQ(pc::dos_write(1, "\n", 1), 1); }},
      {"BIOS teletype", [] { video(0x0E, '\n', 0, 0, 0); }},
  };
  for (const Writer& w : writers) {
    wk_clear_screen();
    wk_status_refresh();
    std::string bar24 = row(24), bar25 = row(25);
    ASSERT_NE(bar24, "");
    mark_rows();
    w.write_lf();
    EXPECT_EQ(row(1), "row 2") << w.name;
    EXPECT_EQ(row(22), "row 23") << w.name;
    EXPECT_EQ(row(23), "") << w.name;
    EXPECT_EQ(row(24), bar24) << w.name;
    EXPECT_EQ(row(25), bar25) << w.name;
    EXPECT_EQ(pc::testing::cursor_row(), 22) << w.name;
  }
}

TEST_F(Screen, AClearThroughTheConsoleDriverLeavesTheStatusRows) {
  std::string bar24 = row(24), bar25 = row(25);
  mark_rows();
  wk_local_putstd("\x1b[2J");
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(23), "");
  EXPECT_EQ(row(24), bar24);
  EXPECT_EQ(row(25), bar25);
  // A full-screen scroll asked of the BIOS directly is cut the same way.
  mark_rows();
  video(0x06, 0, 0x0700, 0, 0x184F);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(24), bar24);
}

TEST_F(Screen, CursorMovesBelowTheWindowScrollOnceAndLandOnRow23) {
  std::string bar25 = row(25);
  mark_rows();
  video(0x02, 0, 0, 0, 0x1800);  // row 25
  EXPECT_EQ(pc::testing::cursor_row(), 22);
  EXPECT_EQ(row(1), "row 2");
  video(0x02, 0, 0, 0, 0x1805);  // row 25 again: no second scroll
  EXPECT_EQ(row(1), "row 2");
  EXPECT_EQ(pc::testing::cursor_col(), 5);
  video(0x02, 0, 0, 0, 0x1700);  // row 24 scrolls once more
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(21), "row 23");
  EXPECT_EQ(pc::testing::cursor_row(), 22);
  EXPECT_EQ(row(25), bar25);
}

TEST_F(Screen, AnAnsiMoveToRow25LandsOnRow23) {
  std::string bar25 = row(25);
  mark_rows();
  wk_local_putstd("\x1b[25;1Hbottom");
  EXPECT_EQ(row(23), "bottom");
  EXPECT_EQ(row(22), "row 23");
  EXPECT_EQ(row(25), bar25);
}

TEST_F(Screen, LongTextWrapsAfterColumn80) {
  std::string text;
  for (int i = 0; i < 85; ++i) text += char('A' + i % 26);
  wk_set_r_c(1, 1);
  wk_local_puts(text.c_str());
  EXPECT_EQ(row(1), text.substr(0, 80));
  EXPECT_EQ(row(2), text.substr(80));
  EXPECT_EQ(pc::testing::cursor_row(), 1);
  EXPECT_EQ(pc::testing::cursor_col(), 5);
}

// Text running past column 80 of row 23 wraps into a scroll of the window,
// whether the kit, the console driver or the BIOS teletype writes it.
TEST_F(Screen, TextWrappingOnRow23StaysOutOfTheStatusRows) {
  struct Writer {
    const char* name;
    void (*write)(const std::string&);
  } writers[] = {
      {"kit BIOS writer", [](const std::string& t) { wk_local_puts(t.c_str()); }},
      {"console driver", [](const std::string& t) { wk_local_putstd(t.c_str()); }},
      {"BIOS teletype",
       [](const std::string& t) {
         for (char c : t) video(0x0E, uint8_t(c), 0, 0, 0);
       }},
  };
  std::string text;
  for (int i = 0; i < 85; ++i) text += char('a' + i % 26);
  for (const Writer& w : writers) {
    wk_clear_screen();
    wk_status_refresh();
    std::string bar24 = row(24), bar25 = row(25);
    wk_set_r_c(23, 1);
    w.write(text);
    EXPECT_EQ(row(22), text.substr(0, 80)) << w.name;
    EXPECT_EQ(row(23), text.substr(80)) << w.name;
    EXPECT_EQ(row(24), bar24) << w.name;
    EXPECT_EQ(row(25), bar25) << w.name;
    EXPECT_EQ(pc::testing::cursor_row(), 22) << w.name;
  }
}

TEST_F(Screen, CellsTakeTheKitAttributeAndBiosWritesSetIt) {
  wk_set_attr(0x1E);
  wk_local_puts("a");
  EXPECT_EQ(at(1, 1).attr, 0x1E);
  wk_set_r_c(1, 2);
  video(0x09, 'b', 0x004C, 1, 0);  // someone else's cell write
  EXPECT_EQ(wk_get_attr(), 0x4C);
}

TEST_F(Screen, ClearScreenBlanksAll25RowsAndTheNextKeyPollRedrawsTheBar) {
  mark_rows();
  wk_clear_screen();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), "") << "row " << r;
  EXPECT_EQ(at(25, 80).attr, 0x07);
  EXPECT_EQ(wk_status_due, 1);
  wk_inkey();
  EXPECT_NE(row(24).find("JOHN SMITH"), std::string::npos);
  EXPECT_EQ(wk_status_due, 0);
  EXPECT_EQ(wk_window_bottom, 22);
}

TEST_F(Screen, StandardErrorReachesTheConsoleWithAllBytesReported) {
  wk_set_r_c(5, 1);
  EXPECT_EQ(pc::dos_write(2, "err!", 4), 4);
  EXPECT_EQ(row(5), "err!");
  EXPECT_EQ(dos_output(), "err!");
}

TEST_F(Screen, SavedCursorComesBackWithItsAttribute) {
  wk_set_r_c(7, 12);
  wk_set_attr(0x0E);
  wk_cursor_rec saved;
  wk_save_cursor(&saved);
  EXPECT_EQ(saved.row, 7);
  EXPECT_EQ(saved.col, 12);
  wk_set_r_c(1, 1);
  wk_set_attr(0x07);
  wk_restore_cursor(&saved);
  EXPECT_EQ(pc::testing::cursor_row(), 6);
  EXPECT_EQ(pc::testing::cursor_col(), 11);
  EXPECT_EQ(wk_get_attr(), 0x0E);
}

class ScreenWithoutStatus : public TerminalTest {
 protected:
  void SetUp() override { open_door(DoorSetup{.remote = false, .status = false}); }
};

TEST_F(ScreenWithoutStatus, OutputOnRow25ScrollsTheWholeScreen) {
  wk_set_r_c(1, 1);
  wk_local_puts("first");
  wk_set_r_c(25, 1);
  wk_local_puts("last");
  wk_local_putc('\r');
  wk_local_putc('\n');
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(24), "last");
  EXPECT_EQ(row(25), "");
}

}  // namespace
}  // namespace terminal_test
