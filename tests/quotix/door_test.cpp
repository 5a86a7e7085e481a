// The door run inside a booted PC: the usage screen on the local console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/testing.h"
#include "tests/quotix/booted_door.h"

namespace fs = std::filesystem;

namespace {

using quotix_test::BootedDoor;

TEST_F(BootedDoor, UsageScreenOnTheLocalConsole) {
  pc::testing::boot();
  EXPECT_EQ(run({"ONLY", "TWO"}), 1);
  std::string screen = pc::testing::screen_text();
  EXPECT_NE(screen.find("Tallyward Version 1.4   18-03-93\n\n"
                        "Usage:  QUOTIX <Pcboard.sys> <Users.sys> <Pwrd>\n\n"
                        "ErrorLevel: 1"),
            std::string::npos)
      << screen;
  EXPECT_FALSE(fs::exists("QUOTIX.LOG"));  // a usage error leaves no log behind
}

}  // namespace
