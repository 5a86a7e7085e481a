// The sysop's file makers: what they write is what the kit and the door
// read back (through wicket-info and mkusersys --show), and bad values are
// refused rather than cut.
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

struct ToolRun {
  int rc;
  std::string out;  // standard output and error together
  std::string err;  // standard error alone
};

ToolRun run_tool(const std::vector<std::string>& argv, const fs::path& dir,
                 const std::vector<std::string>& env = {}) {
  fs::create_directories(dir);
  std::vector<std::string> full = argv;
  full[0] = binary_dir() + "/" + argv[0];
  int rc;
  {
    Process p(full, env, dir, dir / "tool.out");
    rc = p.wait_for(seconds(20)).value_or(-1);
  }
  std::string both = read_file(dir / "tool.out");
  Process p(full, env, dir, dir / "tool.stdout", dir / "tool.stderr");
  p.wait_for(seconds(20));
  return {rc, both, read_file(dir / "tool.stderr")};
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
       {"mkdoorsys", "--door32", "--lf", "--comm-type", "2", "--handle", "7", "--name", "ANN LEE",
        "--security", "20", "--minutes", "25", "--node", "7"},
       "door32.sys",
       {"wk_DOOR32=1", "wk_comm_type=2", "wk_comm_handle=7", "wk_port=1", "wk_fullname=\"ANN LEE\"",
        "wk_alias=\"ANN\"", "wk_user.security=20", "wk_min_left=25", "wk_node=\"7\"", "result=0"}},
      {"door32_local",
       {"mkdoorsys", "--door32"},
       "DOOR32.SYS",
       {"wk_comm_type=0", "wk_port=0", "wk_baud_rate=\"Local\"", "result=0"}},
      // As today's hosts write them: whole speeds, four-digit years, limits
      // past 16 bits (saturated as the kit reads them).
      {"doorsys_hosts",
       {"mkdoorsys", "--port", "1", "--speed", "921600", "--last-date", "01-01-1971", "--kbytes",
        "99999", "--event", "none"},
       "DOOR.SYS",
       {"wk_baud_rate=\"921600\"", "wk_bps_open=\"921600\"", "wk_user.last_date=\"710101\"",
        "wk_dload_limit=32767", "wk_event_time=\"\"", "result=0"}},
      {"door32_hosts",
       {"mkdoorsys", "--door32", "--handle", "-1", "--speed", "38400000"},
       "DOOR32.SYS",
       {"wk_comm_type=2", "wk_comm_handle=-1", "wk_baud_rate=\"38400000\"", "result=0"}},
      {"pcbsys_fast",
       {"mkpcbsys", "--speed", "115200", "--dte", "921600"},
       "PCBOARD.SYS",
       {"wk_baud_rate=\"11520\"", "wk_bps_open=\"92160\"", "wk_port=1", "result=0"}},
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
      {{"mkpcbsys", "--logon", "25:00", "-o", "OUT"}, "--logon: \"25:00\" is not a time HH:MM"},
      {{"mkpcbsys", "--speed", "fast", "-o", "OUT"}, "--speed: \"fast\" is not a speed"},
      {{"mkpcbsys", "--graphics", "Q", "-o", "OUT"}, "--graphics: \"Q\" is not one of"},
      {{"mkpcbsys"}, "no output file"},
      {{"mkusersys", "--level", "65536", "-o", "OUT"}, "--level wants a number from 0 to 65535"},
      {{"mkdoorsys", "--graphics", "XX", "-o", "OUT"}, "--graphics: \"XX\" is not GR, NG or 7E"},
      {{"mkdoorsys", "--speed", "hello", "-o", "OUT"}, "--speed: \"hello\" is not a speed"},
      {{"mkdoorsys", "--last-date", "1-2-93", "-o", "OUT"},
       "--last-date: \"1-2-93\" is not a date"},
      {{"mkdoorsys", "--port", "COM", "-o", "OUT"}, "--port: \"COM\" is not a port"},
      {{"mkdoorsys", "--bogus", "-o", "OUT"}, "unknown option --bogus"},
      {{"mkdoorsys", "--handle", "5", "-o", "OUT"}, "--handle is for DOOR32.SYS (--door32)"},
      {{"mkdoorsys", "--handle", "-1", "-o", "OUT"}, "--handle is for DOOR32.SYS (--door32)"},
      {{"mkdoorsys", "--door32", "--comm-type", "3", "-o", "OUT"},
       "--comm-type: \"3\" is not a comm type 0, 1 or 2"},
      {{"mkdoorsys", "--door32", "--city", "X", "-o", "OUT"}, "--city is for DOOR.SYS"},
  };
  fs::path dir = scratch("tools_refused");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0] + " " + c.says);
    fs::remove(dir / "OUT");
    ToolRun r = run_tool(c.argv, dir);
    EXPECT_EQ(r.rc, 64);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; " + c.argv[0] + " --help tells more\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "OUT"));
  }
}

// Every tool as a sysop expects it: --help and --version on standard
// output with 0, whatever PC_CONSOLE says, LF line ends; an unknown option
// 64; a file it cannot read or write 74, the file named, no --help hint.
TEST(Tools, SpeakAsSysopsExpect) {
  fs::path dir = scratch("tools_conventions");
  write_file(dir / "SHORT.SYS", std::string(100, '\0'));
  for (const char* tool : {"wicket-info", "mkpcbsys", "mkdoorsys", "mkusersys"}) {
    SCOPED_TRACE(tool);
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{}, std::vector<std::string>{"PC_CONSOLE=none"}}) {
      ToolRun help = run_tool({tool, "--help"}, dir, env);
      EXPECT_EQ(help.rc, 0);
      EXPECT_EQ(help.out.rfind("Usage: " + std::string(tool), 0), 0u) << help.out;
      EXPECT_EQ(help.err, "");
      EXPECT_EQ(help.out.find('\r'), std::string::npos);
      ToolRun version = run_tool({tool, "--version"}, dir, env);
      EXPECT_EQ(version.rc, 0);
      EXPECT_EQ(version.out, std::string(tool) + " (WICKET door kit) 1.4\n");
    }
    ToolRun bogus = run_tool({tool, "--bogus"}, dir);
    EXPECT_EQ(bogus.rc, 64);
    EXPECT_NE(bogus.err.find("unknown option --bogus"), std::string::npos) << bogus.err;
  }
  const struct {
    std::vector<std::string> argv;
    const char* says;
  } io[] = {
      {{"mkpcbsys", "-o", "/nonexistent/x"}, "mkpcbsys: cannot write /nonexistent/x: "},
      {{"mkdoorsys", "-o", "/nonexistent/x"}, "mkdoorsys: cannot write /nonexistent/x: "},
      {{"mkusersys", "-o", "/nonexistent/x"}, "mkusersys: cannot write /nonexistent/x: "},
      {{"mkusersys", "--show", "/nonexistent/x"}, "mkusersys: cannot read /nonexistent/x: "},
      {{"mkusersys", "--show", "SHORT.SYS"},
       "mkusersys: SHORT.SYS is 100 bytes, shorter than the 258 that hold the counters"},
  };
  // A drop file whose field is not what its kind says: the file, the line
  // and the field named, the kit's result as the status.
  write_file(dir / "DOOR.SYS", "hello\r\n");
  ToolRun junk = run_tool({"wicket-info", "DOOR.SYS"}, dir);
  EXPECT_EQ(junk.rc, 2);
  EXPECT_EQ(junk.err,
            "wicket-info: DOOR.SYS: the drop file's contents are not valid (line 1, port COMn:: "
            "\"hello\" is not a port COMn or COMn:)\n");
  for (const auto& c : io) {
    SCOPED_TRACE(c.says);
    ToolRun r = run_tool(c.argv, dir);
    EXPECT_EQ(r.rc, 74);
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    EXPECT_EQ(r.out, r.err);  // nothing on standard output: no counters after the warning
    EXPECT_EQ(r.err.find("--help"), std::string::npos);
  }
}

}  // namespace
}  // namespace e2e
