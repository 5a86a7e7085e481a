// The application's files on disk: USERS.SYS left alone, the PWRD rewrite
// put in place atomically, the snapshot and appended entries.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pc/pc.h"
#include "pc/testing.h"
#include "quotix/counters.h"
#include "quotix/pwrd.h"
#include "quotix/report.h"
#include "quotix/shared_files.h"
#include "tests/quotix/verdicts.h"

namespace fs = std::filesystem;

namespace {

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quotix_files_XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = fs::current_path();
    fs::current_path(dir_);
    pc::testing::boot();  // the update waits on the PC's timer ticks
  }
  void TearDown() override {
    pc::testing::shutdown();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_, old_;
};

TEST_F(InTempDir, CountersFromTheFileWhichStaysUntouched) {
  std::string users(258, '\0');
  users[145] = 20;
  users[146] = 1;
  users[150] = 4;
  users[152] = 20;
  users[228] = 0x40;
  users[229] = 0x42;
  users[230] = 0x0F;  // 1,000,000
  users[254] = 10;
  write("USERS.SYS", users);
  fs::last_write_time("USERS.SYS", fs::file_time_type::clock::now() - std::chrono::hours(5));
  auto stamp = fs::last_write_time("USERS.SYS");

  pc::File* fp = pc::fopen("USERS.SYS", "rb");
  ASSERT_NE(fp, nullptr);
  counters c = read_counters(fp);
  pc::fclose(fp);
  EXPECT_EQ(c.level, 276);
  EXPECT_EQ(c.upload, 4);
  EXPECT_EQ(c.dnload, 20);
  EXPECT_EQ(c.dlbyte, 1000000);
  EXPECT_EQ(c.t_msg, 10);
  EXPECT_EQ(read("USERS.SYS"), users);
  EXPECT_EQ(fs::last_write_time("USERS.SYS"), stamp);

  write("SHORT.SYS", std::string(150, '\x01'));
  fp = pc::fopen("SHORT.SYS", "rb");
  c = read_counters(fp);
  pc::fclose(fp);
  EXPECT_EQ(c.level, 0x0101);
  EXPECT_EQ(c.upload, 0);
  EXPECT_EQ(c.dlbyte, 0);
  EXPECT_EQ(read_counters(nullptr).level, 0);
}


// PWRD is read as it is at the update, whatever the working copy held; the
// copy is made afresh from it, both with PWRD's permissions.
TEST_F(InTempDir, PwrdRewriteKeepsCrLfAndPermissions) {
  const std::string before =
      "SYSOP,110,999,32767,0,10\r\nJOHN,10,60,500,1,0\r\nLAST,20,1,2,3,4\r\n\x1A";
  write("QUOTIX.PWD", "JOHN,10,60,1,1,0\r\n");  // out of date
  write("PWRD", before);
  chmod("PWRD", 0640);
  ASSERT_TRUE(update_pwrd_file("QUOTIX.PWD", "PWRD", 10, kSomeRatio, within(600000)));
  EXPECT_EQ(read("PWRD"), "SYSOP,110,999,32767,0,10\r\nJOHN,10,60,600,0,10\r\nLAST,20,1,2,3,4\r\n");
  EXPECT_EQ(read("QUOTIX.PWD"), before);
  for (const char* name : {"PWRD", "QUOTIX.PWD"}) {
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
  }
  for (const auto& entry : fs::directory_iterator(".")) {
    std::string name = entry.path().filename();
    EXPECT_TRUE(name == "PWRD" || name == "QUOTIX.PWD" || name == "PWRD.LCK") << "left behind: " << name;
  }
}

TEST_F(InTempDir, PwrdStaysWhenItCannotBeReadOrReplaced) {
  EXPECT_FALSE(update_pwrd_file("QUOTIX.PWD", "PWRD", 10, kSomeRatio, within(600000)));
  EXPECT_FALSE(fs::exists("PWRD"));
  EXPECT_FALSE(update_pwrd_file("QUOTIX.PWD", "nodir/PWRD", 10, kSomeRatio, within(600000)));
  EXPECT_FALSE(fs::exists("nodir"));
  fs::create_directory("DIR");
  EXPECT_FALSE(update_pwrd_file("QUOTIX.PWD", "DIR", 10, kSomeRatio, within(600000)));
  EXPECT_TRUE(fs::is_directory("DIR"));
}

// While rewrites run, every look at PWRD finds the old text or the new, and
// a rewrite killed at any moment leaves one of them.
TEST_F(InTempDir, PwrdRewriteKilledPartWayIsNeverTorn) {
  std::string old_text, new_text;
  for (int i = 0; i < 20000; ++i) {
    old_text += "PASSWORD" + std::to_string(i) + ",10,60,500,1,0\r\n";
    new_text += "PASSWORD" + std::to_string(i) + ",10,60,600,0,10\r\n";
  }
  for (int round = 0; round < 4; ++round) {
    write("QUOTIX.PWD", old_text);
    write("PWRD", old_text);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      (void)!::write(ready[1], "x", 1);  // starting now
      for (;;) update_pwrd_file("QUOTIX.PWD", "PWRD", 10, kSomeRatio, within(600000));
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    close(ready[0]);
    int torn = 0;
    for (int look = 0; look < 150 + 37 * round; ++look) {
      std::string now = read("PWRD");
      torn += now != old_text && now != new_text;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(torn, 0) << "round " << round;
    std::string last = read("PWRD");
    EXPECT_TRUE(last == old_text || last == new_text) << "round " << round << ": " << last.size();
  }
}

// PWRD holds the level passwords: the new files beside it and beside the
// working copy never hold them while readable by more users than PWRD.
TEST_F(InTempDir, PwrdRewriteNeverExposesThePasswords) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "PASSWORD" + std::to_string(i) + ",10,60,500,1,0\r\n";
  write("QUOTIX.PWD", text);
  write("PWRD", text);
  chmod("PWRD", 0600);
  mode_t old_mask = umask(022);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) update_pwrd_file("QUOTIX.PWD", "PWRD", 10, kSomeRatio, within(600000));
  }
  int seen = 0, exposed = 0;
  for (int look = 0; look < 200000 && seen < 50; ++look) {
    struct stat st;
    if (stat(look % 2 ? "PWRD.Q00" : "QUOTIX.Q00", &st) != 0 || st.st_size == 0) continue;
    ++seen;
    exposed += (st.st_mode & 077) != 0;
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  umask(old_mask);
  EXPECT_GT(seen, 0);
  EXPECT_EQ(exposed, 0) << "of " << seen << " looks";
}

TEST_F(InTempDir, DiagnosticSnapshotOnlyWhenConfigured) {
  fs::create_directories("bbs1");
  fs::create_directories("bbs2");
  fs::create_directories("diag");
  write("bbs1/users.sys", "first");
  write("bbs2/users.sys", "second");
  unsetenv("QUOTIX_SNAPSHOT_DEST");
  setenv("QUOTIX_SNAPSHOT_DIR1", "bbs1", 1);
  setenv("QUOTIX_SNAPSHOT_DIR2", "bbs2", 1);
  take_diagnostic_snapshot();
  EXPECT_TRUE(fs::is_empty("diag"));

  setenv("QUOTIX_SNAPSHOT_DEST", "diag", 1);
  take_diagnostic_snapshot();
  EXPECT_EQ(read("diag/u1.sys"), "first");
  EXPECT_EQ(read("diag/u2.sys"), "second");
  unsetenv("QUOTIX_SNAPSHOT_DEST");
  unsetenv("QUOTIX_SNAPSHOT_DIR1");
  unsetenv("QUOTIX_SNAPSHOT_DIR2");
}

TEST_F(InTempDir, EntriesAppendWithCrLfOnDisk) {
  ASSERT_EQ(append_entry("UPGRADE.TXT", upgrade_entry("JOHN DOE", 10, 20)), nullptr);
  ASSERT_EQ(append_entry("UPGRADE.TXT", upgrade_entry("JANE DOE", 5, 6)), nullptr);
  EXPECT_EQ(read("UPGRADE.TXT"),
            "User's Name  : JOHN DOE\r\nPresent Level:   10     Upgraded Level:   20\r\n" +
                std::string(44, '-') + "\r\n" +
                "User's Name  : JANE DOE\r\nPresent Level:    5     Upgraded Level:    6\r\n" +
                std::string(44, '-') + "\r\n");
  EXPECT_STREQ(append_entry("nodir/UPGRADE.TXT", "x"), "path not found");
}

}  // namespace
