// DOS handles: sharing modes between processes, and the errors a DOS
// program gets for files that are missing or cannot be used.
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/pc/dos_fixture.h"

namespace {

using dos_test::DosTest;
class DosFileTest : public DosTest {};

// Opens `file` with `mode` in a second process; its result (handle or
// negated DOS error) as seen there.
int open_in_other_process(const std::string& file, uint8_t mode) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -999;
  pid_t pid = fork();
  if (pid == 0) {
    int r = pc::dos_open(file.c_str(), mode);
    (void)!write(pipefd[1], &r, sizeof r);
    _exit(0);
  }
  int r = -999;
  (void)!read(pipefd[0], &r, sizeof r);
  waitpid(pid, nullptr, 0);
  close(pipefd[0]);
  close(pipefd[1]);
  return r;
}

TEST_F(DosFileTest, ExclusiveOpenShutsOutEveryOtherProcessButDenyNone) {
  write_file("PCBOARD.SYS", "drop");
  int h = pc::dos_open("PCBOARD.SYS", pc::ACCESS_READWRITE | pc::SHARE_DENY_ALL);
  ASSERT_GE(h, 0);
  struct Case {
    uint8_t mode;
    int expected;  // -32 refused, 1 opened
  } cases[] = {
      {pc::ACCESS_READ | pc::SHARE_COMPAT, -32},
      {pc::ACCESS_READ | pc::SHARE_DENY_WRITE, -32},
      {pc::ACCESS_READWRITE | pc::SHARE_DENY_ALL, -32},
      {pc::ACCESS_WRITE | pc::SHARE_DENY_READ, -32},
      {pc::ACCESS_READ | pc::SHARE_DENY_NONE, 1},
  };
  for (const Case& c : cases) {
    int r = open_in_other_process("PCBOARD.SYS", c.mode);
    if (c.expected < 0) {
      EXPECT_EQ(r, c.expected) << "mode " << int(c.mode);
    } else {
      EXPECT_GE(r, 0) << "mode " << int(c.mode);
    }
  }
  // Streams open in compatibility mode and are refused too.
  pid_t pid = fork();
  if (pid == 0) _exit(pc::fopen("PCBOARD.SYS", "r") == nullptr && pc::last_error() == 32 ? 0 : 1);
  int st;
  waitpid(pid, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0);

  EXPECT_EQ(pc::dos_close(h), 0);
  EXPECT_GE(open_in_other_process("PCBOARD.SYS", pc::ACCESS_READ | pc::SHARE_COMPAT), 0);
}

TEST_F(DosFileTest, DenyWriteLetsOthersReadButNotWrite) {
  write_file("USERS", "u");
  int h = pc::dos_open("USERS", pc::ACCESS_READ | pc::SHARE_DENY_WRITE);
  ASSERT_GE(h, 0);
  EXPECT_GE(open_in_other_process("USERS", pc::ACCESS_READ | pc::SHARE_DENY_WRITE), 0);
  EXPECT_EQ(open_in_other_process("USERS", pc::ACCESS_READWRITE | pc::SHARE_COMPAT), -32);
  // Someone already writes: nobody may now deny writing.
  int w = pc::dos_open("USERS", pc::ACCESS_READWRITE | pc::SHARE_DENY_NONE);
  ASSERT_GE(w, 0);
  EXPECT_EQ(open_in_other_process("USERS", pc::ACCESS_READ | pc::SHARE_DENY_WRITE), -32);
  pc::dos_close(w);
  pc::dos_close(h);
}

TEST_F(DosFileTest, CreatingAFileHeldExclusivelyLeavesItWhole) {
  write_file("busy.dat", "keep me");
  int h = pc::dos_open("busy.dat", pc::ACCESS_READWRITE | pc::SHARE_DENY_ALL);
  ASSERT_GE(h, 0);
  pid_t pid = fork();
  if (pid == 0) _exit(pc::dos_create("busy.dat") == -32 && pc::fopen("busy.dat", "w") == nullptr ? 0 : 1);
  int st;
  waitpid(pid, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(read_file("busy.dat"), "keep me");
  pc::dos_close(h);
}

TEST_F(DosFileTest, ReadWriteSeekThroughHandles) {
  int h = pc::dos_create("data.bin");
  ASSERT_GE(h, 0);
  EXPECT_EQ(pc::dos_write(h, "0123456789", 10), 10);
  EXPECT_EQ(pc::dos_seek(h, 4, SEEK_SET), 4);
  char buf[4];
  EXPECT_EQ(pc::dos_read(h, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "456");
  EXPECT_EQ(pc::dos_seek(h, -1, SEEK_END), 9);
  EXPECT_EQ(pc::dos_read(h, buf, 4), 1);
  EXPECT_EQ(pc::dos_read(h, buf, 4), 0);
  EXPECT_EQ(pc::dos_close(h), 0);
  EXPECT_EQ(pc::dos_close(h), -6);

  int r = pc::dos_open("data.bin", pc::ACCESS_READ);
  EXPECT_EQ(pc::dos_write(r, "x", 1), -5);
  pc::dos_close(r);
  int w = pc::dos_open("data.bin", pc::ACCESS_WRITE);
  EXPECT_EQ(pc::dos_read(w, buf, 1), -5);
  pc::dos_close(w);
}

TEST_F(DosFileTest, ErrorsAreTheOnesDosGives) {
  std::filesystem::create_directory(path("folder"));
  write_file("plain.txt", "x");
  struct Case {
    const char* path;
    uint8_t mode;
    int error;
  } cases[] = {
      {"nothere.txt", pc::ACCESS_READ, 2},
      {"nodir\\x.txt", pc::ACCESS_READ, 3},
      {"plain.txt\\x", pc::ACCESS_READ, 3},
      {"folder", pc::ACCESS_READ, 5},
      {"plain.txt", 0x03, 12},  // no such access code
      {"Q:\\X.TXT", pc::ACCESS_READ, 3},  // a drive nobody mapped
      {"", pc::ACCESS_READ, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::dos_open(c.path, c.mode), -c.error) << c.path;
    EXPECT_EQ(pc::last_error(), c.error) << c.path;
  }
  EXPECT_EQ(pc::dos_read(99, nullptr, 1), -6);
  EXPECT_EQ(pc::dos_seek(40, 0, SEEK_SET), -6);
  if (geteuid() != 0) {  // root reads everything
    write_file("secret", "s");
    chmod(path("secret").c_str(), 0);
    EXPECT_EQ(pc::dos_open("secret", pc::ACCESS_READ), -5);
  }
}

TEST_F(DosFileTest, RunningOutOfHandlesIsErrorFour) {
  write_file("f", "");
  std::vector<int> open;
  int h;
  while ((h = pc::dos_open("f", pc::ACCESS_READ | pc::SHARE_DENY_NONE)) >= 0) open.push_back(h);
  EXPECT_EQ(h, -4);
  EXPECT_GT(open.size(), 15u);
  for (int x : open) pc::dos_close(x);
  EXPECT_GE(h = pc::dos_open("f", pc::ACCESS_READ), 0);
  pc::dos_close(h);
}

TEST_F(DosFileTest, ExistsRenameRemoveAndCopyMode) {
  write_file("a.txt", "A");
  write_file("b.txt", "B");
  std::filesystem::create_directory(path("dir"));
  EXPECT_TRUE(pc::exists("a.txt"));
  EXPECT_TRUE(pc::exists("A.TXT"));
  EXPECT_FALSE(pc::exists("dir"));
  EXPECT_FALSE(pc::exists("none.txt"));

  chmod(path("a.txt").c_str(), 0640);
  EXPECT_EQ(pc::copy_mode("a.txt", "b.txt"), 0);
  struct stat st;
  stat(path("b.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(pc::copy_mode("none.txt", "b.txt"), -2);

  EXPECT_EQ(pc::rename("a.txt", "b.txt"), 0);  // replaces the old one
  EXPECT_EQ(read_file("b.txt"), "A");
  EXPECT_FALSE(pc::exists("a.txt"));
  EXPECT_EQ(pc::rename("a.txt", "c.txt"), -2);

  EXPECT_EQ(pc::remove("B.TXT"), 0);
  EXPECT_FALSE(pc::exists("b.txt"));
  EXPECT_EQ(pc::remove("b.txt"), -2);
  EXPECT_EQ(pc::remove("dir"), -5);
  EXPECT_TRUE(std::filesystem::exists(path("dir")));
}

TEST_F(DosFileTest, TheNulDeviceSwallowsWrites) {
  pc::File* f = pc::fopen("NUL", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc::fputs("gone", f), 0);
  pc::fclose(f);
  EXPECT_FALSE(std::filesystem::exists(path("NUL")));
}

}  // namespace
