// The statistics screen exactly as a caller on COM1 receives it, with the
// door running inside a booted PC.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pc/lines/script.h"
#include "pc/testing.h"
#include "tests/quotix/booted_door.h"

namespace fs = std::filesystem;

namespace {

using quotix_test::BootedDoor;

std::string rule(char l, char m, char r) { return l + std::string(74, m) + r; }
const std::string G = "\x1b[1;32m", C = "\x1b[1;36m", R = "\x1b[1;31m", M = "\x1b[1;35m",
                  Y = "\x1b[1;33m", W = "\x1b[1;37m";

TEST_F(BootedDoor, CallerReceivesTheWorkedExampleScreen) {
  pc::testing::boot({{"PC_COM1", "script"}});
  pc::ScriptLine* caller = pc::script_line(1);
  ASSERT_NE(caller, nullptr);
  fs::copy_file(examples_ / "PCBOARD-REMOTE.SYS", "PCBOARD.SYS");
  fs::copy_file(examples_ / "USERS.SYS", "USERS.SYS");
  fs::copy_file(examples_ / "QUOTIX.CNF", "QUOTIX.CNF");
  write("PWRD", ",10,60,1000,0,10\r\n");
  caller->send("\r");  // Enter, as soon as the prompt reads it

  EXPECT_EQ(run({"PCBOARD.SYS", "USERS.SYS", "PWRD"}), 0);
  std::string got = caller->take_sent();

  std::string screen =
      Y + "Tallyward  1.4   18-03-93\r\n" + C + "\r\n " + rule('\xC9', '\xCD', '\xBB') +
      "\r\n \xBA " + G + "Security Level: " + W + "10 " + G + "        File Ratio: " + W + "1:5" +
      G + "      Byte Ratio: " + W + "1:10 " + C + "        \xBA" + "\r\n " +
      rule('\xC8', '\xCD', '\xBC') + "\r\n\r\n" + G + " Number of Files Uploaded: " + M + "4\r\n" +
      G + " Number of Files Downloaded: " + M + "20\r\n" + G +
      " Files available for Downloading: " + M + "3 " + W + "(Within Limit)\r\n\n" + Y +
      " Number of Bytes Uploaded: " + M + "150,000" + Y + " Bytes\r\n" +
      " Number of Bytes Downloaded: " + M + "1,000,000" + Y + " Bytes\r\n" +
      " Bytes available for Downloading: " + M + "600,000" + Y + " Bytes " + W +
      "(Within Limit)\r\n\n" + G + " Number of Calls: " + M + "30\r\n" + G +
      " Number of Message Written: " + M + "10" + W + R + " (Exceed Limit)\r\n" + C +
      rule('\xDA', '\xC4', '\xBF') + "\r\n" + "\xB3" + std::string(22, ' ') + R +
      "Your Ratio has been Exceeded !" + std::string(22, ' ') + C + "\xB3\r\n" +
      rule('\xC0', '\xC4', '\xD9') + "\r\n" + G;
  size_t at = got.find(screen);
  ASSERT_NE(at, std::string::npos) << got;
  // The kit's Enter prompt follows the screen; no farewell from the door.
  EXPECT_NE(got.find(" Press (Enter) to continue: ", at + screen.size()), std::string::npos);
  EXPECT_EQ(got.find("Returning to system"), std::string::npos);

  std::ifstream pwrd("PWRD", std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(pwrd)), std::istreambuf_iterator<char>());
  EXPECT_EQ(line, ",10,60,0,0,0\r\n");
}

}  // namespace
