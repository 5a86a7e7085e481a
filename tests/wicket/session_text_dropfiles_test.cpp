// The text drop files: DOOR.SYS, CALLINFO.BBS, DORINFOn.DEF, GENERIC.SYS,
// DOOR32.SYS and the no-file record, line by line, with either line end, and the
// files that do not fit the line model.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/session_fixture.h"
#include "wicket/wicket.h"

namespace session_test {
namespace {

class TextDropfileTest : public SessionTest, public ::testing::WithParamInterface<const char*> {
 protected:
  int16_t read_as(int16_t* kind, const std::string& name, const std::string& text) {
    write_file(name, text);
    *kind = 1;
    return wk_read_text_dropfile(name.c_str());
  }
  int16_t door_sys(const std::vector<std::string>& text) {
    return read_as(&wk_GAP, "DOOR.SYS", lines(text, GetParam()));
  }
  // Between cases: what the last read allocated goes, as at door closing.
  void reset() {
    wk_close_door();
    wk_kit_reset();
  }
};

// Every test runs with CR LF and with LF-only line ends.
INSTANTIATE_TEST_SUITE_P(LineEnds, TextDropfileTest, ::testing::Values("\r\n", "\n"),
                         [](const auto& info) {
                           return std::string(info.param[0] == '\r' ? "CrLf" : "Lf");
                         });

TEST_P(TextDropfileTest, DoorSysEveryLine) {
  at(11, 22);
  ASSERT_EQ(door_sys(door_sys_lines()), 0);
  EXPECT_EQ(wk_dropfile_lines, 52);
  EXPECT_EQ(wk_text_dropfile, 1);
  EXPECT_EQ(wk_PCB, 0);
  EXPECT_EQ(wk_dropfile_buf, nullptr);  // released after parsing
  EXPECT_EQ(wk_port, 2);
  EXPECT_STREQ(wk_aport, "2");
  EXPECT_STREQ(wk_baud_rate, "14400");
  EXPECT_EQ(wk_parity, '8');
  EXPECT_STREQ(wk_node, "3");
  EXPECT_STREQ(wk_bps_open, "38400");
  EXPECT_EQ(wk_display, 1);
  EXPECT_EQ(wk_printer, 0);
  EXPECT_EQ(wk_pagebell, 1);
  EXPECT_EQ(wk_callalarm, 0);
  EXPECT_STREQ(wk_fullname, "MARY JANE WATSON");
  EXPECT_STREQ(wk_user.name, "MARY JANE WATSON");
  EXPECT_STREQ(wk_firstname, "MARY");
  EXPECT_STREQ(wk_user.city, "NEW YORK, NY");
  EXPECT_STREQ(wk_user.phone, "212-555-0100");
  EXPECT_STREQ(wk_user.bphone, "212-555-0199");
  EXPECT_STREQ(wk_password, "PASSWORD");
  EXPECT_STREQ(wk_user.pwrd, "PASSWORD");
  EXPECT_STREQ(wk_security_level, "20");
  EXPECT_EQ(wk_user.security, 20);
  EXPECT_EQ(wk_user.total_calls, 42);
  EXPECT_STREQ(wk_user.last_date, "921231");
  EXPECT_STREQ(wk_sec_remaining, "3600");
  EXPECT_STREQ(wk_min_remaining, "60");
  EXPECT_EQ(wk_min_left, 60);
  EXPECT_EQ(wk_graphics, 1);
  EXPECT_EQ(wk_ANSI, 1);
  EXPECT_EQ(wk_page_length, 24);
  EXPECT_EQ(wk_user.page_length, 24);
  EXPECT_EQ(wk_expert, 0);
  EXPECT_STREQ(wk_user.expert, "N");
  ASSERT_NE(wk_conferences, nullptr);
  EXPECT_STREQ(wk_conferences, "1,2,3");
  EXPECT_EQ(wk_current_conf, 2);
  EXPECT_STREQ(wk_user.expire_date, "950115");
  EXPECT_EQ(wk_user_record, 17);
  EXPECT_STREQ(wk_user.protocol, "Z");
  EXPECT_STREQ(wk_protocol, "Z");
  EXPECT_STREQ(wk_upload_total, "5");
  EXPECT_STREQ(wk_dload_total, "7");
  EXPECT_STREQ(wk_daily_bytes, "1024");
  EXPECT_EQ(wk_dload_limit, 512);
  EXPECT_STREQ(wk_caller_bday, "01/02/70");
  EXPECT_STREQ(wk_main_dir, "C:\\PCB");
  EXPECT_STREQ(wk_gen_dir, "C:\\GEN");
  EXPECT_STREQ(wk_sysop_name, "THE SYSOP");
  EXPECT_STREQ(wk_sysop_alias, "SYSOP");
  EXPECT_STREQ(wk_event_time, "02:00");
  EXPECT_EQ(wk_error_connection, 1);
  EXPECT_EQ(wk_ansi_ng, 0);
  EXPECT_EQ(wk_record_lock, 1);
  EXPECT_STREQ(wk_default_color, "7");
  EXPECT_EQ(wk_time_credit, 3);
  EXPECT_STREQ(wk_last_file_scan, "03-01-94");
  EXPECT_STREQ(wk_time_logged, "11:22");  // the door's opening time replaces 09:30
  EXPECT_STREQ(wk_last_called, "18:45");
  EXPECT_STREQ(wk_user.last_time, "18:45");
  EXPECT_STREQ(wk_daily_files, "4");
  EXPECT_STREQ(wk_max_files, "50");
  EXPECT_STREQ(wk_download_Kbytes, "2048");
  EXPECT_STREQ(wk_upload_Kbytes, "128");
  EXPECT_STREQ(wk_user.comment1, "A COMMENT");
  EXPECT_STREQ(wk_total_doors, "12");
  EXPECT_STREQ(wk_msgs_left, "34");
}

TEST_P(TextDropfileTest, DoorSysStopsAfter31And35LineEnds) {
  // The members of lines 31 to 36, as read; "" for lines not taken.
  const struct {
    size_t lines;
    int16_t dload_limit;
    const char *birthday, *main_dir, *sysop_name, *sysop_alias;
  } cases[] = {
      {.lines = wk_door_sys_short_lengths[0],  // 31
       .dload_limit = 512,
       .birthday = "",
       .main_dir = "",
       .sysop_name = "",
       .sysop_alias = ""},
      {.lines = wk_door_sys_short_lengths[1],  // 35
       .dload_limit = 512,
       .birthday = "01/02/70",
       .main_dir = "C:\\PCB",
       .sysop_name = "THE SYSOP",
       .sysop_alias = ""},
      // Stopping only at exactly those counts: 33 lines are read as far as they go.
      {.lines = wk_door_sys_short_lengths[0] + 2,
       .dload_limit = 512,
       .birthday = "01/02/70",
       .main_dir = "C:\\PCB",
       .sysop_name = "",
       .sysop_alias = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    reset();
    std::vector<std::string> text = door_sys_lines();
    text.resize(c.lines);
    ASSERT_EQ(door_sys(text), 0);
    EXPECT_EQ(wk_dload_limit, c.dload_limit);
    EXPECT_STREQ(wk_caller_bday, c.birthday);
    EXPECT_STREQ(wk_main_dir, c.main_dir);
    EXPECT_STREQ(wk_sysop_name, c.sysop_name);
    EXPECT_STREQ(wk_sysop_alias, c.sysop_alias);
  }
}

TEST_P(TextDropfileTest, DoorSysPortZeroIsLocalAndSkipsTheSpeedLine) {
  std::vector<std::string> text = door_sys_lines();
  line(text, wk_door_sys::port) = "COM0:";
  ASSERT_EQ(door_sys(text), 0);
  EXPECT_EQ(wk_port, 0);
  EXPECT_STREQ(wk_baud_rate, "Local");
  EXPECT_EQ(wk_parity, '8');  // line 3 is still line 3
}

TEST_P(TextDropfileTest, DoorSysGraphicsCodes) {
  struct Case {
    const char* code;
    int16_t graphics, non_ibm, ansi;
  } cases[] = {{"GR", 1, 0, 1}, {"NG", 0, 0, 0}, {"7E", 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    reset();
    std::vector<std::string> text = door_sys_lines();
    line(text, wk_door_sys::graphics) = c.code;
    line(text, wk_door_sys::ansi_ng) = "N";  // no ANSI from there
    ASSERT_EQ(door_sys(text), 0);
    EXPECT_EQ(wk_graphics, c.graphics);
    EXPECT_EQ(wk_non_ibm, c.non_ibm);
    EXPECT_EQ(wk_ANSI, c.ansi);
  }
}

TEST_P(TextDropfileTest, DoorSysLongFirstNameAndOverlongLines) {
  std::vector<std::string> text = door_sys_lines();
  line(text, wk_door_sys::full_name) = "BARTHOLOMEWSONSEN SMITH AND A NAME TOO LONG";
  line(text, wk_door_sys::node) = "12345";                    // three characters
  line(text, wk_door_sys::password) = std::string(200, 'P');  // twelve
  line(text, wk_door_sys::display) = "YES";                   // a letter line of three
  ASSERT_EQ(door_sys(text), 0);
  EXPECT_STREQ(wk_fullname, "BARTHOLOMEWSONSEN SMITH A");
  EXPECT_STREQ(wk_firstname, "BARTHOLOMEWSON");
  EXPECT_STREQ(wk_node, "123");
  EXPECT_EQ(std::string(wk_password), std::string(12, 'P'));
  EXPECT_EQ(wk_display, 1);
  EXPECT_STREQ(wk_sysop_name, "THE SYSOP");  // the lines after stay in step
}

TEST_P(TextDropfileTest, CallinfoLocalSpeedButRemoteLine29) {
  using F = wk_callinfo;
  std::vector<std::string> text(wk_layout_lines(wk_callinfo_layout), "");
  line(text, F::full_name) = "ALICE COOPER";
  line(text, F::speed_code) = "5";
  line(text, F::security) = "30";
  line(text, F::minutes_left) = "45";
  line(text, F::monitor) = "COLOR";
  line(text, F::password) = "PW";
  line(text, F::user_record) = "9";
  line(text, F::conferences) = "1,4";
  line(text, F::expert) = "Y";
  line(text, F::local_flag) = "REMOTE";
  line(text, F::port) = "COM3";
  line(text, F::name_in_use) = "T";
  line(text, F::node) = "12";
  ASSERT_EQ(read_as(&wk_WILDCAT, "CALLINFO.BBS", lines(text, GetParam())), 0) << wk_dropfile_fault;
  EXPECT_STREQ(wk_fullname, "ALICE COOPER");
  EXPECT_STREQ(wk_firstname, "ALICE");
  EXPECT_STREQ(wk_baud_rate, "Local");
  EXPECT_EQ(wk_local, 0);
  EXPECT_EQ(wk_port, 3);
  EXPECT_EQ(wk_user.security, 30);
  EXPECT_EQ(wk_min_left, 45);
  EXPECT_EQ(wk_graphics, 1);
  EXPECT_EQ(wk_user_record, 9);
  EXPECT_STREQ(wk_conferences, "1,4");
  EXPECT_EQ(wk_expert, 1);
  EXPECT_EQ(wk_name_in_use, 1);
  EXPECT_STREQ(wk_node, "12");
  EXPECT_EQ(wk_USERSFILE, 0);

  line(text, F::speed_code) = "3";
  line(text, F::local_flag) = "L";
  reset();
  ASSERT_EQ(read_as(&wk_WILDCAT, "CALLINFO.BBS", lines(text, GetParam())), 0);
  EXPECT_STREQ(wk_baud_rate, "Local");
  EXPECT_EQ(wk_local, 1);
}

TEST_P(TextDropfileTest, DorinfoNamesAndGraphicsNumber) {
  struct Case {
    const char* number;
    int16_t non_ibm, ansi_ng, graphics, ansi;
  } cases[] = {{"0", 1, 0, 0, 0}, {"1", 0, 1, 0, 1}, {"2", 0, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    reset();
    std::string text = lines({"THE BOARD", "SAM", "SYSOP", "COM1", "9600 BAUD,N,8,1", "0", "JOHN",
                              "SMITH", "SPRINGFIELD", c.number, "25", "33"},
                             GetParam());
    ASSERT_EQ(read_as(&wk_RBBS, "DORINFO1.DEF", text), 0);
    EXPECT_STREQ(wk_BBSname, "THE BOARD");
    EXPECT_STREQ(wk_sysop_name, "SAM SYSOP");
    EXPECT_EQ(wk_port, 1);
    EXPECT_STREQ(wk_baud_rate, "9600");  // the speed, not its parameters
    EXPECT_STREQ(wk_fullname, "JOHN SMITH");
    EXPECT_STREQ(wk_firstname, "JOHN");
    EXPECT_STREQ(wk_user.city, "SPRINGFIELD");
    EXPECT_EQ(wk_non_ibm, c.non_ibm);
    EXPECT_EQ(wk_ansi_ng, c.ansi_ng);
    EXPECT_EQ(wk_graphics, c.graphics);
    EXPECT_EQ(wk_ANSI, c.ansi);
    EXPECT_EQ(wk_user.security, 25);
    EXPECT_EQ(wk_min_left, 33);
    EXPECT_EQ(wk_conferences, nullptr);
  }
}

TEST_P(TextDropfileTest, DorinfoOverlongNamesAreCutToTheirFields) {
  std::string text = lines({"B", std::string(40, 'S'), "T", "COM0", "SKIPPED", "0",
                            std::string(30, 'F'), std::string(30, 'L'), "C", "2", "10", "5"},
                           GetParam());
  ASSERT_EQ(read_as(&wk_RBBS, "DORINFO2.DEF", text), 0);
  EXPECT_EQ(std::string(wk_sysop_name), std::string(25, 'S'));
  EXPECT_EQ(std::string(wk_fullname), std::string(25, 'F'));
  EXPECT_EQ(std::string(wk_firstname), std::string(15, 'F'));
  EXPECT_STREQ(wk_baud_rate, "Local");
  EXPECT_EQ(wk_min_left, 5);
}

TEST_P(TextDropfileTest, GenericSys) {
  ASSERT_EQ(read_as(&wk_GENERIC, "GENERIC.SYS", lines({"SYSOP SAM", "COM0:", "90"}, GetParam())),
            0);
  EXPECT_STREQ(wk_sysop_name, "SYSOP SAM");
  EXPECT_EQ(wk_port, 0);
  EXPECT_STREQ(wk_baud_rate, "Local");
  EXPECT_EQ(wk_min_left, 90);
  ASSERT_NE(wk_conferences, nullptr);
  EXPECT_STREQ(wk_conferences, "");
}

// What is not a drop file of its kind is result 2, with the line and the
// field named: empty files, one byte, a word, another file, garbage, a
// field that is not what its row's kind says.
TEST_P(TextDropfileTest, FilesThatAreNotTheirKind) {
  const std::string eol = GetParam();
  auto door = [&](wk_door_sys id, const std::string& value) {
    std::vector<std::string> text = door_sys_lines();
    line(text, id) = value;
    return lines(text, eol);
  };
  std::string garbage;
  uint32_t seed = 99;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage += static_cast<char>(seed >> 16);
  }
  std::vector<std::string> first18 = door_sys_lines();
  first18.resize(18);
  const struct {
    const char* name;
    int16_t* kind;
    std::string text;
    const char* fault;  // the start of wk_dropfile_fault
  } cases[] = {
      {"empty", &wk_GAP, "",
       "the file ends before line 1 (port COMn:); a DOOR.SYS holds at least 19"},
      {"one byte", &wk_GAP, "X", "the file holds one byte"},
      {"hello", &wk_GAP, "hello" + eol,
       "line 1, port COMn:: \"hello\" is not a port COMn or COMn:"},
      {"passwd", &wk_GAP,
       lines({"root:x:0:0:root:/root:/bin/bash", "daemon:x:1:1::/:/bin/sh"}, eol),
       "line 1, port COMn:"},
      {"ends at line 18", &wk_GAP, lines(first18, eol),
       "the file ends before line 19 (minutes left)"},
      {"speed", &wk_GAP, door(wk_door_sys::speed, "2400\r9600"),
       "line 2, connect speed: \"2400\\x0D9600\" is not a speed"},
      {"minutes", &wk_GAP, door(wk_door_sys::minutes_left, "sixty"),
       "line 19, minutes left: \"sixty\" is not a number"},
      {"yes or no", &wk_GAP, door(wk_door_sys::printer, "X"),
       "line 7, printer: \"X\" is not Y or N"},
      {"date", &wk_GAP, door(wk_door_sys::last_date, "1-2-93"),
       "line 17, last call date: \"1-2-93\" is not a date"},
      {"graphics", &wk_GAP, door(wk_door_sys::graphics, "XX"),
       "line 20, graphics (GR, NG or 7E): \"XX\" is not GR, NG or 7E"},
      {"control character", &wk_GAP, door(wk_door_sys::city, "A\x1b[2J"),
       "line 11, city: \"A\\x1B[2J\" holds a control character"},
      {"password shown by length only", &wk_GAP, door(wk_door_sys::password, "PW\x07"),
       "line 14, password: (3 characters) holds"},
      {"garbage", &wk_GAP, garbage, "line 1, port COMn:"},
      {"garbage", &wk_WILDCAT, garbage, "line 1, full name"},
      {"garbage", &wk_RBBS, garbage, "line 1, BBS name"},
      {"garbage", &wk_GENERIC, garbage, "line 1, sysop name"},
      {"garbage, short", &wk_GENERIC, garbage.substr(0, 7), "the file ends before line 2"},
      {"speed code", &wk_WILDCAT, lines({"A B", "9"}, eol),
       "line 2, speed code (0 to 5): \"9\" is not a speed code 0 to 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    EXPECT_EQ(read_as(c.kind, "DROP.TXT", c.text), 2);
    EXPECT_EQ(std::string(wk_dropfile_fault).rfind(c.fault, 0), 0u) << wk_dropfile_fault;
  }
}

// Hosts write loosely: lower case, blanks, a Ctrl-Z at the end, a lone CR
// inside a text, empty lines where they have nothing, lines missing at the
// end. Those files read, and the members of missing lines stay as they were.
TEST_P(TextDropfileTest, LenientLinesAsHostsWriteThem) {
  std::vector<std::string> text = door_sys_lines();
  line(text, wk_door_sys::port) = " com1 ";
  line(text, wk_door_sys::printer) = "y";
  line(text, wk_door_sys::city) = "A\rB";  // a lone CR is an ordinary character
  line(text, wk_door_sys::graphics) = "gr";
  line(text, wk_door_sys::conference) = "";
  line(text, wk_door_sys::expire_date) = "";
  line(text, wk_door_sys::event_time) = "none";
  text.resize(40);
  ASSERT_EQ(door_sys(text), 0) << wk_dropfile_fault;
  EXPECT_EQ(wk_port, 1);
  EXPECT_EQ(wk_printer, 1);
  EXPECT_STREQ(wk_user.city, "A\rB");
  EXPECT_EQ(wk_graphics, 1);
  EXPECT_EQ(wk_current_conf, 0);
  EXPECT_STREQ(wk_user.expire_date, "");
  EXPECT_STREQ(wk_event_time, "");
  EXPECT_EQ(wk_record_lock, 1);        // line 40, the last
  EXPECT_STREQ(wk_default_color, "");  // line 41 is missing

  reset();
  std::string ctrl_z = lines(door_sys_lines(), GetParam()) + "\x1a";
  ASSERT_EQ(read_as(&wk_GAP, "DOOR.SYS", ctrl_z), 0) << wk_dropfile_fault;
  EXPECT_STREQ(wk_msgs_left, "34");
}

// Speeds whole, dates of two- and four-digit years, numbers past 16 bits
// saturated rather than wrapped.
TEST_P(TextDropfileTest, SpeedsDatesAndCountsAsHostsWriteThem) {
  const struct {
    wk_door_sys id;
    const char* value;
    const char* text;  // the member as text, or null
    int64_t number;    // or its number
  } cases[] = {
      {wk_door_sys::speed, "115200", "115200", 0},
      {wk_door_sys::speed, "230400", "230400", 0},
      {wk_door_sys::speed, "921600", "921600", 0},
      {wk_door_sys::speed, "38400000", "38400000", 0},
      {wk_door_sys::speed, "1234567890", "1234567890", 0},
      {wk_door_sys::dte_speed, "921600", "921600", 0},
      {wk_door_sys::last_date, "01-01-1971", "710101", 0},
      {wk_door_sys::last_date, "12/31/92", "921231", 0},
      {wk_door_sys::last_date, "12-31-2026", "261231", 0},
      {wk_door_sys::dload_limit, "99999", nullptr, INT16_MAX},
      {wk_door_sys::dload_limit, "999999", nullptr, INT16_MAX},
      {wk_door_sys::dload_limit, "-99999", nullptr, INT16_MIN},
      {wk_door_sys::total_calls, "70000", nullptr, INT16_MAX},
      {wk_door_sys::security, "300", nullptr, UINT8_MAX},
      {wk_door_sys::page_length, "1000", nullptr, UINT8_MAX},
      {wk_door_sys::user_record, "65536", nullptr, UINT16_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    reset();
    std::vector<std::string> text = door_sys_lines();
    line(text, c.id) = c.value;
    ASSERT_EQ(door_sys(text), 0) << wk_dropfile_fault;
    // The row's text member, or its number member.
    const auto& row = wk_field(c.id);
    const wk_member* m = &row.fills[0];
    for (const wk_member& each : row.fills)
      if (!c.text && each.type == wk_member_type::number) m = &each;
    char shown[64];
    wk_member_show(*m, shown, sizeof shown);
    if (c.text) {
      EXPECT_EQ(std::string(shown), "\"" + std::string(c.text) + "\"") << m->name;
    } else {
      EXPECT_EQ(std::string(shown), std::to_string(c.number)) << m->name;
    }
  }
}

// An ENiGMA-style DOOR32.SYS: a socket, with the caller's names, level,
// minutes and node.
std::vector<std::string> door32_lines(const std::string& type, const std::string& handle) {
  return {type, handle, "115200", "Tallyward BBS 2.1", "17", "MARY JANE WATSON", "SPIDEY", "20",
          "45", "1",    "3"};
}

TEST_P(TextDropfileTest, Door32SysEachCommType) {
  const struct {
    const char* type;
    const char* handle;
    int16_t want_type;
    int32_t want_handle;
    int16_t port;
    const char* baud;
  } cases[] = {
      {"2", "7", WK_COMM_TELNET, 7, 1, "115200"},      // the socket on COM1
      {"1", "4", WK_COMM_SERIAL, 4, 1, "115200"},      // the terminal on COM1
      {"2", "-1", WK_COMM_TELNET, -1, 1, "115200"},    // a host that shares no descriptor
      {"0", "0", WK_COMM_LOCAL, -1, 0, "Local"},       // local: the speed line is not read
      {" 2 ", " 9 ", WK_COMM_TELNET, 9, 1, "115200"},  // blanks around the numbers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.handle);
    reset();
    wk_USERSFILE = 1;
    ASSERT_EQ(read_as(&wk_DOOR32, "DOOR32.SYS", lines(door32_lines(c.type, c.handle), GetParam())),
              0);
    EXPECT_EQ(wk_comm_type, c.want_type);
    EXPECT_EQ(wk_comm_handle, c.want_handle);
    EXPECT_EQ(wk_port, c.port);
    EXPECT_EQ(wk_aport[0], '0' + c.port);
    EXPECT_STREQ(wk_baud_rate, c.baud);
    EXPECT_STREQ(wk_BBSname, "Tallyward BBS 2.1");
    EXPECT_EQ(wk_user_record, 17);
    EXPECT_STREQ(wk_fullname, "MARY JANE WATSON");
    EXPECT_STREQ(wk_user.name, "MARY JANE WATSON");
    EXPECT_STREQ(wk_firstname, "MARY");
    EXPECT_STREQ(wk_alias, "SPIDEY");
    EXPECT_STREQ(wk_security_level, "20");
    EXPECT_EQ(wk_user.security, 20);
    EXPECT_EQ(wk_min_left, 45);
    EXPECT_EQ(wk_graphics, 1);
    EXPECT_EQ(wk_ANSI, 1);
    EXPECT_STREQ(wk_node, "3");
    EXPECT_EQ(wk_USERSFILE, 1);  // a users-file record can be read, as for DOOR.SYS
    EXPECT_EQ(wk_text_dropfile, 1);
    EXPECT_EQ(wk_dropfile_buf, nullptr);
  }
}

TEST_P(TextDropfileTest, Door32SysEmulation) {
  const struct {
    const char* emulation;
    int16_t graphics, non_ibm;
  } cases[] = {{"0", 0, 1}, {"1", 1, 0}, {"2", 1, 0}, {"3", 1, 0}, {"4", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.emulation);
    reset();
    auto text = door32_lines("2", "7");
    line(text, wk_door32_sys::emulation) = c.emulation;
    ASSERT_EQ(read_as(&wk_DOOR32, "DOOR32.SYS", lines(text, GetParam())), 0);
    EXPECT_EQ(wk_graphics, c.graphics);
    EXPECT_EQ(wk_ANSI, c.graphics);
    EXPECT_EQ(wk_non_ibm, c.non_ibm);
  }
}

// What cannot be a DOOR32.SYS is result 2; a file that only stops early
// leaves the later members as they were.
TEST_P(TextDropfileTest, Door32SysShortAndBadFiles) {
  const struct {
    const char* name;
    std::string text;
    int16_t result;
  } cases[] = {
      {"empty", "", 2},
      {"comm type 3", lines({"3", "7"}, GetParam()), 2},
      {"comm type in words", lines({"telnet", "7"}, GetParam()), 2},
      {"no handle line", lines({"2"}, GetParam()), 2},
      {"handle not a number", lines({"2", "socket"}, GetParam()), 2},
      {"handle past 32 bits", lines({"2", "99999999999"}, GetParam()), 2},
      {"a DOOR.SYS under this name", lines(door_sys_lines(), GetParam()), 2},
      {"local without a handle line", lines({"0"}, GetParam()), 2},
      {"ends after the user record", lines({"2", "7", "38400", "BBS", "17"}, GetParam()), 2},
      {"speed in words", lines({"2", "7", "fast", "BBS", "17", "A B", "A", "10", "45"}, GetParam()),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    EXPECT_EQ(read_as(&wk_DOOR32, "DOOR32.SYS", c.text), c.result);
    EXPECT_STREQ(wk_node, "   ");
  }
  // Ending after the minutes left is a DOOR32.SYS: its later members stay.
  reset();
  ASSERT_EQ(read_as(&wk_DOOR32, "DOOR32.SYS",
                    lines({"2", "7", "38400", "BBS", "17", "A B", "A", "10", "45"}, GetParam())),
            0);
  EXPECT_EQ(wk_min_left, 45);
  EXPECT_STREQ(wk_node, "   ");
  std::string garbage;
  uint32_t seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage += static_cast<char>(seed >> 16);
  }
  reset();
  EXPECT_EQ(read_as(&wk_DOOR32, "DOOR32.SYS", garbage), 2);
}

// The drop files ENiGMA½ and Envy wrote for one call (tests/wicket/hosts/),
// as they are with CR LF, with LF only, and with the last line's end cut
// off: each reads, and its members are what the host meant.
std::string host_file(const std::string& name) {
  const char* src = std::getenv("QUOTIX_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : ".") + "/tests/wicket/hosts/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A member of any layout's rows by its wk_ name, as wicket-info shows it.
template <typename Id, size_t N>
bool show_from(const wk_dropfile_field<Id> (&layout)[N], const std::string& name,
               std::string* out) {
  for (const auto& row : layout)
    for (const wk_member& m : row.fills)
      if (m.name && name == m.name) {
        char shown[200];
        wk_member_show(m, shown, sizeof shown);
        *out = shown;
        return true;
      }
  return false;
}
std::string shown(const std::string& name) {
  std::string out = "(no such member)";
  show_from(wk_door_sys_layout, name, &out) || show_from(wk_door32_sys_layout, name, &out) ||
      show_from(wk_dorinfo_layout, name, &out);
  return out;
}

TEST_P(TextDropfileTest, DropFilesRealHostsWrote) {
  const struct {
    const char* file;
    int16_t* kind;
    std::vector<std::pair<const char*, const char*>> want;
  } cases[] = {
      {"enigma/DOOR.SYS",
       &wk_GAP,
       {{"wk_port", "1"},
        {"wk_baud_rate", "\"57600\""},
        {"wk_fullname", "\"Jane Doe\""},
        {"wk_firstname", "\"Jane\""},
        {"wk_user.security", "30"},
        {"wk_min_left", "256"},
        {"wk_user.last_date", "\"270102\""},
        {"wk_user.expire_date", "\"990101\""},
        {"wk_dload_limit", "32767"},
        {"wk_main_dir", "\"X:\\x5CMAIN\\x5C\""},
        {"wk_event_time", "\"00:05\""},
        {"wk_msgs_left", "\"0\""}}},
      {"enigma/door32.sys",
       &wk_DOOR32,
       {{"wk_comm_type", "2"},
        {"wk_baud_rate", "\"115200\""},
        {"wk_BBSname", "\"New ENiGMA\\xAB BBS\""},
        {"wk_fullname", "\"Jane Doe\""},
        {"wk_alias", "\"janedoe\""},
        {"wk_user.security", "30"},
        {"wk_min_left", "546"},
        {"wk_node", "\"1\""}}},
      {"envy/door.sys",
       &wk_GAP,
       {{"wk_port", "1"},
        {"wk_baud_rate", "\"38400\""},
        {"wk_user.last_date", "\"710101\""},
        {"wk_dload_limit", "32767"},
        {"wk_caller_bday", "\"01-01-19\""},
        {"wk_conferences", "\"\""},
        {"wk_current_conf", "0"},
        {"wk_user.expire_date", "\"\""},
        {"wk_event_time", "\"\""},
        {"wk_user.security", "10"},
        {"wk_min_left", "120"},
        {"wk_msgs_left", "\"0\""}}},
      {"envy/door32.sys",
       &wk_DOOR32,
       {{"wk_comm_type", "0"},
        {"wk_port", "0"},
        {"wk_baud_rate", "\"Local\""},
        {"wk_min_left", "120"},
        {"wk_node", "\"1\""}}},
      {"envy/dorinfo1.def",
       &wk_RBBS,
       {{"wk_BBSname", "\"Envy BBS\""},
        {"wk_sysop_name", "\"sysop  \""},
        {"wk_port", "1"},
        {"wk_baud_rate", "\"115200\""},
        {"wk_fullname", "\"Jane Doe\""},
        {"wk_firstname", "\"Jane\""},
        {"wk_ansi_ng", "1"},
        {"wk_user.security", "10"},
        {"wk_min_left", "120"}}},
  };
  for (const auto& c : cases) {
    std::string crlf = host_file(c.file);
    ASSERT_FALSE(crlf.empty()) << c.file;
    std::string text = crlf;
    if (std::string(GetParam()) == "\n") {  // as a Linux host would write it
      text.clear();
      for (char ch : crlf)
        if (ch != '\r') text += ch;
    }
    for (bool cut_last_end : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (cut_last_end ? ", last line end cut" : ""));
      reset();
      std::string file = text;
      if (cut_last_end) file.erase(file.find_last_not_of("\r\n") + 1);
      ASSERT_EQ(read_as(c.kind, "DROP.TXT", file), 0) << wk_dropfile_fault;
      for (const auto& [member, value] : c.want) EXPECT_EQ(shown(member), value) << member;
    }
  }
}

TEST_P(TextDropfileTest, MissingFileIsResultOne) {
  wk_GAP = 1;
  EXPECT_EQ(wk_read_text_dropfile("DOOR.SYS"), 1);
}

TEST_F(SessionTest, NoFileRecord) {
  wk_NOSYSTEM = 1;
  wk_USERSFILE = 1;
  wicketgeneric record = {"COM0:", 42};
  ASSERT_EQ(wk_read_text_dropfile(reinterpret_cast<const char*>(&record)), 0);
  EXPECT_EQ(wk_port, 0);
  EXPECT_STREQ(wk_baud_rate, "Local");
  EXPECT_EQ(wk_min_left, 42);
  EXPECT_EQ(wk_GENERIC, 0);
  EXPECT_EQ(wk_USERSFILE, 0);
  EXPECT_EQ(wk_text_dropfile, 1);
}

}  // namespace
}  // namespace session_test
