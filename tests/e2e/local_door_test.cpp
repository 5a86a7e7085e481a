// The door run by the sysop on the local console: the built binary in a
// real terminal (tmux), as PCBoard starts it for a local logon.
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

// A whole local run: statistics screen and status bar, Enter, exit 0, and
// every file the door hands back as PCBoard expects it.
TEST(LocalDoor, RunsTheWorkedExampleAndWritesEveryFileBack) {
  Node node("local_worked_example");
  Tmux tmux;
  tmux.start(door_command({}, "PCBOARD.SYS"), node.dir);

  ASSERT_TRUE(tmux.wait_for_text("Press (Enter) to continue:")) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text("ALT-H=Help")) << tmux.capture();
  std::string screen = tmux.capture();
  EXPECT_TRUE(shows_worked_example(screen));
  EXPECT_EQ(lines_of(screen).at(0), "Tallyward  1.4   18-03-93") << screen;
  // The status bar: node, speed, caller on row 24; date, help hint and the
  // program's name on row 25.
  std::string bar1 = tmux.row(24), bar2 = tmux.row(25);
  EXPECT_EQ(bar1.rfind("1 (Local) JOHN SMITH", 0), 0u) << bar1;
  ASSERT_GE(bar2.size(), 79u) << bar2;
  EXPECT_EQ(bar2.substr(45, 10), "ALT-H=Help") << bar2;
  EXPECT_EQ(bar2.substr(79 - 11, 11), "QUOTIX v1.4") << bar2;

  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_door_done(node.dir)) << tmux.capture();
  EXPECT_EQ(node.read(".rc"), "0\n");

  EXPECT_TRUE(hands_back(node.dir, {.pwrd = pwrd_with_level10("0,0,0"),  // over the message ratio
                                    .pwd = node.original("PWRD"),
                                    .pcboard_sys = {{node.original("PCBOARD.SYS")}},
                                    .log = {{worked_example_entry()}}}));
  EXPECT_FALSE(fs::exists(node / "UPGRADE.TXT"));
  EXPECT_EQ(node.read("USERS.SYS"), node.original("USERS.SYS"));
  EXPECT_EQ(node.read(".stty_after"), node.read(".stty_before"));
}

// A caller within every ratio gets the capped allowance in PWRD; a second
// run appends a second log entry behind the first.
TEST(LocalDoor, WithinLimitCallerGetsTheCappedAllowance) {
  Node node("local_within_limit");
  for (int run = 1; run <= 2; ++run) {
    Tmux tmux;
    tmux.start(door_command({}, "PCBOARD.SYS", "USERS-WITHIN.SYS"), node.dir);
    ASSERT_TRUE(tmux.wait_for_text("Press (Enter) to continue:")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("Your Ratio is Within Limit !"), std::string::npos)
        << tmux.capture();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_door_done(node.dir)) << tmux.capture();
    EXPECT_EQ(node.read(".rc"), "0\n");
    // 10 x 300,000 + 100,000 - 1,000,000 bytes left, capped at 800,000.
    EXPECT_EQ(node.read("PWRD"), pwrd_with_level10("800,0,10"));
    if (run == 1) {
      // The second run starts from the rewritten PWRD; its copy shows it.
      EXPECT_EQ(node.read("QUOTIX.PWD"), node.original("PWRD"));
    } else {
      EXPECT_EQ(node.read("QUOTIX.PWD"), pwrd_with_level10("800,0,10"));
    }
  }
  LogEntry within = worked_example_entry();  // with USERS-WITHIN.SYS's counters
  within.uploads = 6;
  within.ul_bytes = 300000;
  within.messages = 20;
  EXPECT_TRUE(hands_back(node.dir, {.log = {{within, within}}}));
}

// A caller above the level's upload threshold (500,000 bytes) goes into the
// upgrade report on every run; the report only grows.
TEST(LocalDoor, HeavyUploaderIsReportedForAnUpgrade) {
  Node node("local_upgrade");
  Process make({binary_dir() + "/mkusersys", "--level", "10", "--uploads", "9", "--downloads", "20",
                "--ul-bytes", "500001", "--dl-bytes", "1000000", "--calls", "30", "--messages",
                "20", "-o", "USERS.SYS"},
               {}, node.dir);
  ASSERT_EQ(make.wait_for(seconds(20)), 0);
  const std::string entry =
      "User's Name  : JOHN SMITH \r\nPresent Level:   10     Upgraded Level:   20\r\n" +
      std::string(44, '-') + "\r\n";
  for (int run = 1; run <= 2; ++run) {
    Tmux tmux;
    tmux.start(door_command({}, "PCBOARD.SYS"), node.dir);
    ASSERT_TRUE(tmux.wait_for_text("Press (Enter) to continue:")) << tmux.capture();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_door_done(node.dir)) << tmux.capture();
    EXPECT_EQ(node.read(".rc"), "0\n");
    std::string report;
    for (int i = 0; i < run; ++i) report += entry;
    EXPECT_EQ(node.read("UPGRADE.TXT"), report);
  }
  // 10 x 500,001 + 100,000 - 1,000,000 left, capped at 800,000.
  EXPECT_EQ(node.read("PWRD"), pwrd_with_level10("800,0,10"));
}

// The caller's time runs out at the Enter prompt: on the virtual clock the
// minutes pass at once, and the door says why it ends.
TEST(LocalDoor, TimeRunsOutAtThePrompt) {
  Node node("local_time_expired");
  // One minute left: the door keeps the caller through that minute and
  // ends in the first minute past it.
  std::string img = node.read("PCBOARD.SYS");
  set_minutes_left(img, 1);
  write_file(node / "PCBOARD.SYS", img);

  Tmux tmux;
  tmux.start(door_command({"PC_CLOCK=virtual:2026-12-22T10:00:00"}, "PCBOARD.SYS"), node.dir);
  ASSERT_TRUE(tmux.wait_door_done(node.dir, seconds(30))) << tmux.capture();
  EXPECT_NE(tmux.capture().find(" Returning to system, time Expired!"), std::string::npos)
      << tmux.capture();
  EXPECT_EQ(node.read(".rc"), "0\n");
  LogEntry logged = worked_example_entry();
  logged.date = "12/22/26";
  logged.time = "10:00:00";
  // Minutes left at close: one minute past zero.
  EXPECT_TRUE(hands_back(
      node.dir,
      {.pwrd = pwrd_with_level10("0,0,0"), .pcboard_sys = {{img, -1, -1}}, .log = {{logged}}}));
}

// Synchronet writes DOOR.SYS with LF-only lines for native doors; the door
// reads it all the same and leaves it untouched.
TEST(LocalDoor, DoorSysWithLfOnlyLines) {
  Node node("local_door_sys");
  ASSERT_EQ(node.read("DOOR.SYS").find('\r'), std::string::npos);
  Tmux tmux;
  tmux.start(door_command({}, "DOOR.SYS"), node.dir);
  ASSERT_TRUE(tmux.wait_for_text("Press (Enter) to continue:")) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text("ALT-H=Help")) << tmux.capture();
  EXPECT_TRUE(shows_worked_example(tmux.capture()));
  std::string bar1 = tmux.row(24);
  EXPECT_EQ(bar1.rfind("1 (Local) JOHN SMITH - SPRINGFIELD, IL", 0), 0u) << bar1;
  EXPECT_NE(tmux.row(25).find("Sec=10"), std::string::npos) << tmux.row(25);

  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_door_done(node.dir)) << tmux.capture();
  EXPECT_EQ(node.read(".rc"), "0\n");
  EXPECT_EQ(node.read("DOOR.SYS"), node.original("DOOR.SYS"));
  // The name as the text drop file gives it, without padding.
  EXPECT_TRUE(hands_back(node.dir, {.pwrd = pwrd_with_level10("0,0,0"),
                                    .log = {{worked_example_entry("JOHN SMITH")}}}));
}

}  // namespace
}  // namespace e2e
