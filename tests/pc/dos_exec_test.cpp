// Running programs from the door, and the environment they see.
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
