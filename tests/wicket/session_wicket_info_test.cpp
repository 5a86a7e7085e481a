// wicket-info, run as the sysop runs it: what it prints for a drop file
// and a users file, with the passwords masked.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/session_fixture.h"
#include "tests/support/shell_output.h"

namespace session_test {
namespace {

struct ToolRun {
  std::string out;
  int status;
};

ToolRun wicket_info(const std::string& args, const std::string& env = "") {
  // Tests run in the build folder, which QUOTIX_BINARY_DIR names too.
  const char* build = std::getenv("QUOTIX_BINARY_DIR");
  std::string tool = (build ? std::string(build) : std::filesystem::current_path().string()) +
                     "/wicket-info";
  std::string command =
      "PC_CLOCK=virtual:1994-03-05T10:00:00 " + env + " " + tool + " " + args + " 2>/dev/null";
  ToolRun run{"", -1};
  run.out = test_support::shell_output(command, &run.status);
  return run;
}

class WicketInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("wicket_info_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return (dir_ / name).string();
  }
  std::filesystem::path dir_;
};

TEST_F(WicketInfoTest, SynchronetStylePcboardSys) {
  // Synchronet writes 144 bytes with the port as an ASCII digit.
  Bytes file = pcboard14();
  file.resize(144, 0);
  put(file, wk_pcb14::port, "3");
  put(file, wk_pcb14::full_name, "ANNE O'NEIL \x84");
  std::string pcboard = write("PCBOARD.SYS", file);
  Bytes before = file;

  ToolRun run = wicket_info(pcboard);
  EXPECT_EQ(run.status, 0);
  for (const char* line : {"wk_PCB=1\n", "wk_PCB12=0\n", "wk_port=3\n", "wk_aport=\"3\"\n",
                           "wk_baud_rate=\"2400\"\n", "wk_firstname=\"JOHN\"\n",
                           "wk_fullname=\"ANNE O'NEIL \\x84\"\n", "wk_node=\"7\"\n",
                           "wk_min_left=45\n", "wk_time_credit=10\n", "wk_dropfile_size=144\n",
                           "wk_conf_joined=\"\\x01\\x02\\x03\\x04\\x05\"\n",
                           "wk_password=\"****** (6)\"\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }
  EXPECT_EQ(run.out.find("SECRET"), std::string::npos);
  EXPECT_EQ(run.out.substr(run.out.size() - 9), "result=0\n");

  std::ifstream in(pcboard, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), before);  // nothing written back
}

TEST_F(WicketInfoTest, DoorSysWithUsersFileAndAShortFile) {
  std::string users_path = write("USERS", [] {
    Bytes users = users_record("FIRST", "X", 1);
    Bytes second = users_record("MARY JANE WATSON", "NEW YORK", 20);
    users.insert(users.end(), second.begin(), second.end());
    return users;
  }());
  std::vector<std::string> text = door_sys_lines();
  line(text, wk_door_sys::user_record) = "2";
  std::string door = lines(text);
  std::string door_path = write("DOOR.SYS", Bytes(door.begin(), door.end()));

  ToolRun run = wicket_info(door_path + " " + users_path);
  EXPECT_EQ(run.status, 0);
  for (const char* line : {"wk_GAP=1\n", "wk_baud_rate=\"14400\"\n", "wk_sysop_name=\"THE SYSOP\"\n",
                           "wk_msgs_left=\"34\"\n", "wk_user.city=\"NEW YORK\"\n",
                           "wk_user.security=20\n", "wk_user.pwrd=\"****** (3)\"\n",
                           "wk_password=\"****** (8)\"\n", "wk_user.comment1=\" \"\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }
  EXPECT_EQ(run.out.find("PASSWORD\""), std::string::npos);
  // Each row of the layout: its line, its name and the members it fills.
  EXPECT_NE(run.out.find("# line 10, full name: wk_fullname wk_user.name wk_firstname\n"),
            std::string::npos)
      << run.out;

  // 31 lines: the members of the later lines are not the file's.
  text.resize(wk_door_sys_short_lengths[0]);
  door = lines(text);
  door_path = write("DOOR.SYS", Bytes(door.begin(), door.end()));
  run = wicket_info(door_path);
  EXPECT_NE(run.out.find("wk_dload_limit=512\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("wk_sysop_name"), std::string::npos) << run.out;
}

// DOOR32.SYS as read, without wiring anything: a tool never takes the
// caller's connection.
TEST_F(WicketInfoTest, Door32SysMembers) {
  std::string text = lines({"2", "5", "38400", "Tallyward BBS", "17", "MARY JANE WATSON", "MJ", "20",
                            "45", "1", "3"},
                           "\n");
  ToolRun run = wicket_info(write("door32.sys", Bytes(text.begin(), text.end())));
  EXPECT_EQ(run.status, 0);
  for (const char* line : {"wk_DOOR32=1\n", "wk_comm_type=2\n", "wk_comm_handle=5\n",
                           "wk_port=1\n", "wk_fullname=\"MARY JANE WATSON\"\n",
                           "wk_firstname=\"MARY\"\n", "wk_alias=\"MJ\"\n",
                           "wk_user.security=20\n", "wk_min_left=45\n", "wk_node=\"3\"\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }
}

// The exit status is the kit's result; a usage error and a bad setting
// have codes of their own, so a script can tell them apart.
TEST_F(WicketInfoTest, ExitStatusTellsResultUsageAndSetting) {
  const struct {
    std::string args;
    std::string env;
    std::string out;
    int status;
  } rows[] = {
      {(dir_ / "CHAIN.TXT").string(), "", "result=3\n", 3},
      {(dir_ / "PCBOARD.SYS").string(), "", "result=1\n", 1},
      {(dir_ / "DOOR32.SYS").string(), "", "result=2\n", 2},
      {"", "", "", 64},
      {"A B C", "", "", 64},
      {"x", "PC_UART=8086", "", 78},
      // The door's own wiring is none of its business: no line is opened.
      {(dir_ / "CHAIN.TXT").string(), "PC_COM1=/nonexistent/line PC_CONSOLE=attach:", "result=3\n",
       3},
  };
  write("DOOR32.SYS", Bytes{'C', 'O', 'M', '1', ':', '\r', '\n'});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args + row.env);
    ToolRun run = wicket_info(row.args, row.env);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.status, row.status);
  }
}

}  // namespace
}  // namespace session_test
