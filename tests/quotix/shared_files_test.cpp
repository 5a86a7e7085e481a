// Files the nodes share, on a booted PC: failures said on standard error
// and in the log, entries appended whole under the appenders' lock, a
// write cut short undone, a lock another process holds, and the PWRD
// update's transaction.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "quotix/failure.h"
#include "quotix/pwrd.h"
#include "quotix/shared_files.h"
#include "tests/pc/dos_fixture.h"
#include "tests/quotix/verdicts.h"
#include "tests/support/lock_holder.h"

namespace {

class SharedFilesTest : public dos_test::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    ASSERT_EQ(pipe(err_), 0);
    fcntl(err_[0], F_SETFL, O_NONBLOCK);
    saved_stderr_ = dup(STDERR_FILENO);
    dup2(err_[1], STDERR_FILENO);
    saved_wait_ = lock_wait_seconds;
  }
  void TearDown() override {
    set_failure_log(nullptr);
    lock_wait_seconds = saved_wait_;
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stderr_);
    close(err_[0]);
    close(err_[1]);
    DosTest::TearDown();
  }
  std::string said() {
    std::string out;
    char buf[1024];
    ssize_t n;
    while ((n = read(err_[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
  }

  int err_[2] = {-1, -1};
  int saved_stderr_ = -1;
  unsigned saved_wait_ = 0;
};

const std::string kEntry = std::string(69, '-') + "\nUser: JOHN SMITH\n";
const std::string kEntryOnDisk = std::string(69, '-') + "\r\nUser: JOHN SMITH\r\n";

TEST_F(SharedFilesTest, AFailureIsOneLineOnStandardErrorAndInTheLog) {
  pc::File* log = pc::fopen("QUOTIX.LOG", "a");
  ASSERT_NE(log, nullptr);
  set_failure_log(log);
  say_failure("PWRD", "disk full");
  set_failure_log(nullptr);
  say_failure("UPGRADE.TXT", "access denied");  // the log is closed: standard error only
  pc::fclose(log);
  EXPECT_EQ(said(), "quotix: PWRD: disk full\nquotix: UPGRADE.TXT: access denied\n");
  EXPECT_EQ(read_file("QUOTIX.LOG"), "quotix: PWRD: disk full\r\n");
}

TEST_F(SharedFilesTest, AnAppendCutShortLeavesTheLogInWholeEntries) {
  write_file("QUOTIX.LOG", kEntryOnDisk);
  pc::File* log = pc::fopen("QUOTIX.LOG", "a");
  ASSERT_NE(log, nullptr);
  // The file may grow by ten bytes only, as on a disk that fills up.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = kEntryOnDisk.size() + 10;
  setrlimit(RLIMIT_FSIZE, &small);
  const char* why = append_whole(log, kEntry);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_STREQ(why, "disk full");
  EXPECT_EQ(read_file("QUOTIX.LOG"), kEntryOnDisk);

  EXPECT_EQ(append_whole(log, kEntry), nullptr);  // room again: the entry goes in whole
  pc::fclose(log);
  EXPECT_EQ(read_file("QUOTIX.LOG"), kEntryOnDisk + kEntryOnDisk);
}

TEST_F(SharedFilesTest, AnEntryWaitsForTheLockAndGivesUpAfterTheSetting) {
  write_file("UPGRADE.TXT", "");
  // Another node in the middle of its append.
  test_support::LockHolder other("UPGRADE.TXT", F_WRLCK, 0x7FFFFFFF);
  ASSERT_TRUE(other.holds());
  lock_wait_seconds = 3;
  pc::Nanos start = pc::testing::now();
  std::string why = append_entry("UPGRADE.TXT", kEntry);
  pc::Nanos waited = pc::testing::now() - start;
  const pid_t holder = other.pid();
  other.release();
  EXPECT_EQ(why, "still locked by process " + std::to_string(holder) + " after 3 seconds");
  EXPECT_GE(waited, 3 * pc::kSecond);
  EXPECT_LT(waited, 4 * pc::kSecond);
  EXPECT_EQ(read_file("UPGRADE.TXT"), "");
  // The holder gone, its lock went with it.
  EXPECT_EQ(append_entry("UPGRADE.TXT", kEntry), nullptr);
  EXPECT_EQ(read_file("UPGRADE.TXT"), kEntryOnDisk);
}

const std::string kPwrd = ",0,0,0,0,0\r\n,10,60,1000,0,10\r\n,20,90,2000,0,10\r\n";
const std::string kUpdated = ",0,0,0,0,0\r\n,10,60,600,0,10\r\n,20,90,2000,0,10\r\n";

bool update() { return update_pwrd_file("QUOTIX.PWD", "node1/PWRD", 10, kSomeRatio, within(600000)); }

class PwrdUpdateTest : public SharedFilesTest {
 protected:
  void SetUp() override {
    SharedFilesTest::SetUp();
    write_file("node1/.keep", "");
    write_file("node1/PWRD", kPwrd);
  }
  std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path(folder)))
      out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// A sysop shares one PWRD by linking it into each node: the link stays, the
// file it leads to gets the update, and the lock and the new file are made
// beside that file.
TEST_F(PwrdUpdateTest, APwrdThatIsALinkIsUpdatedWhereItLeads) {
  write_file("pcb/PWRD", kPwrd);
  std::filesystem::remove(path("node1/PWRD"));
  std::filesystem::create_symlink("../pcb/PWRD", path("node1/PWRD"));
  ASSERT_TRUE(update());
  EXPECT_TRUE(std::filesystem::is_symlink(path("node1/PWRD")));
  EXPECT_EQ(read_file("pcb/PWRD"), kUpdated);
  EXPECT_EQ(names("pcb"), (std::vector<std::string>{"PWRD", "PWRD.LCK"}));
  EXPECT_EQ(names("node1"), (std::vector<std::string>{".keep", "PWRD"}));
  EXPECT_EQ(said(), "");
}

// Links planted at the names the door writes lead nowhere it writes: each
// is removed or replaced as a name of its own, its target untouched.
TEST_F(PwrdUpdateTest, PlantedLinksAreNeverFollowed) {
  write_file("victim", "precious");
  for (const char* name : {"node1/PWRD.Q00", "node1/PWRD.Q01", "QUOTIX.Q00", "QUOTIX.PWD"})
    std::filesystem::create_symlink(path("victim"), path(name));
  std::filesystem::create_symlink(path("nowhere"), path("node1/PWRD.Q02"));
  ASSERT_TRUE(update());
  EXPECT_EQ(read_file("victim"), "precious");
  EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
  EXPECT_EQ(read_file("node1/PWRD"), kUpdated);
  // A link at the journal's name would pour its target into PWRD.
  std::filesystem::create_symlink(path("victim"), path("node1/PWRD.Q$$"));
  said();
  EXPECT_FALSE(update());
  EXPECT_EQ(read_file("node1/PWRD"), kUpdated);
  EXPECT_EQ(said(), "quotix: " + std::filesystem::canonical(path("node1")).string() +
                        "/PWRD.Q$$: a symbolic link, never followed; PWRD left as it was\n");
  std::filesystem::remove(path("node1/PWRD.Q$$"));
  EXPECT_FALSE(std::filesystem::is_symlink(path("QUOTIX.PWD")));
  EXPECT_EQ(read_file("QUOTIX.PWD"), kPwrd);
  EXPECT_EQ(names("node1"), (std::vector<std::string>{".keep", "PWRD", "PWRD.LCK"}));
  EXPECT_EQ(read_file("victim"), "precious");
}

// What a killed run left beside PWRD and beside the working copy goes
// under the lock; names that only look alike stay.
TEST_F(PwrdUpdateTest, LeftoversOfAKilledRunAreRemoved) {
  for (const char* name : {"node1/PWRD.Q00", "node1/pwrd.q7k", "node1/PWRD.QZZ", "QUOTIX.Q00"})
    write_file(name, "half a PWRD");
  for (const char* name : {"node1/PWRD.BAK", "node1/PWRD.Q1", "node1/PWRD2.Q00", "QUOTIX.CNF"})
    write_file(name, "the sysop's");
  ASSERT_TRUE(update());
  EXPECT_EQ(names("node1"), (std::vector<std::string>{".keep", "PWRD", "PWRD.BAK", "PWRD.LCK",
                                                      "PWRD.Q1", "PWRD2.Q00"}));
  EXPECT_FALSE(std::filesystem::exists(path("QUOTIX.Q00")));
  EXPECT_EQ(read_file("QUOTIX.CNF"), "the sysop's");
}

// PWRD is read when the update is made: an edit the sysop (or another
// node) made while this caller was on stays.
TEST_F(PwrdUpdateTest, EditsMadeMeanwhileAreKept) {
  write_file("QUOTIX.PWD", kPwrd);
  const std::string edited = kPwrd + ",30,120,3000,0,10\r\n";
  write_file("node1/PWRD", edited);
  ASSERT_TRUE(update());
  EXPECT_EQ(read_file("node1/PWRD"), kUpdated + ",30,120,3000,0,10\r\n");
  EXPECT_EQ(read_file("QUOTIX.PWD"), edited);
}

TEST_F(PwrdUpdateTest, AFullDiskLeavesPwrdAsItWasAndSaysSo) {
  const std::string before = std::string(30, 'x') + "\r\n,10,60,1,0,10\r\n";  // 47 bytes
  write_file("node1/PWRD", before);
  pc::File* log = pc::fopen("QUOTIX.LOG", "a");
  set_failure_log(log);
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 48;  // the copy fits, the new PWRD (49 bytes) does not
  setrlimit(RLIMIT_FSIZE, &small);
  bool ok = update();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  set_failure_log(nullptr);
  pc::fclose(log);
  EXPECT_FALSE(ok);
  EXPECT_EQ(read_file("node1/PWRD"), before);
  EXPECT_EQ(read_file("QUOTIX.PWD"), before);
  const std::string line = "quotix: node1/PWRD: disk full; left as it was";
  EXPECT_EQ(said(), line + "\n");
  EXPECT_EQ(read_file("QUOTIX.LOG"), line + "\r\n");
  EXPECT_EQ(names("node1"), (std::vector<std::string>{".keep", "PWRD", "PWRD.LCK"}));
}

// The lock file, made by the first update, is no wider than PWRD.
TEST_F(PwrdUpdateTest, TheLockFileHasPwrdsMode) {
  chmod(path("node1/PWRD").c_str(), 0640);
  mode_t old = umask(0);
  bool ok = update();
  umask(old);
  ASSERT_TRUE(ok);
  struct stat st;
  ASSERT_EQ(stat(path("node1/PWRD.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Where renames over PWRD are refused, it is rewritten in place, and the
// journal goes once PWRD is whole; a journal a killed door left goes in
// before the update.
TEST_F(PwrdUpdateTest, WhereRenamesAreRefusedPwrdIsRewrittenInPlace) {
  pc::dos::pretend_smb_renames(pc::dos::SmbRenames::kNoticed);
  const bool first = update();
  write_file("node1/PWRD.Q$$", ",20,90,7,0,10\r\n,10,60,1,0,10\r\n");  // a killed door's
  write_file("node1/PWRD", ",20,90,7,");                                // torn by its kill
  const bool second = update();
  pc::dos::pretend_smb_renames(pc::dos::SmbRenames::kOff);
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(read_file("node1/PWRD"), ",20,90,7,0,10\r\n,10,60,600,0,10\r\n");
  EXPECT_EQ(names("node1"), (std::vector<std::string>{".keep", "PWRD", "PWRD.LCK"}));
  EXPECT_EQ(said(), "");
}

TEST_F(PwrdUpdateTest, ALockHeldTooLongLeavesPwrdAsItWasAndSaysSo) {
  write_file("node1/PWRD.LCK", "");
  test_support::LockHolder stuck("node1/PWRD.LCK", F_WRLCK, 0);  // a node stuck in the middle of its update
  ASSERT_TRUE(stuck.holds());
  lock_wait_seconds = 2;
  bool ok = update();
  const pid_t holder = stuck.pid();
  stuck.release();
  EXPECT_FALSE(ok);
  EXPECT_EQ(read_file("node1/PWRD"), kPwrd);
  EXPECT_EQ(said(), "quotix: node1/PWRD: still locked by process " + std::to_string(holder) +
                        " after 2 seconds; left as it was\n");
}

// Another machine's entries change the file's end behind the open log:
// each entry goes at the end the file has once the lock is held, however
// it moved since, and never leaves a hole of NUL bytes.
TEST_F(SharedFilesTest, AnEntryGoesAtTheEndTheFileHasNow) {
  pc::File* log = open_for_appending("QUOTIX.LOG");
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(append_whole(log, kEntry), nullptr);
  const std::string theirs = "quotix: from another machine\r\n";
  write_file("QUOTIX.LOG", kEntryOnDisk + theirs);  // grown meanwhile
  ASSERT_EQ(append_whole(log, kEntry), nullptr);
  EXPECT_EQ(read_file("QUOTIX.LOG"), kEntryOnDisk + theirs + kEntryOnDisk);
  write_file("QUOTIX.LOG", theirs);  // cut short by the sysop meanwhile
  ASSERT_EQ(append_whole(log, kEntry), nullptr);
  pc::fclose(log);
  EXPECT_EQ(read_file("QUOTIX.LOG"), theirs + kEntryOnDisk);
}

// A new log or report is no wider than its folder: nobody who may not
// write the folder may write the file, whatever the umask lets through.
TEST_F(SharedFilesTest, ANewLogHasItsFoldersReadAndWriteBits) {
  std::filesystem::create_directories(path("board"));
  chmod(path("board").c_str(), 0750);
  mode_t old = umask(0);
  std::string why = append_entry("board/UPGRADE.TXT", kEntry) ?: "";
  umask(old);
  EXPECT_EQ(why, "");
  struct stat st;
  ASSERT_EQ(stat(path("board/UPGRADE.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // One already there keeps its mode.
  chmod(path("board/UPGRADE.TXT").c_str(), 0600);
  EXPECT_EQ(append_entry("board/UPGRADE.TXT", kEntry), nullptr);
  ASSERT_EQ(stat(path("board/UPGRADE.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file("board/UPGRADE.TXT"), kEntryOnDisk + kEntryOnDisk);
}

// A file whose reads fail gives the reason, and no counters; one that
// ends early reads 0 past its end.
TEST_F(SharedFilesTest, CountersThatCannotBeReadSayWhy) {
  pc::File* failing = pc::fopen("/proc/self/mem", "rb");  // offset 145 is no mapping: EIO
  ASSERT_NE(failing, nullptr);
  counters c;
  c.level = 99;
  EXPECT_STREQ(read_counters(failing, &c), "general failure (I/O error)");
  EXPECT_EQ(c.level, 0);
  pc::fclose(failing);
  write_file("USERS.SYS", std::string(150, '\x01'));
  pc::File* in = pc::fopen("USERS.SYS", "rb");
  EXPECT_EQ(read_counters(in, &c), nullptr);
  EXPECT_EQ(c.level, 0x0101);
  EXPECT_EQ(c.upload, 0);
  pc::fclose(in);
}

TEST_F(SharedFilesTest, LockWaitSettingTakesWholeSecondsWithinItsRange) {
  const struct {
    const char* text;
    bool ok;
    unsigned seconds;
  } rows[] = {
      {nullptr, true, 10}, {"", true, 10},      {"0", false, 10},     {"1", true, 1},  {"30", true, 30},
      {"3600", true, 3600}, {"3601", false, 10}, {"-1", false, 10},   {"1.5", false, 10},
      {"ten", false, 10},  {" 5", false, 10},    {"99999999999999999999", false, 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text ? row.text : "(unset)");
    lock_wait_seconds = 10;
    EXPECT_EQ(take_lock_wait_setting(row.text), row.ok);
    EXPECT_EQ(lock_wait_seconds, row.seconds);
  }
}

// Which mounts make a door warn that PWRD can be read stale: SMB ones whose
// client keeps closed handles (closetimeo unset means its 1 second).
TEST(DeferredCloseMount, SmbMountsWithoutCloseTimeoutZeroAreNamed) {
  const std::string ext4 = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  const std::string cifs_default =
      "40 22 0:45 / /mnt/board rw,relatime shared:9 - cifs //srv/board "
      "rw,vers=3.1.1,cache=strict,username=root,actimeo=1\n";
  const std::string cifs_zero =
      "41 22 0:46 / /mnt/zero rw,relatime - cifs //srv/zero rw,vers=3.1.1,closetimeo=0,actimeo=1\n";
  const std::string smb3_five = "42 22 0:47 / /mnt/five rw - smb3 //srv/five rw,closetimeo=5\n";
  const std::string nfs = "43 22 0:48 / /mnt/nfs rw - nfs4 srv:/ rw,vers=4.2\n";
  const std::string all = ext4 + cifs_default + cifs_zero + smb3_five + nfs;
  const struct {
    std::string mountinfo;
    unsigned major, minor;
    std::string named;
  } rows[] = {
      {all, 0, 45, "//srv/board on /mnt/board (cifs, closetimeo=1)"},
      {all, 0, 46, ""},
      {all, 0, 47, "//srv/five on /mnt/five (smb3, closetimeo=5)"},
      {all, 0, 48, ""},
      {all, 8, 1, ""},
      {all, 0, 99, ""},
      // A share mounted over the same device again: the last mount holds.
      {cifs_default + "44 40 0:45 / /mnt/board rw - ext4 /dev/sdb1 rw\n", 0, 45, ""},
      {"", 0, 45, ""},
      {"40 22 0:45 / /mnt/board rw\n", 0, 45, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mountinfo + " @ " + std::to_string(row.minor));
    EXPECT_EQ(pc::dos::deferred_close_mount_in(row.mountinfo, row.major, row.minor), row.named);
  }
}

// A local folder is no SMB mount: the door says nothing of closetimeo.
TEST_F(SharedFilesTest, NoDeferredCloseWarningOffSmb) {
  EXPECT_EQ(pc::deferred_close_mount("PWRD"), nullptr);
}

}  // namespace
