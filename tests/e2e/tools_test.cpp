// The sysop's file makers: what they write is what the kit and the door
// read back (through wicket-info and mkusersys --show), and bad values are
// refused rather than cut.
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

struct ToolRun {
  int rc;
  std::string out;
};

ToolRun run_tool(const std::vector<std::string>& argv, const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<std::string> full = argv;
  full[0] = binary_dir() + "/" + argv[0];
  Process p(full, {}, dir, dir / "tool.out");
  auto rc = p.wait_for(seconds(20));
  return {rc.value_or(-1), read_file(dir / "tool.out")};
}

fs::path scratch(const std::string& name) {
  fs::path d = fs::path(binary_dir()) / "e2e-nodes" / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(Tools, DropFilesReadBackThroughTheKit) {
  struct Case {
    const char* name;
    std::vector<std::string> make;  // tool and its options; the file is written as `file`
    const char* file;
    std::vector<std::string> expect;  // wicket-info lines
  };
  const Case cases[] = {
      {"pcbsys_local",
       {"mkpcbsys"},
       "PCBOARD.SYS",
       {"wk_baud_rate=\"Local\"", "wk_port=0", "wk_min_left=60", "wk_fullname=\"JOHN SYSOP-TEST \"",
        "wk_firstname=\"JOHN\"", "wk_graphics=1", "wk_ANSI=1", "wk_node=\"1\"", "result=0"}},
      {"pcbsys_remote",
       {"mkpcbsys", "--name", "JANE Q DOE", "--speed", "2400", "--node", "300", "--minutes", "45",
        "--event", "02:00", "--event-active", "--graphics", "7", "--error-corrected"},
       "PCBOARD.SYS",
       {"wk_baud_rate=\"2400\"", "wk_port=1", "wk_aport=\"1\"", "wk_min_left=45",
        "wk_fullname=\"JANE Q DOE\"", "wk_node=\"300\"", "wk_non_ibm=1", "wk_graphics=0",
        "wk_event_time=\"02:00\"", "wk_event_active=1", "wk_error_connection=1",
        "wk_dropfile_size=131", "result=0"}},
      {"doorsys_lf",
       {"mkdoorsys", "--lf", "--port", "2", "--name", "ANN LEE", "--minutes", "25", "--node", "7"},
       "DOOR.SYS",
       {"wk_port=2", "wk_fullname=\"ANN LEE\"", "wk_firstname=\"ANN\"", "wk_min_left=25",
        "wk_node=\"7\"", "wk_security_level=\"10\"", "result=0"}},
      {"doorsys_crlf_local",
       {"mkdoorsys", "--port", "0"},
       "DOOR.SYS",
       {"wk_baud_rate=\"Local\"", "wk_port=0", "wk_fullname=\"JOHN SYSOP-TEST\"", "result=0"}},
      {"door32_socket",
       {"mkdoorsys", "--door32", "--lf", "--port", "1", "--handle", "7", "--name", "ANN LEE",
        "--security", "20", "--minutes", "25", "--node", "7"},
       "door32.sys",
       {"wk_DOOR32=1", "wk_comm_type=2", "wk_comm_handle=7", "wk_port=1",
        "wk_fullname=\"ANN LEE\"", "wk_alias=\"ANN\"", "wk_user.security=20", "wk_min_left=25",
        "wk_node=\"7\"", "result=0"}},
      {"door32_local",
       {"mkdoorsys", "--door32"},
       "DOOR32.SYS",
       {"wk_comm_type=0", "wk_port=0", "wk_baud_rate=\"Local\"", "result=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = scratch(std::string("tools_") + c.name);
    std::vector<std::string> make = c.make;
    make.insert(make.end(), {"-o", c.file});
    ToolRun made = run_tool(make, dir);
    ASSERT_EQ(made.rc, 0) << made.out;
    ToolRun info = run_tool({"wicket-info", c.file}, dir);
    ASSERT_EQ(info.rc, 0) << info.out;
    auto lines = lines_of(info.out);
    for (const auto& want : c.expect)
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want << " not in:\n"
                                                                          << info.out;
  }
  // Line ends as asked: LF only, or CR LF.
  EXPECT_EQ(read_file(fs::path(binary_dir()) / "e2e-nodes/tools_doorsys_lf/DOOR.SYS").find('\r'),
            std::string::npos);
  std::string crlf =
      read_file(fs::path(binary_dir()) / "e2e-nodes/tools_doorsys_crlf_local/DOOR.SYS");
  EXPECT_EQ(crlf.rfind("COM0:\r\n", 0), 0u);
}

TEST(Tools, UsersSysCountersRoundTrip) {
  fs::path dir = scratch("tools_users");
  ToolRun made = run_tool(
      {"mkusersys", "--level", "276", "--calls", "65535", "--uploads", "3", "--downloads", "12",
       "--ul-bytes", "-2147483648", "--dl-bytes", "400000", "--messages", "4", "-o", "USERS.SYS"},
      dir);
  ASSERT_EQ(made.rc, 0) << made.out;
  std::string bytes = read_file(dir / "USERS.SYS");
  ASSERT_EQ(bytes.size(), 258u);
  EXPECT_EQ(word_at(bytes, 145), 276);
  EXPECT_EQ(word_at(bytes, 147), 65535);
  EXPECT_EQ(bytes.substr(232, 4), std::string("\0\0\0\x80", 4));
  ToolRun shown = run_tool({"mkusersys", "--show", "USERS.SYS"}, dir);
  ASSERT_EQ(shown.rc, 0) << shown.out;
  EXPECT_EQ(shown.out,
            "level      276\ncalls      65535\nuploads    3\ndownloads  12\n"
            "ul-bytes   -2147483648\ndl-bytes   400000\nmessages   4\n");
}

TEST(Tools, BadValuesAreRefusedAndNothingIsWritten) {
  struct Case {
    std::vector<std::string> argv;
    const char* says;
  };
  const Case cases[] = {
      {{"mkpcbsys", "--minutes", "abc", "-o", "OUT"}, "--minutes wants a number"},
      {{"mkpcbsys", "--name", "A NAME FAR LONGER THAN TWENTY-FIVE", "-o", "OUT"},
       "--name holds at most 25 characters"},
      {{"mkpcbsys", "--logon", "25:00", "-o", "OUT"}, "--logon wants a time of day"},
      {{"mkpcbsys"}, "no output file"},
      {{"mkusersys", "--level", "65536", "-o", "OUT"}, "--level wants a number from 0 to 65535"},
      {{"mkdoorsys", "--graphics", "XX", "-o", "OUT"}, "--graphics wants GR, NG or 7E"},
      {{"mkdoorsys", "--bogus", "-o", "OUT"}, "unknown option --bogus"},
      {{"mkdoorsys", "--handle", "5", "-o", "OUT"}, "are for DOOR32.SYS (--door32)"},
      {{"mkdoorsys", "--handle", "-1", "-o", "OUT"}, "are for DOOR32.SYS (--door32)"},
      {{"mkdoorsys", "--door32", "--comm-type", "3", "-o", "OUT"}, "--comm-type wants a number"},
      {{"mkdoorsys", "--door32", "--handle", "5", "-o", "OUT"}, "a local DOOR32.SYS"},
  };
  fs::path dir = scratch("tools_refused");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0] + " " + c.says);
    fs::remove(dir / "OUT");
    ToolRun r = run_tool(c.argv, dir);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "OUT"));
  }
}

}  // namespace
}  // namespace e2e
