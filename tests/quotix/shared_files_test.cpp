// Files the nodes share, on a booted PC: failures said on standard error
// and in the log, entries appended whole under the appenders' lock, a
// write cut short undone, and a lock another process holds.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "quotix/failure.h"
#include "quotix/quotix.h"
#include "tests/pc/dos_fixture.h"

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
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {  // another node in the middle of its append
    int fd = open("UPGRADE.TXT", O_RDWR);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0x7FFFFFFF;
    l.l_len = 1;
    bool locked = fcntl(fd, F_SETLK, &l) == 0;
    (void)!write(ready[1], locked ? "y" : "n", 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  lock_wait_seconds = 3;
  pc::Nanos start = pc::testing::now();
  const char* why = append_entry("UPGRADE.TXT", kEntry);
  pc::Nanos waited = pc::testing::now() - start;
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_STREQ(why, "still locked by another node after 3 seconds");
  EXPECT_GE(waited, 3 * pc::kSecond);
  EXPECT_LT(waited, 4 * pc::kSecond);
  EXPECT_EQ(read_file("UPGRADE.TXT"), "");
  // The holder gone, its lock went with it.
  EXPECT_EQ(append_entry("UPGRADE.TXT", kEntry), nullptr);
  EXPECT_EQ(read_file("UPGRADE.TXT"), kEntryOnDisk);
}

TEST_F(SharedFilesTest, LockWaitSettingTakesWholeSecondsWithinItsRange) {
  const struct {
    const char* text;
    bool ok;
    unsigned seconds;
  } rows[] = {
      {nullptr, true, 10}, {"", true, 10},      {"0", true, 0},       {"30", true, 30},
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

}  // namespace
