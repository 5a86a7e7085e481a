// Opening the door by the drop file's name, and closing it: the write-back
// of PCBOARD.SYS and of the users record, the goodbye, and second calls.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/session_fixture.h"
#include "wicket/wicket.h"

namespace session_test {
namespace {

Bytes local14() {
  Bytes file = pcboard14();
  put(file, wk_pcb14::speed, "Local");
  put(file, wk_pcb14::port, "0");
  return file;
}

std::string local_door_sys() {
  return lines({"COM0:", "0", "8", "1", "0", "Y", "N", "N", "N", "ANN LEE", "TOWN", "1", "2", "PW",
                "10", "3", "01-01-94", "600", "10"});
}

class OpenCloseTest : public SessionTest {
 public:
  using SessionTest::path;
  using SessionTest::write_file;
};

// The file's own name decides, in any case, by the text each kind looks
// for anywhere in it; folders on the way never do.
TEST_F(OpenCloseTest, DropFileKindFromTheFileName) {
  std::filesystem::create_directories(dir_ / "pcboard");
  std::filesystem::create_directories(dir_ / "dorinfo2");
  std::filesystem::create_directories(dir_ / "PCB");
  std::filesystem::create_directories(dir_ / "DOOR.SYS.D");
  struct Case {
    const char* file;  // written in the scratch folder
    const char* path;  // as handed to the door
    int16_t result;
    int16_t* flag;
    const char* node;  // wk_node afterwards, or null
  } cases[] = {
      {"PCBOARD.SYS", "PCBOARD.SYS", 0, &wk_PCB, nullptr},
      {"PCBOARD.SYS", "pcboard.sys", 0, &wk_PCB, nullptr},
      {"PCB/PCBOARD.SYS", "pcb\\pcboard.sys", 0, &wk_PCB, nullptr},
      {"PCBOARD1.SYS", "PCBOARD1.SYS", 0, &wk_PCB, nullptr},
      {"PCBOARD.SYS.BAK", "PCBOARD.SYS.BAK", 0, &wk_PCB, nullptr},
      {"PCBOARD-REMOTE.SYS", "PCBOARD-REMOTE.SYS", 0, &wk_PCB, nullptr},
      {"DOOR.SYS", "door.sys", 0, &wk_GAP, nullptr},
      {"MYDOOR.SYS", "MYDOOR.SYS", 0, &wk_GAP, nullptr},
      {"DOOR.SYS.BAK", "DOOR.SYS.BAK", 0, &wk_GAP, nullptr},
      {"pcboard/DOOR.SYS", "pcboard/DOOR.SYS", 0, &wk_GAP, nullptr},
      {"DORINFO4.DEF", "dorinfo4.def", 0, &wk_RBBS, "4"},
      {"DORINFO10.DEF", "DORINFO10.DEF", 0, &wk_RBBS, "1"},
      {"dorinfo2/DORINFO1.DEF", "dorinfo2/DORINFO1.DEF", 0, &wk_RBBS, "1"},
      {"GENERIC.SYS", "GENERIC.SYS", 0, &wk_GENERIC, nullptr},
      {"CALLINFO.BBS", "CALLINFO.BBS", 0, &wk_WILDCAT, nullptr},
      {"door32.sys", "door32.sys", 0, &wk_DOOR32, nullptr},
      {"DOOR32.SYS.OLD", "DOOR32.SYS.OLD", 0, &wk_DOOR32, nullptr},
      {"CHAIN.TXT", "CHAIN.TXT", 3, nullptr, nullptr},
      {"pcboard/NODE1.DAT", "pcboard/NODE1.DAT", 3, nullptr, nullptr},
      {"DOOR.SYS.D/CHAIN.TXT", "DOOR.SYS.D/CHAIN.TXT", 3, nullptr, nullptr},
      {"DOOR.SYS", "NOTHERE/DOOR.SYS", 1, &wk_GAP, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    wk_kit_reset();
    // What each kind holds for a local session.
    if (c.flag == &wk_PCB) {
      write_file(c.file, local14());
    } else if (c.flag == &wk_WILDCAT) {
      std::vector<std::string> text(wk_layout_lines(wk_callinfo_layout), "");
      line(text, wk_callinfo::full_name) = "A B";
      line(text, wk_callinfo::speed_code) = "5";
      line(text, wk_callinfo::port) = "COM0";
      write_file(c.file, lines(text));
    } else if (c.flag == &wk_RBBS) {
      write_file(c.file, lines({"BBS", "SAM", "SYSOP", "COM0", "0", "0", "ANN", "LEE", "TOWN", "1",
                                "10", "60"}));
    } else if (c.flag == &wk_GENERIC) {
      write_file(c.file, lines({"SAM", "COM0:", "60"}));
    } else if (c.flag == &wk_DOOR32) {
      write_file(c.file,
                 lines({"0", "0", "0", "BBS", "1", "ANN LEE", "ANN", "10", "10", "1", "1"}));
    } else {
      write_file(c.file, local_door_sys());
    }
    EXPECT_EQ(open(c.path), c.result) << wk_dropfile_fault;
    for (int16_t* kind : {&wk_PCB, &wk_GAP, &wk_RBBS, &wk_GENERIC, &wk_WILDCAT, &wk_DOOR32}) {
      EXPECT_EQ(*kind, kind == c.flag ? 1 : 0);
    }
    if (c.node) {
      EXPECT_STREQ(wk_node, c.node);
    }
    wk_close_door();
  }
}

TEST_F(OpenCloseTest, OpeningStampsTheClockAndPublishesTheImage) {
  at(14, 5, 6);
  write_file("PCBOARD.SYS", local14());
  ASSERT_EQ(open("PCBOARD.SYS"), 0);
  EXPECT_EQ(wk_local, 1);
  EXPECT_STREQ(wk_todays_date_MMDDYY, "03/05/94");
  EXPECT_STREQ(wk_door_start_HHMMSS, "14:05:06");
  EXPECT_EQ(wk_pcbsysbuf, wk_dropfile_buf);
  EXPECT_NE(wk_file_buffer, nullptr);
}

TEST_F(OpenCloseTest, NoFileRecordOpensLocal) {
  wk_NOSYSTEM = 1;
  wicketgeneric record = {"COM0:", 25};
  ASSERT_EQ(wk_open_door(reinterpret_cast<char*>(&record), "", ""), 0);
  EXPECT_EQ(wk_local, 1);
  EXPECT_EQ(wk_min_left, 25);
  EXPECT_STREQ(record.port, "COM0:");  // not upper-cased: it is no path
}

TEST_F(OpenCloseTest, CloseWritesMinutesLeftAndCreditBack) {
  at(10, 0);
  write_file("PCBOARD.SYS", local14());  // 45 minutes left, credit 10
  ASSERT_EQ(open("PCBOARD.SYS"), 0);
  wk_adjust_time_allowed(5);
  at(10, 20);
  wk_close_door();
  Bytes after = read_file("PCBOARD.SYS");
  ASSERT_EQ(after.size(), WK_PCB14_SIZE);
  EXPECT_EQ(word_at(after, wk_pcb14::time_credit), 15);
  EXPECT_EQ(word_at(after, wk_pcb14::min_left), 25);
  Bytes expected = local14();
  put_word(expected, wk_pcb14::time_credit, 15);
  put_word(expected, wk_pcb14::min_left, 25);
  EXPECT_EQ(after, expected);  // nothing else changed

  // A second close writes nothing again and says goodbye once more.
  write_file("PCBOARD.SYS", Bytes{1, 2, 3});
  wk_close_door();
  EXPECT_EQ(read_file("PCBOARD.SYS"), (Bytes{1, 2, 3}));
}

// An application that will not run the opened door after all hands nothing
// back: the file stays as PCBoard wrote it, the hooks are gone, no goodbye.
// Under a host of today the node's folder goes to the next call as soon as
// this caller hangs up: the next caller's drop file, or none, is never
// overwritten with this session's image, and one line says why.
TEST_F(OpenCloseTest, DropFileTheHostReplacedOrRemovedIsNeverWrittenInto) {
  Bytes next = local14();
  put(next, wk_pcb14::full_name, "THE NEXT CALLER");
  struct Case {
    const char* name;
    void (*host)(OpenCloseTest& t, const Bytes& next);  // what the host does meanwhile
    const char* why;                                    // null: none left
  } cases[] = {
      {"a new file renamed into its place",
       [](OpenCloseTest& t, const Bytes& next) {
         t.write_file("PCBOARD.NEW", next);
         std::filesystem::rename(t.path("PCBOARD.NEW"), t.path("PCBOARD.SYS"));
       },
       "another file has taken its place since the door opened it"},
      {"removed and written anew",
       [](OpenCloseTest& t, const Bytes& next) {
         std::filesystem::remove(t.path("PCBOARD.SYS"));
         t.write_file("PCBOARD.SYS", next);
       },
       "another file has taken its place since the door opened it"},
      {"rewritten where it is, later",
       [](OpenCloseTest& t, const Bytes& next) {
         auto when = std::filesystem::last_write_time(t.path("PCBOARD.SYS"));
         t.write_file("PCBOARD.SYS", next);  // truncated and written: the same file
         std::filesystem::last_write_time(t.path("PCBOARD.SYS"), when + std::chrono::seconds(1));
       },
       "the file has been rewritten since the door opened it"},
      {"removed",
       [](OpenCloseTest& t, const Bytes&) { std::filesystem::remove(t.path("PCBOARD.SYS")); },
       "the file has been removed since the door opened it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wk_kit_reset();
    write_file("PCBOARD.SYS", local14());
    ASSERT_EQ(open("PCBOARD.SYS"), 0);
    c.host(*this, next);
    console().clear();
    wk_close_door();
    bool removed = std::string(c.name) == "removed";
    EXPECT_EQ(std::filesystem::exists(path("PCBOARD.SYS")), !removed);
    if (!removed) {
      EXPECT_EQ(read_file("PCBOARD.SYS"), next);
    }
    EXPECT_NE(console().find(std::string("wicket: PCBOARD.SYS: not written back: ") + c.why),
              std::string::npos)
        << console();
  }
}

// The users file is shared and changes under the door all the time; only
// another file in its place keeps the caller's record from going back.
TEST_F(OpenCloseTest, UsersFileTheHostReplacedIsNeverWrittenInto) {
  Bytes drop = local14();
  put_word(drop, wk_pcb14::user_record, 2);
  write_file("PCBOARD.SYS", drop);
  Bytes users(3 * 400, 'u');
  write_file("USERS", users);
  wk_USERSFILE = 1;
  ASSERT_EQ(open("PCBOARD.SYS", "USERS"), 0);
  wk_user.security = 99;
  ASSERT_EQ(wk_update_user(&wk_user.security), 0);
  Bytes other(3 * 400, 'o');
  write_file("USERS.NEW", other);
  std::filesystem::rename(path("USERS.NEW"), path("USERS"));
  console().clear();
  wk_close_door();
  EXPECT_EQ(read_file("USERS"), other);
  EXPECT_NE(console().find("wicket: USERS: not written back: another file has taken its place"),
            std::string::npos)
      << console();
}

TEST_F(OpenCloseTest, CancelWritesNothingBackAndLetsGoOfTheHooks) {
  at(10, 0);
  pc::Handler int08 = pc::get_vector(0x08);
  write_file("PCBOARD.SYS", local14());
  ASSERT_EQ(open("PCBOARD.SYS"), 0);
  ASSERT_NE(pc::get_vector(0x08), int08);
  at(10, 20);
  console().clear();
  wk_cancel_door();
  EXPECT_EQ(read_file("PCBOARD.SYS"), local14());
  EXPECT_EQ(pc::get_vector(0x08), int08);
  EXPECT_EQ(console(), "");
  EXPECT_EQ(wk_door_is_open, 0);
  // Nothing is left for a later close.
  wk_close_door();
  EXPECT_EQ(read_file("PCBOARD.SYS"), local14());
}

TEST_F(OpenCloseTest, LeavingTheSystemBlanksTheFile) {
  // Only the low byte of wk_option counts, for the blanking as for the
  // goodbye: the caller is never thanked for calling and left in the file.
  for (int16_t option : {WK_OPTION_LEAVE_SYSTEM, int16_t{0x0105}}) {
    SCOPED_TRACE(option);
    wk_kit_reset();
    write_file("PCBOARD.SYS", local14());
    ASSERT_EQ(open("PCBOARD.SYS"), 0);
    wk_option = option;
    console().clear();
    wk_close_door();
    Bytes after = read_file("PCBOARD.SYS");
    Bytes before = local14();
    const auto caller_first = after.begin() + WK_PCBSYS_CALLER_FIRST;
    const auto caller_end = after.begin() + WK_PCBSYS_CALLER_LAST + 1;
    EXPECT_EQ(Bytes(after.begin(), caller_first),
              Bytes(before.begin(), before.begin() + WK_PCBSYS_CALLER_FIRST));
    EXPECT_EQ(Bytes(caller_first, caller_end), Bytes(caller_end - caller_first, ' '));
    EXPECT_EQ(Bytes(caller_end, after.end()),
              Bytes(before.begin() + WK_PCBSYS_CALLER_LAST + 1, before.end()));
    EXPECT_NE(console().find("Thanks for calling ..."), std::string::npos);
  }

  // The blanked file no longer opens.
  wk_kit_reset();
  EXPECT_EQ(open("PCBOARD.SYS"), 2);
}

TEST_F(OpenCloseTest, TextDropFileIsLeftAsItWas) {
  write_file("DOOR.SYS", local_door_sys());
  ASSERT_EQ(open("DOOR.SYS"), 0);
  wk_close_door();
  std::string text = local_door_sys();
  EXPECT_EQ(read_file("DOOR.SYS"), Bytes(text.begin(), text.end()));
}

TEST_F(OpenCloseTest, GoodbyeForTheReason) {
  struct Case {
    int16_t option;
    bool carrier_lost;
    const char* text;  // after the leading CR LF, which the status-row filter takes
    int16_t option_after;
  } cases[] = {
      {WK_OPTION_SYSOP_RETURN, false, "\aSysop has requested your return to the board...", 3},
      {WK_OPTION_TIME_EXPIRED, false, "\a Returning to system, time Expired!", 4},
      {WK_OPTION_NORMAL, true, "\aCARRIER LOST!!", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    wk_kit_reset();
    write_file("PCBOARD.SYS", local14());
    ASSERT_EQ(open("PCBOARD.SYS"), 0);
    wk_option = c.option;
    wk_carrier_lost = c.carrier_lost;
    wk_display = c.carrier_lost ? 0 : 1;  // a lost carrier turns it back on
    console().clear();
    wk_close_door();
    EXPECT_EQ(wk_option, c.option_after);
    EXPECT_NE(console().find(c.text), std::string::npos) << console();
    if (c.carrier_lost) {
      EXPECT_EQ(wk_logoff_remote, 0);
      EXPECT_EQ(wk_display, 1);
    }
    wk_carrier_lost = 0;
  }
}

// What opening allocated is gone after close, and nothing published points
// at it any more: a key poll or a sysop key after close finds no image.
TEST_F(OpenCloseTest, CloseReleasesTheSessionBuffers) {
  write_file("PCBOARD.SYS", local14());  // the caller is record 42
  Bytes users(42 * 400, ' ');
  write_file("USERS", users);
  std::vector<std::string> door_sys = door_sys_lines();  // with a conference line
  line(door_sys, wk_door_sys::port) = "COM0:";
  line(door_sys, wk_door_sys::user_record) = "42";
  write_file("DOOR.SYS", lines(door_sys));
  for (const char* dropfile : {"PCBOARD.SYS", "DOOR.SYS"}) {
    SCOPED_TRACE(dropfile);
    wk_kit_reset();
    wk_USERSFILE = 1;
    ASSERT_EQ(open(dropfile, "USERS"), 0);
    ASSERT_NE(wk_file_buffer, nullptr);
    wk_close_door();
    EXPECT_EQ(wk_dropfile_buf, nullptr);
    EXPECT_EQ(wk_pcbsysbuf, nullptr);
    EXPECT_EQ(wk_dropfile_size, 0);
    EXPECT_EQ(wk_users_recbuf, nullptr);
    EXPECT_EQ(wk_conferences, nullptr);
    EXPECT_EQ(wk_file_buffer, nullptr);
    EXPECT_EQ(wk_update_user(wk_user.city), 1);
    wk_store_pcbsys_word(30, wk_field(wk_pcb14::min_left).at);
    wk_close_door();
  }
  EXPECT_EQ(read_file("USERS"), users);

  // A refused opening's image goes too.
  Bytes blanked = local14();
  put(blanked, WK_PCBSYS_CALLER_FIRST, std::string(WK_PCBSYS_BLANK_TEST_SIZE, ' '));
  write_file("PCBOARD.SYS", blanked);
  wk_door_is_open = 0;
  ASSERT_EQ(open("PCBOARD.SYS"), 2);
  ASSERT_NE(wk_dropfile_buf, nullptr);
  wk_close_door();
  EXPECT_EQ(wk_dropfile_buf, nullptr);
}

TEST_F(OpenCloseTest, CloseWithoutOpenDoesNothingHarmful) {
  write_file("PCBOARD.SYS", local14());
  wk_close_door();
  EXPECT_EQ(console(), "");
  // A refused opening leaves nothing for close to write.
  Bytes blanked = local14();
  put(blanked, WK_PCBSYS_CALLER_FIRST, std::string(WK_PCBSYS_BLANK_TEST_SIZE, ' '));
  write_file("PCBOARD.SYS", blanked);
  EXPECT_EQ(open("PCBOARD.SYS"), 2);
  wk_close_door();
  EXPECT_EQ(read_file("PCBOARD.SYS"), blanked);
}

}  // namespace
}  // namespace session_test
