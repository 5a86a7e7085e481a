// The sysop's function keys, chat and the DOS shell.
#include <cstdlib>

#include "terminal_fixture.h"

namespace terminal_test {
namespace {

using Sysop = TerminalTest;

// The flag's two characters in the PCBOARD.SYS image.
std::string image_bytes(wk_pcbsys flag) {
  const auto& field = wk_field(flag);
  return std::string(reinterpret_cast<char*>(pcboard_image()) + field.at, field.width);
}

// Presses a key and lets the keyboard poll dispatch it; true when taken.
bool sysop_press(uint16_t key) {
  pc::testing::press(key);
  uint16_t result = wk_keystat();
  return result == 0 && wk_last_key == 0;
}

TEST_F(Sysop, F3TogglesThePrinterInTheImageAndOnTheBar) {
  EXPECT_TRUE(sysop_press(WK_KEY_F3));
  EXPECT_EQ(wk_printer, 1);
  EXPECT_EQ(image_bytes(wk_pcbsys::printer), "-1");
  EXPECT_NE(row(25).find("(P)"), std::string::npos);
  EXPECT_TRUE(sysop_press(WK_KEY_F3));
  EXPECT_EQ(wk_printer, 0);
  EXPECT_EQ(image_bytes(wk_pcbsys::printer), " 0");
  EXPECT_EQ(row(25).find("(P)"), std::string::npos);
}

TEST_F(Sysop, FlagKeysWriteTheirOwnOffsets) {
  sysop_press(WK_KEY_F4);
  sysop_press(WK_KEY_F7);
  EXPECT_EQ(image_bytes(wk_pcbsys::pagebell), "-1");
  EXPECT_EQ(image_bytes(wk_pcbsys::callalarm), "-1");
  EXPECT_EQ(image_bytes(wk_pcbsys::printer), " 0");
  EXPECT_EQ(image_bytes(wk_pcbsys::display), " 0");
  EXPECT_NE(row(25).find("(A)(B)"), std::string::npos);
}

TEST_F(Sysop, CallAlarmAlsoSilencesTheKitsBeeps) {
  sysop_press(WK_KEY_F7);
  EXPECT_EQ(wk_callalarm, 1);
  EXPECT_EQ(wk_silent, 1);
  sysop_press(WK_KEY_F7);
  EXPECT_EQ(wk_silent, 0);
}

TEST_F(Sysop, AfterATextDropFileOnlyTheFlagChanges) {
  wk_text_dropfile = 1;
  sysop_press(WK_KEY_F3);
  EXPECT_EQ(wk_printer, 1);
  EXPECT_EQ(image_bytes(wk_pcbsys::printer), " 0");
}

TEST_F(Sysop, DoorSysAndCallinfoTakeOnlyTheDoorKeys) {
  for (int16_t* kind : {&wk_GAP, &wk_WILDCAT}) {
    *kind = 1;
    for (uint16_t key : {WK_KEY_F3, WK_KEY_F4, WK_KEY_F7, WK_KEY_ALT_N, WK_KEY_ALT_X}) {
      pc::testing::press(key);
      EXPECT_EQ(wk_keystat(), 2) << std::hex << key;
    }
    EXPECT_EQ(wk_printer + wk_pagebell + wk_callalarm, 0);
    EXPECT_TRUE(sysop_press(WK_KEY_ALT_H));
    EXPECT_TRUE(sysop_press(WK_KEY_F9));
    EXPECT_TRUE(sysop_press(WK_KEY_F9));
    *kind = 0;
  }
  EXPECT_TRUE(sysop_press(WK_KEY_F8));
}

TEST_F(Sysop, OtherExtendedKeysAreNotTaken) {
  for (uint16_t key :
       {WK_KEY_F1, uint16_t(0x3C00), uint16_t(0x4000), pc::kKeyUp, uint16_t(0x1E00)}) {
    EXPECT_EQ(wk_sysop_key(key), 0) << std::hex << key;
  }
}

TEST_F(Sysop, F8DuringAPromptReturnsAtOnce) {
  pc::testing::press(WK_KEY_F8);
  wk_get_defyn("Continue? ", 1);
  EXPECT_EQ(wk_option, WK_OPTION_SYSOP_RETURN);
  EXPECT_EQ(wk_DUMP_USER, 1);
}

TEST_F(Sysop, F9SwitchesTheLocalScreenOffAndBackOn) {
  wk_s_puts("before");
  sysop_press(WK_KEY_F9);
  EXPECT_EQ(wk_display, 0);
  EXPECT_EQ(image_bytes(wk_pcbsys::display), " 0");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), "");
  wk_s_puts("hidden");
  wk_inkey();  // the due redraw draws nothing while the display is off
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(sent(), "beforehidden");

  sysop_press(WK_KEY_F9);
  EXPECT_EQ(wk_display, 1);
  EXPECT_EQ(image_bytes(wk_pcbsys::display), "-1");
  EXPECT_EQ(row(1), "<Screen Display On>");
  EXPECT_NE(row(24).find("JOHN SMITH"), std::string::npos);
}

TEST_F(Sysop, ChatEchoesBothSidesUntilTheSysopsEscape) {
  caller_types("hi\r\x1b");
  pc::testing::press(WK_KEY_F10);
  pc::testing::type("ok\r");
  pc::testing::press(pc::kKeyEsc);
  EXPECT_EQ(wk_keystat(), 0);
  EXPECT_EQ(wk_chatmode, 1);
  std::string got = sent();
  std::string start = "\x1b[2JPress (ESC) to end chat mode. Sysop chat active. \r\n";
  ASSERT_EQ(got.substr(0, start.size()), start);
  std::string talk = got.substr(start.size());
  // The two sides interleave; each keeps its order and its CR becomes CR LF.
  std::string caller_side, sysop_side;
  size_t end = talk.find("\x1b[2J");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(talk.substr(end), "\x1b[2J\r\nSysop chat ended. ");
  EXPECT_NE(talk.find('h'), std::string::npos);
  std::string body = talk.substr(0, end);
  std::string without_sysop = body;
  for (char c : std::string("ok")) without_sysop.erase(without_sysop.find(c), 1);
  EXPECT_EQ(without_sysop.substr(0, 4), "hi\r\n");
  EXPECT_NE(without_sysop.find('\x1b'), std::string::npos);  // the caller's ESC is echoed
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 2);
  EXPECT_EQ(wk_DUMP_USER, 0);
}

TEST_F(Sysop, F8EndsAChat) {
  pc::testing::press(WK_KEY_F10);
  pc::testing::press(WK_KEY_F8);
  wk_keystat();
  EXPECT_EQ(wk_DUMP_USER, 1);
  EXPECT_EQ(wk_option, WK_OPTION_SYSOP_RETURN);
}

TEST_F(Sysop, F5RunsTheShellAndTakesTheTerminalBack) {
  setenv("COMSPEC", "/bin/true", 1);
  wk_status_next();  // leave the help line up: the return redraws the user line
  EXPECT_TRUE(sysop_press(WK_KEY_F5));
  EXPECT_EQ(wk_chatmode, 1);
  EXPECT_EQ(wk_timer_busy, 0);
  EXPECT_EQ(sent(),
            "\r\nSysop has exited to DOS, please standby ...\r\n\r\n"
            "Sysop has returned. Thanks for waiting. \r\n");
  EXPECT_NE(row(24).find("JOHN SMITH"), std::string::npos);
  EXPECT_EQ(wk_window_bottom, 22);
}

TEST_F(Sysop, DosShellPassesProgramAndArgumentAndReturnsTheExitCode) {
  EXPECT_EQ(wk_dos_shell("test", "x"), 0);
  EXPECT_EQ(wk_dos_shell("test", ""), 1);  // the argument arrived, empty
  EXPECT_EQ(wk_dos_shell("no-such-program-anywhere", nullptr), -1);
  EXPECT_EQ(wk_timer_busy, 0);
  EXPECT_EQ(sent(), "\r\n\r\n\r\n\r\n\r\n\r\n");  // no shell messages
}

}  // namespace
}  // namespace terminal_test

namespace terminal_test {
namespace {

class SysopOverFossil : public TerminalTest {
 protected:
  void SetUp() override { open_door(DoorSetup{.fossil = true}); }
};

TEST_F(SysopOverFossil, AfterTheShellTheIdleLimitWorksAgain) {
  ASSERT_EQ(wk_FOSSIL, 1);
  setenv("COMSPEC", "/bin/true", 1);
  wk_set_kybd_time(1, 2);
  EXPECT_TRUE(sysop_press(WK_KEY_F5));
  EXPECT_EQ(wk_timer_busy, 0);
  pc::testing::advance(3 * 60 * pc::kSecond);
  EXPECT_EQ(wk_kybd_timeout, 1);
  EXPECT_EQ(wk_option, WK_OPTION_KYBD_TIMEOUT);
  EXPECT_EQ(wk_DUMP_USER, 1);
}

TEST_F(SysopOverFossil, TheDriverReportsTheCallersCtrlK) {
  wk_CtrlK_ON();
  caller_types("\x0b");
  EXPECT_EQ(wk_check_CTRL_K(), 1);
  wk_CtrlK_OFF();
  EXPECT_EQ(wk_abort_flag, 0);
}

}  // namespace
}  // namespace terminal_test
