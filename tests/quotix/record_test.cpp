// The door session record: start values, capacities and the message tables.
#include "wicket/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SessionRecord, StartsZeroExceptTheDefaults) {
  wk_record_init();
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
  wk_record_init();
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
  wk_record_init();
  wk_logoff_msgs[WK_OPTION_NORMAL][0] = '\0';
  EXPECT_STREQ(wk_logoff_msgs[0], "");
  const char* mine[WK_GEN_MSG_COUNT] = {};
  for (auto& m : mine) m = "x";
  wk_gen_msgs = mine;
  wk_page_length = 50;
  std::strcpy(wk_fullname, "JOHN DOE");

  wk_record_init();
  EXPECT_STREQ(wk_logoff_msgs[0], "Returning to system, Please wait...      \r\n");
  EXPECT_STREQ(wk_gen_msgs[0], "<Screen Display On>");
  EXPECT_EQ(wk_page_length, 23);
  EXPECT_STREQ(wk_fullname, "");
}

}  // namespace
