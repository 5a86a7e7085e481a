// The kit's state: the session record's start values, capacities and
// message tables, and the reset that gives a harness a fresh kit.
#include "wicket/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wicket/wicket.h"

namespace {

// The bytes of a subsystem's state.
template <typename State>
std::vector<uint8_t> bytes_of(const State& state) {
  const auto* p = reinterpret_cast<const uint8_t*>(&state);
  return std::vector<uint8_t>(p, p + sizeof state);
}

// Taken before any test runs: the kit as a fresh process has it.
const std::vector<uint8_t> session_at_start = bytes_of(wk_session);
const std::vector<uint8_t> terminal_at_start = bytes_of(wk_terminal);
const std::vector<uint8_t> serial_at_start = bytes_of(wk_serial);

TEST(KitReset, GivesEverySubsystemItsProgramStartState) {
  // Every byte of every subsystem's state changed, the message tables
  // repointed included.
  std::memset(static_cast<void*>(&wk_session), 0xA5, sizeof wk_session);
  std::memset(static_cast<void*>(&wk_terminal), 0xA5, sizeof wk_terminal);
  std::memset(static_cast<void*>(&wk_serial), 0xA5, sizeof wk_serial);

  wk_kit_reset();
  EXPECT_EQ(bytes_of(wk_session), session_at_start);
  EXPECT_EQ(bytes_of(wk_terminal), terminal_at_start);
  EXPECT_EQ(bytes_of(wk_serial), serial_at_start);
  // The tables point into the live record again, not at a copy.
  EXPECT_EQ(wk_logoff_msgs[0], wk_session.logoff_texts[0]);
  EXPECT_EQ(wk_gen_msgs[WK_MSG_MORE], wk_session.gen_texts[WK_MSG_MORE]);
}

TEST(SessionRecord, StartsZeroExceptTheDefaults) {
  wk_kit_reset();
  EXPECT_EQ(wk_page_length, 23);
  EXPECT_STREQ(wk_node, "   ");
  EXPECT_EQ(wk_logoff_remote, 1);
  EXPECT_EQ(wk_logoff_color, 13);
  EXPECT_EQ(wk_option, 0);
  EXPECT_EQ(wk_DUMP_USER, 0);
  EXPECT_STREQ(wk_fullname, "");
  EXPECT_EQ(wk_user.security, 0);
  EXPECT_EQ(wk_dropfile_buf, nullptr);
}

TEST(SessionRecord, MessageTablesHoldTheKitTexts) {
  wk_kit_reset();
  const char* logoff[WK_LOGOFF_MSG_COUNT] = {
      "Returning to system, Please wait...      \r\n",
      "\r\n\aCARRIER LOST!!",
      "\r\n\aAutomatic disconnect, Keyboard Timeout!",
      "\r\n\aSysop has requested your return to the board...",
      "\r\n\a Returning to system, time Expired!",
      "Thanks for calling ...                   \r\n",
  };
  for (int i = 0; i < WK_LOGOFF_MSG_COUNT; ++i) EXPECT_STREQ(wk_logoff_msgs[i], logoff[i]) << i;
  EXPECT_STREQ(wk_gen_msgs[WK_MSG_PRESS_ENTER], " Press (Enter) to continue: ");
  EXPECT_STREQ(wk_gen_msgs[WK_MSG_MORE_CHOICES], " (Enter) or (Y)es, (N)o, (NS)nonstop? ");
  EXPECT_STREQ(wk_gen_msgs[WK_MSG_MORE], "More: ");
  EXPECT_STREQ(wk_error_msg11, "ERROR: Unable to open file!\a\r\n");
}

TEST(SessionRecord, ApplicationMayEditOrReplaceTablesAndInitRestoresThem) {
  wk_kit_reset();
  wk_logoff_msgs[WK_OPTION_NORMAL][0] = '\0';
  EXPECT_STREQ(wk_logoff_msgs[0], "");
  const char* mine[WK_GEN_MSG_COUNT] = {};
  for (auto& m : mine) m = "x";
  wk_gen_msgs = mine;
  wk_page_length = 50;
  std::strcpy(wk_fullname, "JOHN DOE");

  wk_kit_reset();
  EXPECT_STREQ(wk_logoff_msgs[0], "Returning to system, Please wait...      \r\n");
  EXPECT_STREQ(wk_gen_msgs[0], "<Screen Display On>");
  EXPECT_EQ(wk_page_length, 23);
  EXPECT_STREQ(wk_fullname, "");
}

}  // namespace
