// The status bar on rows 24 and 25, read back from the screen cell by cell.
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

class Status : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    std::strcpy(progname, "QUOTIX v1.4");
    wk_status_refresh();
  }
  void expect_attr(int r, int first, int last, uint8_t attr) {
    for (int c = first; c <= last; ++c)
      EXPECT_EQ(at(r, c).attr, attr) << "row " << r << " column " << c;
  }
};

TEST_F(Status, UserLineOfNode12At19200WithErrorCorrection) {
  std::string top = "12 (19200E) JOHN SMITH";
  top += std::string(68 - top.size(), ' ') + "14:30 14:25 ";
  ASSERT_EQ(top.size(), 80u);
  EXPECT_EQ(cells(24, 1, 80), top);
  expect_attr(24, 1, 3, WK_ATTR_NODE);
  expect_attr(24, 4, 80, WK_ATTR_BAR);

  std::string bottom = "03/05/94  Sec=10          ";
  bottom += std::string(45 - bottom.size(), ' ') + "ALT-H=Help";
  bottom += std::string(68 - bottom.size(), ' ') + "QUOTIX v1.4";
  ASSERT_EQ(bottom.size(), 79u);
  EXPECT_EQ(cells(25, 1, 79), bottom);
  EXPECT_EQ(cells(25, 46, 55), "ALT-H=Help");
  expect_attr(25, 1, 80, WK_ATTR_BAR);
  // The cursor went back where the door's output left it, above the bar.
  EXPECT_EQ(pc::testing::cursor_row(), 0);
  EXPECT_EQ(wk_window_bottom, 22);
}

TEST_F(Status, LocalSessionAndCityAndTheSysopsOwnRecord) {
  wk_local = 1;
  std::strcpy(wk_user.city, "SPRINGFIELD");
  wk_user_record = 1;
  wk_status_refresh();
  EXPECT_EQ(row(24).substr(0, 31), "12 (19200) SYSOP - SPRINGFIELD ");
  wk_etadpu_posys = 1;
  wk_status_refresh();
  EXPECT_EQ(row(24).substr(0, 35), "12 (19200) JOHN SMITH - SPRINGFIELD");
}

TEST_F(Status, GenericDropFileShowsNoSpeedNoLevelAndAGreyNode) {
  wk_PCB = 0;
  wk_GENERIC = 1;
  wk_status_refresh();
  EXPECT_EQ(row(24).substr(0, 14), "12 JOHN SMITH ");
  expect_attr(24, 1, 3, WK_ATTR_BAR);
  EXPECT_EQ(row(25).find("Sec="), std::string::npos);
}

TEST_F(Status, LevelShownByDropFileKind) {
  const struct {
    const char* name;
    int16_t *kind, pcb, usersfile;
    const char* expected;
  } cases[] = {
      {.name = "PCBOARD.SYS and the users file",
       .kind = &wk_PCB,
       .pcb = 1,
       .usersfile = 1,
       .expected = "  Sec=10"},
      {.name = "PCBOARD.SYS alone", .kind = &wk_PCB, .pcb = 1, .usersfile = 0, .expected = ""},
      {.name = "PCBoard 12", .kind = &wk_PCB12, .pcb = 1, .usersfile = 1, .expected = ""},
      {.name = "DOOR.SYS", .kind = &wk_GAP, .pcb = 0, .usersfile = 0, .expected = "  Sec=55"},
      {.name = "DORINFOn.DEF", .kind = &wk_RBBS, .pcb = 0, .usersfile = 0, .expected = "  Sec=55"},
  };
  std::strcpy(wk_security_level, "55");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wk_PCB = c.pcb;
    wk_USERSFILE = c.usersfile;
    *c.kind = 1;
    wk_status_refresh();
    EXPECT_EQ(cells(25, 9, 8 + int(std::strlen(c.expected))), c.expected);
    if (!*c.expected) {
      EXPECT_EQ(cells(25, 9, 14), "      ");
    }
    *c.kind = 0;
  }
}

TEST_F(Status, CallerFlagsFollowTheTenSpacesInOrder) {
  wk_callalarm = wk_pagebell = wk_printer = 1;
  wk_status_refresh();
  EXPECT_EQ(cells(25, 17, 35), "          (A)(B)(P)");
  wk_PCB = 0;
  wk_WILDCAT = 1;
  std::strcpy(wk_security_level, "10");
  wk_status_refresh();
  EXPECT_EQ(cells(25, 17, 35), std::string(19, ' '));
}

TEST_F(Status, AltHStepsHelpThenPortStatusThenTheUserLine) {
  std::string user24 = row(24);
  wk_status_next();
  EXPECT_EQ(row(24), "12  Alt ->  N=Next X=DOS H=Com port status");
  EXPECT_EQ(row(25), "   F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat");
  wk_status_next();
  EXPECT_EQ(cells(24, 4, 19), " DTE Baud: 38400");
  EXPECT_EQ(cells(24, 20, 32), " ErrCorr: Yes");
  EXPECT_EQ(cells(24, 50, 63), " CTS: 1 DCD: 1");
  EXPECT_EQ(cells(25, 3, 18), " Carrier : 19200");
  EXPECT_EQ(cells(25, 20, 48), " Uart   : 16550A FIFO enabled");
  EXPECT_EQ(cells(25, 50, 63), " DSR: 1 DTR: 1");
  EXPECT_EQ(row(24).find("TQUEUE FULL"), std::string::npos);
  wk_status_next();
  EXPECT_EQ(wk_status_mode, WK_STATUS_USER);
  EXPECT_EQ(row(24), user24);
}

// Speeds of today's lines are shown whole: on the user line, and in the
// port-status window, where a long one moves the next text right.
TEST_F(Status, LongSpeedsAreShownWhole) {
  std::strcpy(wk_baud_rate, "115200");
  std::strcpy(wk_bps_open, "921600");
  wk_status_refresh();
  EXPECT_EQ(cells(24, 1, 23), "12 (115200E) JOHN SMITH");
  wk_status_clear();
  wk_status_mode = WK_STATUS_PORT;
  wk_status_draw();
  EXPECT_EQ(cells(24, 4, 33), " DTE Baud: 921600 ErrCorr: Yes");
  EXPECT_EQ(cells(25, 3, 19), " Carrier : 115200");
  EXPECT_EQ(cells(25, 20, 28), " Uart   :");
  std::strcpy(wk_baud_rate, "38400000");
  wk_status_draw();
  EXPECT_EQ(cells(25, 3, 31), " Carrier : 38400000 Uart   : ");
}

TEST_F(Status, PortStatusShowsFlowAndAFullQueueBlinking) {
  wk_xoff_hold = 1;
  wk_tx_overflow = 0x0100;  // low byte clear: not shown
  wk_status_clear();
  wk_status_mode = WK_STATUS_PORT;
  wk_status_draw();
  EXPECT_EQ(cells(25, 67, 70), "FLOW");
  expect_attr(25, 67, 70, WK_ATTR_FLAG);
  EXPECT_EQ(cells(24, 67, 77), std::string(11, ' '));
  wk_tx_overflow = 3;
  wk_status_draw();
  EXPECT_EQ(cells(24, 67, 77), "TQUEUE FULL");
  expect_attr(24, 67, 77, WK_ATTR_FLAG);
  wk_xoff_hold = 0;
  wk_tx_overflow = 0;
}

TEST_F(Status, HelpLineTurnsBackIntoTheUserLineAtTheMinuteTick) {
  wk_status_next();
  ASSERT_NE(row(24).find("N=Next"), std::string::npos);
  pc::testing::advance(65 * pc::kSecond);  // 59 kit seconds of 19 ticks
  EXPECT_EQ(wk_status_due, 1);
  wk_inkey();
  EXPECT_NE(row(24).find("JOHN SMITH"), std::string::npos);
  EXPECT_EQ(cells(24, 69, 73), "14:31");
}

TEST_F(Status, AltNTwiceLeavesNoFlagAndAltXReplacesN) {
  pc::testing::press({WK_KEY_ALT_N});
  wk_keystat();
  EXPECT_EQ(at(24, 74).ch, 'N');
  EXPECT_EQ(at(24, 74).attr, WK_ATTR_FLAG);
  EXPECT_EQ(pcboard_image()[8], 'N');
  pc::testing::press({WK_KEY_ALT_N});
  wk_keystat();
  EXPECT_EQ(at(24, 74).ch, ' ');
  EXPECT_EQ(pcboard_image()[8], ' ');

  pc::testing::press({WK_KEY_ALT_N, WK_KEY_ALT_X});
  wk_keystat();
  wk_keystat();
  EXPECT_EQ(at(24, 74).ch, 'X');
  EXPECT_EQ(pcboard_image()[8], 'X');
  wk_status_refresh();  // a later redraw shows what was left
  EXPECT_EQ(at(24, 74).ch, 'X');
  EXPECT_EQ(at(24, 74).attr, WK_ATTR_FLAG);
  EXPECT_EQ(wk_sysop_next, 0);  // only the image changes
}

// A PCBOARD.SYS cut short before the sysop-next byte: the flag is neither
// read from nor written past the end of its image.
TEST_F(Status, ASysopFlagBeyondAShortImageStaysOutOfIt) {
  const uint16_t flag_at = wk_field(wk_pcbsys::sysop_next).at;
  wk_dropfile_size = flag_at;
  pcboard_image()[flag_at] = '#';  // lies past the image
  wk_status_refresh();
  EXPECT_EQ(at(24, 74).ch, ' ');
  pc::testing::press({WK_KEY_ALT_N});
  wk_keystat();
  EXPECT_EQ(at(24, 74).ch, 'N');
  EXPECT_EQ(pcboard_image()[flag_at], '#');
}

TEST_F(Status, NothingIsDrawnWithTheDisplayOff) {
  wk_clear_screen();
  wk_display = 0;
  wk_status_refresh();
  wk_status_clear();
  wk_status_next();
  wk_sysop_flag(0);
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(row(25), "");
  EXPECT_EQ(pcboard_image()[8], ' ');
}

class LocalStatus : public TerminalTest {
 protected:
  void SetUp() override { open_door(DoorSetup{.remote = false}); }
};

TEST_F(LocalStatus, PortStatusOfALocalSessionHasNoUart) {
  wk_status_mode = WK_STATUS_PORT;
  wk_status_draw();
  EXPECT_EQ(cells(25, 3, 18), " Carrier : Local");
  EXPECT_EQ(cells(25, 20, 33), " Uart   : N/A ");
}

}  // namespace
}  // namespace terminal_test
