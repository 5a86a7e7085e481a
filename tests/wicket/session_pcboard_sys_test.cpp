// Reading PCBoard's binary drop file in both layouts, and the files that
// do not hold what a layout expects.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "pc/pc.h"
#include "tests/support/session_fixture.h"
#include "wicket/wicket.h"

namespace session_test {
namespace {

class PcboardSysTest : public SessionTest {
 protected:
  int16_t read(const Bytes& file) {
    write_file("PCBOARD.SYS", file);
    return wk_read_pcboard_sys("PCBOARD.SYS");
  }
};

TEST_F(PcboardSysTest, ReadsThePcboard14Layout) {
  ASSERT_EQ(read(pcboard14()), 0);
  EXPECT_EQ(wk_PCB, 1);
  EXPECT_EQ(wk_PCB12, 0);
  EXPECT_EQ(wk_text_dropfile, 0);
  EXPECT_EQ(wk_display, 1);
  EXPECT_EQ(wk_printer, 0);
  EXPECT_EQ(wk_pagebell, 1);
  EXPECT_EQ(wk_callalarm, 0);
  EXPECT_EQ(wk_sysop_next, ' ');
  EXPECT_EQ(wk_error_connection, 1);
  EXPECT_EQ(wk_graphics, 1);
  EXPECT_EQ(wk_non_ibm, 0);
  EXPECT_EQ(wk_ANSI, 1);
  EXPECT_EQ(wk_netchat, 'U');
  EXPECT_STREQ(wk_bps_open, "38400");
  EXPECT_STREQ(wk_baud_rate, "2400");
  EXPECT_EQ(wk_user_record, 42);
  EXPECT_STREQ(wk_firstname, "JOHN");
  EXPECT_STREQ(wk_password, "SECRET");
  EXPECT_EQ(wk_time_on, 600);
  EXPECT_EQ(wk_prev_used, 20);
  EXPECT_STREQ(wk_time_logged, "10:00");
  EXPECT_EQ(wk_time_limit, 60);
  EXPECT_EQ(wk_dload_limit, 1024);
  EXPECT_EQ(wk_current_conf, 3);
  EXPECT_EQ(0, std::memcmp(wk_conf_joined, "\x01\x02\x03\x04\x05", 5));
  EXPECT_EQ(0, std::memcmp(wk_conf_scanned, "\x10\x20\x30\x40\x50", 5));
  EXPECT_EQ(wk_time_added, 5);
  EXPECT_EQ(wk_time_credit, 10);
  EXPECT_STREQ(wk_language, "");
  EXPECT_STREQ(wk_fullname, "JOHN SMITH ");
  EXPECT_EQ(wk_min_left, 45);
  EXPECT_STREQ(wk_node, "7");
  EXPECT_STREQ(wk_event_time, "02:00");
  EXPECT_EQ(wk_event_active, 0);
  EXPECT_EQ(wk_event_slide, 0);
  EXPECT_EQ(0, std::memcmp(wk_mem_msg, "\x00\x01\x00\x00", 4));
  EXPECT_STREQ(wk_aport, "1");
  EXPECT_EQ(wk_port, 1);
  EXPECT_EQ(wk_ansi_ng, 1);
  EXPECT_EQ(wk_dropfile_size, WK_PCB14_SIZE);
  EXPECT_EQ(held_image(), pcboard14());
}

TEST_F(PcboardSysTest, GraphicsLetterSevenMeansNonIbmAndLeavesGraphicsAlone) {
  struct Case {
    char letter;
    int16_t graphics, non_ibm;
  } cases[] = {{'Y', 1, 0}, {'N', 0, 0}, {'7', 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    wk_kit_reset();
    Bytes file = pcboard14();
    put(file, wk_pcb14::graphics, std::string(1, c.letter));
    put_byte(file, wk_pcb14::ansi, 0);
    ASSERT_EQ(read(file), 0);
    EXPECT_EQ(wk_graphics, c.graphics);
    EXPECT_EQ(wk_non_ibm, c.non_ibm);
    EXPECT_EQ(wk_ANSI, c.graphics);
    wk_close_door();
  }
}

TEST_F(PcboardSysTest, FullNameKeepsUpToTheThirdSpace) {
  struct Case {
    const char* field;
    const char* name;
  } cases[] = {
      {"JOHN SMITH", "JOHN SMITH "},
      {"CHER", "CHER  "},
      {"JOHN PAUL JONES SMITH", "JOHN PAUL JONES"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Bytes file = pcboard14();
    put(file, wk_pcb14::full_name, c.field);
    ASSERT_EQ(read(file), 0);
    EXPECT_STREQ(wk_fullname, c.name);
    wk_close_door();
  }
}

TEST_F(PcboardSysTest, FirstNameFieldOfTwoWordsGivesTheFirst) {
  Bytes file = pcboard14();
  put(file, wk_pcb14::first_name, "MARY ANN");
  ASSERT_EQ(read(file), 0);
  EXPECT_STREQ(wk_firstname, "MARY");
}

TEST_F(PcboardSysTest, NodeNumberFromItsByteOrFromTheFileEnd) {
  struct Case {
    uint8_t byte;
    Bytes tail;
    const char* node;
  } cases[] = {
      {7, {}, "7"},
      {WK_PCB14_NODE_AT_END, {0x2C, 0x01}, "300"},
      {WK_PCB14_NODE_AT_END, {0xD2, 0x04}, "1234"},  // above 999: held in full
      {WK_PCB14_NODE_AT_END, {0xFF, 0xFF}, "65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Bytes file = pcboard14();
    put_byte(file, wk_pcb14::node, c.byte);
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    ASSERT_EQ(read(file), 0);
    EXPECT_STREQ(wk_node, c.node);
    wk_close_door();
  }
}

TEST_F(PcboardSysTest, ABlankedFileIsRejectedEvenWhenTheRestIsFilled) {
  Bytes file = pcboard14();
  put(file, WK_PCBSYS_CALLER_FIRST, std::string(WK_PCBSYS_BLANK_TEST_SIZE, ' '));
  EXPECT_EQ(read(file), 2);
  EXPECT_EQ(wk_PCB, 1);  // set before the contents are examined
}

TEST_F(PcboardSysTest, FirstNameBeginningWithASpaceIsInvalid) {
  const struct {
    const char* layout;
    Bytes file;
    uint16_t first_name_at;
  } cases[] = {
      {.layout = "14", .file = pcboard14(), .first_name_at = wk_field(wk_pcb14::first_name).at},
      {.layout = "12", .file = pcboard12(), .first_name_at = wk_field(wk_pcb12::first_name).at},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    Bytes file = c.file;
    put(file, c.first_name_at, " ");
    EXPECT_EQ(read(file), 2);
    wk_close_door();
  }
}

// Whether another program (here a child process) may open the file now.
bool others_may_open(const char* name) {
  pid_t child = fork();
  if (child == 0) {
    int handle = pc::dos_open(name, pc::ACCESS_READ | pc::SHARE_DENY_WRITE);
    _exit(handle >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PcboardSysTest, FileIsHeldExclusivelyUntilClose) {
  ASSERT_EQ(read(pcboard14()), 0);
  EXPECT_FALSE(others_may_open("PCBOARD.SYS"));
  wk_close_door();
  EXPECT_TRUE(others_may_open("PCBOARD.SYS"));
}

TEST_F(PcboardSysTest, MissingFileIsResultOne) { EXPECT_EQ(wk_read_pcboard_sys("NOPE.SYS"), 1); }

TEST_F(PcboardSysTest, Pcboard12Layout) {
  ASSERT_EQ(read(pcboard12()), 0);
  EXPECT_EQ(wk_PCB, 1);
  EXPECT_EQ(wk_PCB12, 1);
  EXPECT_STREQ(wk_baud_rate, "2400");
  EXPECT_EQ(wk_port, 1);
  EXPECT_STREQ(wk_fullname, "JANE DOE ");
  EXPECT_STREQ(wk_firstname, "JANE");
  EXPECT_EQ(wk_graphics, 1);
  EXPECT_EQ(wk_ANSI, 1);
  EXPECT_STREQ(wk_password, "HIDDEN");
  EXPECT_EQ(wk_user_record, 17);
  EXPECT_EQ(wk_time_on, 615);
  EXPECT_EQ(wk_time_limit, 60);
  EXPECT_STREQ(wk_time_logged, "10:15");
  EXPECT_EQ(wk_current_conf, 2);
  EXPECT_EQ(wk_time_credit, 10);
  EXPECT_EQ(wk_error_connection, 0);
  EXPECT_EQ(wk_netchat, 'U');
  EXPECT_STREQ(wk_node, "   ");  // the 12 layout carries no node
}

TEST_F(PcboardSysTest, Pcboard12LocalSpeedAndNonIbm) {
  Bytes file = pcboard12();
  put(file, wk_pcb12::speed, "LOCA");
  put(file, wk_pcb12::graphics, std::string("7\0", 2));
  ASSERT_EQ(read(file), 0);
  EXPECT_STREQ(wk_baud_rate, "Local");
  EXPECT_EQ(wk_port, 0);
  EXPECT_EQ(wk_non_ibm, 1);
  EXPECT_EQ(wk_graphics, 0);
}

TEST_F(PcboardSysTest, Pcboard12LogonTimeIsAnMbfSingleInSeconds) {
  struct Case {
    uint32_t seconds;
    int16_t minutes;
  } cases[] = {{15 * 3600, 900}, {0, 0}, {59, 0}, {23 * 3600 + 59 * 60 + 59, 1439}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Bytes file = pcboard12();
    Bytes on = mbf(c.seconds);
    put(file, wk_pcb12::logon_seconds, std::string(on.begin(), on.end()));
    ASSERT_EQ(read(file), 0);
    EXPECT_EQ(wk_time_on, c.minutes);
    wk_close_door();
  }
}

TEST(MbfTest, DecodesWholeNumbersAndSign) {
  const uint8_t fifteen_hundred[4] = {0x00, 0x80, 0x3B, 0x8B};  // 1500 = 0.1011101110b x 2^11
  EXPECT_EQ(wk_mbf_to_long(fifteen_hundred), 1500);
  const uint8_t minus_half_and_a_bit[4] = {0x00, 0x00, 0xC0, 0x81};  // -1.5
  EXPECT_EQ(wk_mbf_to_long(minus_half_and_a_bit), -1);
  const uint8_t zero_exponent[4] = {0xFF, 0xFF, 0xFF, 0x00};
  EXPECT_EQ(wk_mbf_to_long(zero_exponent), 0);
  const uint8_t huge[4] = {0x00, 0x00, 0x00, 0xFF};
  EXPECT_EQ(wk_mbf_to_long(huge), INT32_MAX);
}

// Files that end before their layout does, or hold what no field of it
// may: result 2, with the offset and the field named. Never a read past
// the data.
TEST_F(PcboardSysTest, FilesThatAreNotAPcboardSys) {
  uint32_t seed = 4242;
  Bytes random(300);
  for (uint8_t& b : random) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  auto with = [](auto id, const std::string& text) {
    Bytes file = pcboard14();
    put(file, wk_field(id).at, text);
    return file;
  };
  const Bytes full = pcboard14();
  Bytes file12 = pcboard12();
  put(file12, wk_pcb12::speed, "FAST");
  const struct {
    const char* name;
    Bytes file;
    const char* fault;  // the start of wk_dropfile_fault
  } cases[] = {
      {"empty", {}, "the file ends at byte 0, before offset 0 (display)"},
      {"one byte", {'-'}, "the file holds one byte"},
      {"300 random bytes", random, "offset 0, display: "},
      {"ends in the caller's part", Bytes(full.begin(), full.begin() + 60),
       "the file ends at byte 60, before offset 58 (password); the PCBoard 12 layout holds 128"},
      {"ends before its event", Bytes(full.begin(), full.begin() + 116),
       "the file ends at byte 116, before offset 112 (event time HH:MM); the PCBoard 14 layout "
       "holds 128"},
      {"flag", with(wk_pcbsys::printer, "YE"),
       "offset 2, printer: \"YE\" is not -1 (on) or \" 0\" (off)"},
      {"sysop letter", with(wk_pcbsys::sysop_next, "Z"),
       "offset 8, sysop next: \"Z\" is not one of"},
      {"graphics letter", with(wk_pcb14::graphics, "Q"), "offset 11, graphics (Y, N or 7): \"Q\""},
      {"speed", with(wk_pcb14::speed, "FAST "),
       "offset 18, connect speed: \"FAST \" is not a speed"},
      {"logon time", with(wk_pcb14::logon_time, "25:00"),
       "offset 56, logon time HH:MM: \"25:00\" is not a time"},
      {"port", with(wk_pcb14::port, "x"), "offset 125, port digit: \"x\" is not a port digit"},
      {"control character", with(wk_pcb14::full_name, "JOHN\x1b"), "offset 84, full name: "},
      {"password hidden", with(wk_pcb14::password, "\x07"), "offset 40, password: (hidden) holds"},
      {"12 layout speed", file12, "offset 10, connect speed: \"FAST\" is not a speed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wk_kit_reset();
    EXPECT_EQ(read(c.file), 2);
    EXPECT_EQ(std::string(wk_dropfile_fault).rfind(c.fault, 0), 0u) << wk_dropfile_fault;
    EXPECT_EQ(wk_dropfile_size, c.file.size());
    wk_close_door();
  }
}

// PCBoard 14.0 ends its file before the ANSI byte: 128 bytes read, the
// ANSI flag left as it was.
TEST_F(PcboardSysTest, FourteenLayoutWithoutItsAnsiByte) {
  Bytes file = pcboard14();
  put(file, wk_pcb14::graphics, "N");
  file.resize(WK_PCB14_SIZE - 1);
  ASSERT_EQ(read(file), 0) << wk_dropfile_fault;
  EXPECT_EQ(wk_PCB12, 0);
  EXPECT_EQ(wk_ANSI, 0);
  EXPECT_EQ(wk_ansi_ng, 0);
  EXPECT_EQ(wk_min_left, 45);
}

// The speed fields' five characters as PCBoard wrote them: the door writes
// back only the rows it changes, so a whole door run leaves them be.
TEST_F(PcboardSysTest, SpeedFieldsKeepTheirBytesThroughAWriteBack) {
  Bytes file = pcboard14();
  put(file, wk_pcb14::speed, "Local");
  put(file, wk_pcb14::port, "0");
  put(file, wk_pcb14::dte_speed, "11520");
  write_file("PCBOARD.SYS", file);
  ASSERT_EQ(open("PCBOARD.SYS"), 0) << wk_dropfile_fault;
  EXPECT_STREQ(wk_bps_open, "11520");
  wk_close_door();
  Bytes after = read_file("PCBOARD.SYS");
  EXPECT_EQ(bytes_of(after, wk_pcb14::dte_speed), bytes_of(file, wk_pcb14::dte_speed));
  EXPECT_EQ(bytes_of(after, wk_pcb14::speed), bytes_of(file, wk_pcb14::speed));
}

TEST_F(PcboardSysTest, BinaryGarbageNeverCrashes) {
  uint32_t seed = 12345;
  for (int round = 0; round < 50; ++round) {
    wk_kit_reset();
    Bytes file(static_cast<size_t>(round * 7), 0);
    for (uint8_t& b : file) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<uint8_t>(seed >> 16);
    }
    EXPECT_EQ(read(file), 2);  // no random file is a PCBOARD.SYS
    wk_close_door();
  }
}

TEST_F(PcboardSysTest, SynchronetStyleFileOf144BytesWithAsciiPort) {
  Bytes file = pcboard14();
  file.resize(144, 0);
  put(file, wk_pcb14::port, "2");
  ASSERT_EQ(read(file), 0);
  EXPECT_EQ(wk_port, 2);
  EXPECT_STREQ(wk_aport, "2");
  EXPECT_EQ(wk_dropfile_size, 144);
}

}  // namespace
}  // namespace session_test
