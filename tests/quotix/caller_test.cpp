// The statistics screen exactly as a caller on COM1 receives it, with the
// door running inside a booted PC.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pc/lines/script.h"
#include "pc/testing.h"
#include "tests/quotix/booted_door.h"
#include "tests/quotix/worked_example_screen.h"

namespace fs = std::filesystem;

namespace {

using quotix_test::BootedDoor;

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
  std::string got = quotix_test::shown_text(caller->take_sent());

  std::string screen = quotix_test::worked_example_golden();
  ASSERT_FALSE(screen.empty());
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
