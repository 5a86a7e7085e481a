// Running programs from the door, and the environment they see.
#include <pty.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/pc/dos_fixture.h"

namespace {

using dos_test::DosTest;
class ExecTest : public DosTest {};

TEST_F(ExecTest, SpawnWaitsAndReturnsTheExitCode) {
  const char* ok[] = {"sh", "-c", "echo ran > ran.txt; exit 3", nullptr};
  EXPECT_EQ(pc::spawn("sh", ok), 3);
  EXPECT_EQ(read_file("ran.txt"), "ran\n");
  // Arguments are passed as they are; no shell reads them.
  const char* quoted[] = {"touch", "a b;c", nullptr};
  EXPECT_EQ(pc::spawn("touch", quoted), 0);
  EXPECT_TRUE(std::filesystem::exists(path("a b;c")));
}

TEST_F(ExecTest, AProgramThatCannotRunGivesMinusOne) {
  const char* args[] = {"no-such-program-here", nullptr};
  EXPECT_EQ(pc::spawn("no-such-program-here", args), -1);
  EXPECT_EQ(pc::last_error(), 2);
  EXPECT_EQ(pc::spawn("C:\\NOWHERE\\X.EXE", args), -1);
  write_file("notexec", "data");
  EXPECT_EQ(pc::spawn("./notexec", args), -1);
}

TEST_F(ExecTest, AProgramNamedByADosPathIsFound) {
  write_file("tools/run.sh", "#!/bin/sh\nexit $1\n");
  std::filesystem::permissions(path("tools/run.sh"), std::filesystem::perms::owner_all);
  const char* args[] = {"RUN.SH", "9", nullptr};
  EXPECT_EQ(pc::spawn("TOOLS\\RUN.SH", args), 9);
}

// The program's standard handles belong to the sysop: the console's
// terminal when it has its own, and never a caller's line on stdio.
class ExecTerminalTest : public DosTest {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    pty_ = name;
    DosTest::SetUp();
  }
  void TearDown() override {
    DosTest::TearDown();
    close(master_);
    close(slave_);
  }
  pc::testing::Settings settings() override {
    if (caller_on_stdio_) return {{"PC_CONSOLE", "none"}, {"PC_COM1", "stdio"}};
    return {{"PC_CONSOLE", pty_}};
  }
  // What the program finds on its handles 0, 1 and 2.
  std::string program_handles() {
    const char* args[] = {"sh", "-c",
                          "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); "
                          "c=$(readlink /proc/$$/fd/2); echo \"$a $b $c\" > fds.txt",
                          nullptr};
    EXPECT_EQ(pc::spawn("sh", args), 0);
    std::string fds = read_file("fds.txt");
    return fds.empty() ? fds : fds.substr(0, fds.size() - 1);
  }
  int master_ = -1, slave_ = -1;
  std::string pty_;
  bool caller_on_stdio_ = false;
};

TEST_F(ExecTerminalTest, AProgramRunsOnTheConsolesOwnTerminal) {
  EXPECT_EQ(program_handles(), pty_ + " " + pty_ + " " + pty_);
}

class ExecCallerOnStdioTest : public ExecTerminalTest {
 protected:
  void SetUp() override {
    caller_on_stdio_ = true;
    ExecTerminalTest::SetUp();
  }
};

TEST_F(ExecCallerOnStdioTest, AProgramNeverGetsTheCallersLine) {
  EXPECT_EQ(program_handles(), "/dev/null /dev/null /dev/null");
}

TEST(DosEnvironment, ComspecIsAlwaysThere) {
  const char* saved = ::getenv("COMSPEC");
  std::string keep = saved ? saved : "";
  ::unsetenv("COMSPEC");
  ::setenv("SHELL", "/bin/bash", 1);
  EXPECT_STREQ(pc::getenv("COMSPEC"), "/bin/bash");
  ::setenv("COMSPEC", "/bin/dash", 1);
  EXPECT_STREQ(pc::getenv("COMSPEC"), "/bin/dash");
  EXPECT_EQ(pc::getenv("NO_SUCH_VARIABLE_HERE"), nullptr);
  if (saved) ::setenv("COMSPEC", keep.c_str(), 1); else ::unsetenv("COMSPEC");
}

}  // namespace
