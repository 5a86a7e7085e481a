// The caller's record in PCBoard's users file: reading in both layouts,
// wk_update_user, the write-back at close, and the sysop's record.
#include <cstring>
#include <string>

#include "tests/support/session_fixture.h"
#include "wicket/wicket.h"

namespace session_test {
namespace {

class UsersTest : public SessionTest {
 protected:
  // Three records: the sysop, the caller, another caller.
  void SetUp() override {
    SessionTest::SetUp();
    users_ = users_record("THE SYSOP", "HERE", 110);
    Bytes caller = users_record("JOHN SMITH", "SPRINGFIELD", 10);
    Bytes other = users_record("SOMEONE ELSE", "THERE", 20);
    users_.insert(users_.end(), caller.begin(), caller.end());
    users_.insert(users_.end(), other.begin(), other.end());
    write_file("USERS", users_);
  }
  int16_t open_as(uint16_t record) {
    Bytes file = pcboard14();
    put(file, wk_pcb14::speed, "Local");
    put(file, wk_pcb14::port, "0");
    put_word(file, wk_pcb14::user_record, record);
    write_file("PCBOARD.SYS", file);
    wk_USERSFILE = 1;
    return open("PCBOARD.SYS", "USERS");
  }
  Bytes record_in_file(int n) {
    Bytes file = read_file("USERS");
    return Bytes(file.begin() + (n - 1) * 400, file.begin() + n * 400);
  }
  Bytes users_;
};

TEST_F(UsersTest, ReadsTheCallersRecord) {
  ASSERT_EQ(open_as(2), 0);
  EXPECT_STREQ(wk_user.name, "JOHN SMITH");
  EXPECT_STREQ(wk_user.city, "SPRINGFIELD");
  EXPECT_STREQ(wk_user.pwrd, "PWD");
  EXPECT_STREQ(wk_user.bphone, "555-0001");
  EXPECT_STREQ(wk_user.phone, "555-0002");
  EXPECT_STREQ(wk_user.last_date, "940301");
  EXPECT_STREQ(wk_user.last_time, "09:15");
  EXPECT_STREQ(wk_user.expert, "N");
  EXPECT_STREQ(wk_user.protocol, "Z");
  EXPECT_STREQ(wk_protocol, "Z");
  EXPECT_EQ(wk_user.packed_byte, 0x81);
  EXPECT_STREQ(wk_user.filedate, "940228");
  EXPECT_EQ(wk_user.security, 10);
  EXPECT_EQ(wk_user.total_calls, 0x1234);
  EXPECT_EQ(wk_user.page_length, 24);
  EXPECT_EQ(wk_page_length, 24);
  EXPECT_EQ(wk_user.uploads, 5);
  EXPECT_EQ(wk_user.downloads, 9);
  EXPECT_STREQ(wk_user.comment1, " ");  // 30 spaces
  EXPECT_STREQ(wk_user.comment2, "SECOND");
  EXPECT_STREQ(wk_user.expire_date, "991231");
  EXPECT_EQ(wk_user.expire_level, 10);
  EXPECT_EQ(wk_user.current_conf, 1);
  EXPECT_STREQ(wk_user.delete_user, "N");
}

TEST_F(UsersTest, UpdatedFieldsGoBackAtCloseAndNothingElse) {
  ASSERT_EQ(open_as(2), 0);
  wk_user.security = 20;
  EXPECT_EQ(wk_update_user(&wk_user.security), 0);
  std::strcpy(wk_user.city, "DALLAS");
  EXPECT_EQ(wk_update_user(wk_user.city), 0);
  EXPECT_EQ(wk_update_user(wk_user.comment1), 0);  // one space back to 30
  wk_user.last_read[3] = 0x01020304;
  EXPECT_EQ(wk_update_user(&wk_user.last_read[3]), 0);
  wk_user.downloads = 77;  // changed but never handed over: stays as it was
  EXPECT_EQ(wk_user_changed, 1);
  EXPECT_EQ(wk_users_recbuf[107], 20);
  wk_close_door();

  Bytes expected = users_;
  expected[400 + 107] = 20;
  std::string city = "DALLAS" + std::string(18, ' ');
  std::memcpy(&expected[400 + 25], city.data(), 24);
  const uint8_t last_read[4] = {0x04, 0x03, 0x02, 0x01};
  std::memcpy(&expected[400 + 229 + 12], last_read, 4);
  EXPECT_EQ(read_file("USERS"), expected);
}

TEST_F(UsersTest, UpdateRefusesWhatIsNotAField) {
  ASSERT_EQ(open_as(2), 0);
  EXPECT_EQ(wk_update_user(wk_user.name + 1), 1);
  EXPECT_EQ(wk_update_user(reinterpret_cast<const uint8_t*>(&wk_user.last_read[0]) + 2), 1);
  EXPECT_EQ(wk_update_user(&wk_min_left), 1);
  EXPECT_EQ(wk_user_changed, 0);
  wk_close_door();
  EXPECT_EQ(read_file("USERS"), users_);
}

TEST_F(UsersTest, SysopRecordShowsSysopAndIsNeverWritten) {
  ASSERT_EQ(open_as(1), 0);
  EXPECT_STREQ(wk_user.name, "SYSOP");
  EXPECT_STREQ(wk_fullname, "JOHN SMITH ");  // the drop file's name stays
  wk_user.security = 1;
  EXPECT_EQ(wk_update_user(&wk_user.security), 0);
  wk_close_door();
  EXPECT_EQ(read_file("USERS"), users_);

  wk_kit_reset();
  wk_etadpu_posys = 1;
  ASSERT_EQ(open_as(1), 0);
  EXPECT_STREQ(wk_user.name, "THE SYSOP");
}

TEST_F(UsersTest, RecordThatDoesNotExist) {
  struct Case {
    uint16_t record;
    int16_t result;
  } cases[] = {{0, 5}, {4, 5}, {60000, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    wk_kit_reset();
    EXPECT_EQ(open_as(c.record), c.result);
    wk_close_door();
  }
  EXPECT_EQ(read_file("USERS"), users_);  // never grown by a made-up record

  // A record cut short, and a file holding one byte.
  write_file("USERS", Bytes(users_.begin(), users_.begin() + 600));
  wk_kit_reset();
  EXPECT_EQ(open_as(2), 5);
  wk_close_door();
  write_file("USERS", Bytes{'X'});
  wk_kit_reset();
  EXPECT_EQ(open_as(1), 6);
  wk_close_door();
}

TEST_F(UsersTest, MissingUsersFileIsResultFour) {
  Bytes file = pcboard14();
  put(file, 18, "Local");
  write_file("PCBOARD.SYS", file);
  wk_USERSFILE = 1;
  EXPECT_EQ(open("PCBOARD.SYS", "NOUSERS"), 4);
}

TEST_F(UsersTest, Pcboard12LayoutReadsItsFieldsAndRefusesUpdates) {
  Bytes users(256 * 2, ' ');
  std::string second = "JANE DOE                 PARIS                   SECRET      ";
  std::memcpy(&users[256], second.data(), second.size());
  std::memcpy(&users[256 + 87], "12-31-93", 8);
  std::memcpy(&users[256 + 95], "08:00", 5);
  users[256 + 100] = 'Y';
  users[256 + 101] = 'X';
  users[256 + 102] = 7;
  write_file("USERS12", users);
  Bytes file = pcboard12();
  put(file, wk_pcb12::speed, "LOCA");
  put_word(file, wk_pcb12::user_record, 2);
  write_file("PCBOARD.SYS", file);
  wk_USERSFILE = 1;
  ASSERT_EQ(open("PCBOARD.SYS", "USERS12"), 0);
  EXPECT_STREQ(wk_user.name, "JANE DOE");
  EXPECT_STREQ(wk_user.city, "PARIS");
  EXPECT_STREQ(wk_user.last_date, "931231");
  EXPECT_STREQ(wk_user.last_time, "08:00");
  EXPECT_STREQ(wk_user.expert, "Y");
  EXPECT_STREQ(wk_protocol, "X");
  EXPECT_EQ(wk_user.packed_byte, 7);
  EXPECT_EQ(wk_update_user(wk_user.city), 1);
  wk_close_door();
  EXPECT_EQ(read_file("USERS12"), users);
}

TEST_F(UsersTest, DoorSysRecordNumberReadsTheUsersFile) {
  std::vector<std::string> text = door_sys_lines();
  line(text, wk_door_sys::port) = "COM0:";
  line(text, wk_door_sys::user_record) = "3";
  write_file("DOOR.SYS", lines(text));
  wk_USERSFILE = 1;
  ASSERT_EQ(open("DOOR.SYS", "USERS"), 0);
  EXPECT_STREQ(wk_user.name, "SOMEONE ELSE");
}

}  // namespace
}  // namespace session_test
