// DOS handles: sharing modes and region locks between processes, the
// errors a DOS program gets for files that are missing or cannot be used,
// create-new, true names and find first / next.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

#include "tests/pc/dos_fixture.h"
#include "tests/support/lock_holder.h"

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

TEST_F(DosFileTest, ExistsRenameAndRemove) {
  write_file("a.txt", "A");
  write_file("b.txt", "B");
  std::filesystem::create_directory(path("dir"));
  EXPECT_TRUE(pc::exists("a.txt"));
  EXPECT_TRUE(pc::exists("A.TXT"));
  EXPECT_FALSE(pc::exists("dir"));
  EXPECT_FALSE(pc::exists("none.txt"));

  EXPECT_EQ(pc::rename("a.txt", "b.txt"), 0);  // replaces the old one
  EXPECT_EQ(read_file("b.txt"), "A");
  EXPECT_FALSE(pc::exists("a.txt"));
  EXPECT_EQ(pc::rename("a.txt", "c.txt"), -2);

  EXPECT_EQ(pc::remove("B.TXT"), 0);
  EXPECT_FALSE(pc::exists("b.txt"));
  EXPECT_EQ(pc::remove("b.txt"), -2);
  EXPECT_EQ(pc::remove("dir"), -5);
  EXPECT_TRUE(std::filesystem::exists(path("dir")));

  // A link goes itself; what it leads to stays.
  write_file("target", "T");
  symlink("target", path("link").c_str());
  EXPECT_EQ(pc::remove("link"), 0);
  EXPECT_EQ(read_file("target"), "T");
}

// Create-new takes a name nobody has, never through a link, and a file
// made private stays so until it gets another file's permissions.
TEST_F(DosFileTest, CreateNewRefusesTakenNamesAndLinks) {
  write_file("PWRD", "levels");
  EXPECT_EQ(pc::dos_create_new("pwrd"), -80);
  symlink("elsewhere/victim", path("PWRD.Q00").c_str());
  symlink("PWRD", path("PWRD.Q01").c_str());
  EXPECT_EQ(pc::dos_create_new("PWRD.Q00"), -80);
  EXPECT_EQ(pc::dos_create_new("PWRD.Q01"), -80);
  EXPECT_FALSE(std::filesystem::exists(path("elsewhere")));
  EXPECT_EQ(read_file("PWRD"), "levels");

  unsigned old_mask = pc::umask(077);
  int h = pc::dos_create_new("PWRD.Q02");
  EXPECT_EQ(pc::umask(old_mask), 077u);
  ASSERT_GE(h, 0);
  struct stat st;
  stat(path("PWRD.Q02").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  chmod(path("PWRD").c_str(), 0640);
  EXPECT_EQ(pc::copy_permissions("PWRD", h), 0);
  stat(path("PWRD.Q02").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(pc::copy_permissions("none", h), -2);
  EXPECT_EQ(pc::last_error(), 2);
  EXPECT_EQ(pc::dos_commit(h), 0);
  pc::dos_close(h);
}

// A door that may not give its file PWRD's group gives that group's
// rights to nobody: the file's own group gets what everyone gets.
TEST_F(DosFileTest, PermissionsForAnotherGroupGoNoFurtherThanEveryone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up a file of a group the door lacks";
  const uid_t door = 65534;
  const gid_t doors_group = 65534, pwrd_group = 0;
  write_file("PWRD", "levels");
  chown(path("PWRD").c_str(), door, pwrd_group);
  chmod(path("PWRD").c_str(), 0640);
  chown(dir_.c_str(), door, doors_group);
  pid_t pid = fork();
  if (pid == 0) {
    gid_t none[1] = {doors_group};
    if (setgroups(1, none) != 0 || setgid(doors_group) != 0 || setuid(door) != 0) _exit(2);
    int h = pc::dos_create_new("NEW");
    _exit(h >= 0 && pc::copy_permissions("PWRD", h) == 0 ? 0 : 3);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_EQ(WEXITSTATUS(st), 0);
  struct stat made;
  ASSERT_EQ(stat(path("NEW").c_str(), &made), 0);
  EXPECT_EQ(made.st_gid, doors_group);
  EXPECT_EQ(made.st_mode & 0777, 0600u);
}

TEST_F(DosFileTest, TrueNameFollowsLinksToTheCanonicalPath) {
  std::filesystem::create_directories(path("pcb/main"));
  write_file("pcb/main/PWRD", "levels");
  symlink("../pcb/main/PWRD", (std::filesystem::create_directories(path("node1")), path("node1/PWRD")).c_str());
  std::string real = std::filesystem::canonical(path("pcb/main/PWRD")).string();
  char out[512];
  struct Case {
    const char* name;
    std::string want;  // empty: refused
  } cases[] = {
      {"node1/PWRD", real},
      {"NODE1\\pwrd", real},
      {"pcb/main/../main/PWRD", real},
      {"pcb/main/NEW", std::filesystem::canonical(path("pcb/main")).string() + "/NEW"},
      {"nodir/PWRD", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.want.empty()) {
      EXPECT_EQ(pc::truename(c.name, out, sizeof out), -1);
      EXPECT_EQ(pc::last_error(), 3);
    } else {
      ASSERT_EQ(pc::truename(c.name, out, sizeof out), 0);
      EXPECT_EQ(std::string(out), c.want);
    }
  }
  EXPECT_EQ(pc::truename("node1/PWRD", out, 4), -1);  // no room: nothing cut short
}

TEST_F(DosFileTest, FindFirstAndNextMatchDosPatternsOnDosNames) {
  for (const char* f : {"PWRD", "PWRD.Q00", "pwrd.q1z", "PWRD.QA", "PWRD.LCK", "PWRD2.Q00",
                        "a-long-name.txt", "two.dots.txt"})
    write_file(f, "x");
  std::filesystem::create_directory(path("SUB"));
  symlink("gone", path("PWRD.Q99").c_str());  // a planted link that leads nowhere
  auto found = [](const char* pattern, uint8_t attrib = 0) {
    std::vector<std::string> names;
    pc::FindData f;
    for (int r = pc::findfirst(pattern, &f, attrib); r == 0; r = pc::findnext(&f))
      names.push_back(f.name);
    std::sort(names.begin(), names.end());
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(found("PWRD.Q??"), (V{"PWRD.Q00", "PWRD.Q99", "PWRD.QA", "pwrd.q1z"}));
  EXPECT_EQ(found("pwrd.*"), (V{"PWRD", "PWRD.LCK", "PWRD.Q00", "PWRD.Q99", "PWRD.QA", "pwrd.q1z"}));
  EXPECT_EQ(found("*.*").size(), 7u);  // no directory, no long name
  EXPECT_EQ(found("S*", pc::ATTR_DIRECTORY), (V{"SUB"}));
  EXPECT_EQ(found(".\\PWRD?.Q0?"), (V{"PWRD.Q00", "PWRD2.Q00"}));
  pc::FindData f;
  EXPECT_EQ(pc::findfirst("NONE.*", &f, 0), -1);
  EXPECT_EQ(pc::last_error(), 18);
  EXPECT_EQ(pc::findfirst("nodir/*.*", &f, 0), -1);
  EXPECT_EQ(pc::last_error(), 3);
  ASSERT_EQ(pc::findfirst("PWRD.LCK", &f, 0), 0);
  EXPECT_EQ(f.size, 1u);
  EXPECT_EQ(f.attrib, pc::ATTR_ARCHIVE);
}

// Region locks exclude other processes, and a lock goes with its holder.
TEST_F(DosFileTest, RegionLocksExcludeOtherProcessesUntilReleased) {
  write_file("PWRD.LCK", "");
  int h = pc::dos_open("PWRD.LCK", pc::ACCESS_READWRITE | pc::SHARE_DENY_NONE);
  ASSERT_GE(h, 0);
  ASSERT_EQ(pc::lock(h, 0, 1), 0);
  auto other_locks = [] {
    pid_t pid = fork();
    if (pid == 0) {
      int mine = pc::dos_open("PWRD.LCK", pc::ACCESS_READWRITE | pc::SHARE_DENY_NONE);
      if (pc::lock(mine, 0, 1) == 0) _exit(0);
      _exit(pc::last_error());
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WEXITSTATUS(st);
  };
  EXPECT_EQ(other_locks(), 33);
  EXPECT_EQ(pc::unlock(h, 0, 1), 0);
  EXPECT_EQ(other_locks(), 0);
  pc::dos_close(h);

  int ro = pc::dos_open("PWRD.LCK", pc::ACCESS_READ | pc::SHARE_DENY_NONE);
  EXPECT_EQ(pc::lock(ro, 0, 1), -1);
  EXPECT_EQ(pc::last_error(), 5);
  pc::dos_close(ro);
}

// As DOS closes what a program left open when it ends: a file held
// exclusively is free again once its machine is gone.
TEST_F(DosFileTest, FilesLeftOpenCloseWithTheirMachine) {
  write_file("PWRD", "levels");
  int h = pc::dos_open("PWRD", pc::ACCESS_READWRITE | pc::SHARE_DENY_ALL);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pc::dos_open("PWRD", pc::ACCESS_READ), -32);  // held: a sharing violation
  pc::testing::shutdown();
  pc::testing::boot();
  int again = pc::dos_open("PWRD", pc::ACCESS_READWRITE | pc::SHARE_DENY_ALL);
  EXPECT_EQ(again, h);  // the first handle, on a fresh handle table
  pc::dos_close(again);
}

TEST_F(DosFileTest, ChsizeCutsAFileThroughItsStream) {
  write_file("QUOTIX.LOG", "whole entry\r\npartial");
  pc::File* f = pc::fopen("QUOTIX.LOG", "a");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc::chsize(pc::fileno(f), 13), 0);
  pc::fputs("next\n", f);
  pc::fclose(f);
  EXPECT_EQ(read_file("QUOTIX.LOG"), "whole entry\r\nnext\r\n");
  EXPECT_EQ(pc::chsize(99, 0), -1);
  EXPECT_EQ(pc::last_error(), 6);
}

TEST_F(DosFileTest, TheNulDeviceSwallowsWrites) {
  pc::File* f = pc::fopen("NUL", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc::fputs("gone", f), 0);
  pc::fclose(f);
  EXPECT_FALSE(std::filesystem::exists(path("NUL")));
}

}  // namespace

namespace {

// A host error DOS has no code for is general failure, said in the host's
// own words, never passed off as access denied; a link where none may be
// followed says so.
TEST_F(DosFileTest, HostErrorsWithoutADosCodeSayTheHostsReason) {
  std::filesystem::create_directory(path("folder"));
  EXPECT_EQ(pc::rename("folder", "folder\\inside"), -pc::DOS_GENERAL_FAILURE);  // EINVAL
  EXPECT_EQ(pc::last_error(), pc::DOS_GENERAL_FAILURE);
  EXPECT_STREQ(pc::dos_error_text(pc::last_error()), "invalid argument");

  write_file("real", "r");
  std::filesystem::create_symlink(path("real"), path("LINK"));
  EXPECT_EQ(pc::dos_open_no_link("LINK", pc::ACCESS_READWRITE), -pc::DOS_GENERAL_FAILURE);
  EXPECT_STREQ(pc::dos_error_text(pc::last_error()), "a symbolic link, never followed");
  int h = pc::dos_open_no_link("real", pc::ACCESS_READWRITE);
  EXPECT_GE(h, 0);
  pc::dos_close(h);
  // A failure with a code of its own has its own text again.
  EXPECT_LT(pc::dos_open("nothere", pc::ACCESS_READ), 0);
  EXPECT_STREQ(pc::dos_error_text(pc::last_error()), "file not found");
  EXPECT_STREQ(pc::dos_error_text(pc::DOS_GENERAL_FAILURE), "general failure (I/O error)");
}

// A held lock names its holder as far as the host can: a record lock its
// process, an open-file lock (which has none) a program of this machine.
TEST_F(DosFileTest, ALockHolderIsNamedWhereTheHostCan) {
  write_file("PWRD.LCK", "");
  int h = pc::dos_open("PWRD.LCK", pc::ACCESS_READWRITE | pc::SHARE_DENY_NONE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pc::lock_holder(h, 0, 1), 0);
  for (int cmd : {F_SETLK, F_OFD_SETLK}) {
    // A reader's lock is enough to keep a writer out.
    test_support::LockHolder other(path("PWRD.LCK").c_str(), F_RDLCK, 0, 1, cmd);
    ASSERT_TRUE(other.holds());
    EXPECT_EQ(pc::lock(h, 0, 1), -1);
    EXPECT_EQ(pc::lock_holder(h, 0, 1), cmd == F_SETLK ? int(other.pid()) : pc::LOCK_HOLDER_HERE);
  }
  EXPECT_EQ(pc::lock_holder(h, 0, 1), 0);
  pc::dos_close(h);
}

// Another program's sharing marks keep out what they deny, whatever lock
// the test takes; two opens testing at the same moment do not keep each
// other out.
TEST_F(DosFileTest, SharingTestsFindTrueConflictsAndNoFalseOnes) {
  write_file("QUOTIX.LOG", "");
  int held = pc::dos_open("QUOTIX.LOG", pc::ACCESS_READ | pc::SHARE_DENY_WRITE);
  ASSERT_GE(held, 0);
  EXPECT_EQ(open_in_other_process("QUOTIX.LOG", pc::ACCESS_READWRITE | pc::SHARE_COMPAT), -32);
  EXPECT_EQ(open_in_other_process("QUOTIX.LOG", pc::ACCESS_READWRITE | pc::SHARE_DENY_NONE) >= 0,
            true);
  pc::dos_close(held);
  constexpr int kOpeners = 8, kOpens = 200;
  std::vector<pid_t> kids;
  for (int k = 0; k < kOpeners; ++k) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kOpens; ++i) {
        int h = pc::dos_open("QUOTIX.LOG", pc::ACCESS_READWRITE | pc::SHARE_COMPAT);
        if (h < 0) _exit(1);
        pc::dos_close(h);
      }
      _exit(0);
    }
    kids.push_back(pid);
  }
  int refused = 0;
  for (pid_t k : kids) {
    int st = 0;
    waitpid(k, &st, 0);
    refused += !WIFEXITED(st) || WEXITSTATUS(st) != 0;
  }
  EXPECT_EQ(refused, 0);
}

// A file made in a folder gets the folder's read and write bits, less the
// umask; never execute.
TEST_F(DosFileTest, PermissionsFromAFolderAreItsReadAndWriteBits) {
  const struct {
    mode_t folder, mask, file;
  } rows[] = {{0755, 022, 0644}, {0775, 002, 0664}, {0777, 0, 0666}, {0700, 0, 0600},
              {0777, 027, 0640}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folder);
    std::filesystem::create_directory(path("f"));
    chmod(path("f").c_str(), row.folder);
    int h = pc::dos_create_new("f\\NEW");
    ASSERT_GE(h, 0);
    mode_t old = umask(row.mask);
    EXPECT_EQ(pc::copy_permissions("f", h), 0);
    umask(old);
    pc::dos_close(h);
    struct stat st;
    ASSERT_EQ(stat(path("f/NEW").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, row.file);
    std::filesystem::remove_all(path("f"));
  }
}

// Extended open makes the file where a link leads when it is not there
// yet, as fopen does, and says whether it opened or made it.
TEST_F(DosFileTest, ExtendedOpenOpensOrMakesAndSaysWhich) {
  std::filesystem::create_directory(path("pcb"));
  std::filesystem::create_symlink("pcb/QUOTIX.LOG", path("QUOTIX.LOG"));
  const uint8_t mode = pc::ACCESS_READWRITE | pc::SHARE_DENY_NONE;
  const uint8_t both = pc::OPEN_IF_EXISTS | pc::CREATE_IF_MISSING;
  int taken = 0;
  int h = pc::dos_extended_open("QUOTIX.LOG", mode, both, &taken);
  ASSERT_GE(h, 0);
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(pc::dos_write(h, "x", 1), 1);
  pc::dos_close(h);
  EXPECT_EQ(read_file("pcb/QUOTIX.LOG"), "x");
  h = pc::dos_extended_open("QUOTIX.LOG", mode, both, &taken);
  ASSERT_GE(h, 0);
  EXPECT_EQ(taken, 1);
  pc::dos_close(h);
  EXPECT_EQ(pc::dos_extended_open("nothere", mode, pc::OPEN_IF_EXISTS, &taken), -2);
  EXPECT_EQ(pc::dos_extended_open("QUOTIX.LOG", mode, pc::CREATE_IF_MISSING, &taken), -80);
}

}  // namespace
