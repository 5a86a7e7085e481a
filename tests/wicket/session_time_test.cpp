// The caller's time: minute arithmetic with the wrap at midnight, expiry
// on the first key poll past the last minute, the event cut at opening,
// PCBoard 12's computed minutes left, and granted time.
#include <string>

#include "tests/support/session_fixture.h"
#include "wicket/wicket.h"

namespace session_test {
namespace {

// A local PCBoard 14 session (no port) with the given minutes left.
Bytes local14(int16_t min_left) {
  Bytes file = pcboard14();
  put(file, wk_pcb14::speed, "Local");
  put(file, wk_pcb14::port, "0");
  put_word(file, wk_pcb14::min_left, static_cast<uint16_t>(min_left));
  return file;
}

class TimeTest : public SessionTest {
 protected:
  int16_t open14(const Bytes& file) {
    write_file("PCBOARD.SYS", file);
    return open("PCBOARD.SYS");
  }
};

TEST(TimeTextTest, MinutesSinceMidnight) {
  struct Case {
    const char* text;
    int16_t minutes;
  } cases[] = {{"00:00", 0}, {"10:30", 630}, {"23:59:59", 1439}, {"", 0},   {"7", 420},
               {"02:0", 120}, {"ab:cd", 0},  {"12", 720},        {"1:30", 60}};
  for (const Case& c : cases) {
    EXPECT_EQ(wk_hhmm_to_minutes(c.text), c.minutes) << c.text;
  }
}

TEST_F(TimeTest, ClockTextsComeFromDos) {
  at(23, 0, 0);
  EXPECT_EQ(wk_get_time(), 82800);
  at(7, 5, 9);
  char text[9];
  wk_get_time_text(text);
  EXPECT_STREQ(text, "07:05:09");
  wk_get_date_text(text);
  EXPECT_STREQ(text, "03/05/94");
  clock_->day_ = 946771200;  // 2000-01-02: the year counts from 2000
  wk_get_date_text(text);
  EXPECT_STREQ(text, "01/02/00");
}

TEST_F(TimeTest, MinutesLeftWrapAtMidnight) {
  at(23, 50);
  ASSERT_EQ(open14(local14(30)), 0);
  EXPECT_STREQ(wk_door_start_HHMMSS, "23:50:00");
  at(0, 10);
  EXPECT_EQ(wk_mins_left_system(), 10);
  EXPECT_EQ(wk_system_time_used(), 20);
  EXPECT_EQ(wk_time_on, 23 * 60 + 50);
  EXPECT_STREQ(wk_system_time_HHMMSS, "00:10:00");
}

TEST_F(TimeTest, TimeExpiresOnTheFirstPollPastTheLastMinute) {
  at(10, 0, 30);
  ASSERT_EQ(open14(local14(5)), 0);
  at(10, 5, 59);
  wk_check_time_left();
  EXPECT_EQ(wk_DUMP_USER, 0);
  EXPECT_EQ(word_at(held_image(), wk_pcb14::min_left), 0);
  at(10, 6, 0);
  wk_check_time_left();
  EXPECT_EQ(wk_DUMP_USER, 1);
  EXPECT_EQ(wk_option, WK_OPTION_TIME_EXPIRED);
  EXPECT_EQ(word_at(held_image(), wk_pcb14::min_left), 0xFFFF);
}

TEST_F(TimeTest, GrantedCreditKeepsTheCallerOn) {
  ASSERT_EQ(open14(local14(5)), 0);
  wk_adjust_time_allowed(3);
  at(10, 8, 0);
  wk_check_time_left();
  EXPECT_EQ(wk_DUMP_USER, 0);
  at(10, 9, 0);
  wk_check_time_left();
  EXPECT_EQ(wk_DUMP_USER, 1);
}

TEST_F(TimeTest, EventCutAtOpening) {
  struct Case {
    const char* name;
    const char* event;
    const char* slide;
    int16_t min_left;
    bool warned;
  } cases[] = {
      {"cut to the event", "02:00", " 0", 30, true},
      {"sliding event", "02:00", "-1", 60, false},
      {"event far off", "05:00", " 0", 60, false},
      {"event now: all time cut", "01:30", " 0", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wk_kit_reset();
    console().clear();
    at(1, 30);
    Bytes file = local14(60);
    put(file, wk_pcb14::event_time, c.event);
    put(file, wk_pcb14::event_active, "-1");
    put(file, wk_pcb14::event_slide, c.slide);
    ASSERT_EQ(open14(file), 0);
    EXPECT_EQ(wk_min_left, c.min_left);
    EXPECT_EQ(console().find("Warning, Time adjusted due to upcoming event!") != std::string::npos,
              c.warned);
    wk_close_door();
    wk_door_is_open = 0;
  }
}

TEST_F(TimeTest, CreditCarriedInMovesAsideAtOpening) {
  ASSERT_EQ(open14(local14(45)), 0);
  EXPECT_EQ(wk_time_credit_old, 10);
  EXPECT_EQ(wk_time_credit, 0);
}

TEST_F(TimeTest, Pcboard12MinutesLeftFromLimitAndLogonTime) {
  Bytes file = pcboard12();
  put(file, wk_pcb12::speed, "LOCA");
  at(10, 40);
  ASSERT_EQ(open14(file), 0);
  EXPECT_EQ(wk_min_left, 35);
  // No event cut in the 12 layout, and minutes left are not stored: where
  // the 14 layout has them, the 12 layout keeps its add time.
  at(10, 50);
  wk_check_time_left();
  EXPECT_EQ(word_at(held_image(), wk_pcb14::min_left), 0);
}

TEST_F(TimeTest, AdjustTimeAllowedStopsAtTheEvent) {
  at(12, 0);
  Bytes file = local14(20);
  put(file, wk_pcb14::event_time, "12:25");
  put(file, wk_pcb14::event_active, "-1");
  put(file, wk_pcb14::event_slide, " 0");
  ASSERT_EQ(open14(file), 0);
  console().clear();
  wk_adjust_time_allowed(10);
  EXPECT_EQ(wk_time_credit, 5);
  EXPECT_NE(console().find("Warning, Time adjusted due to upcoming event!"), std::string::npos);
  EXPECT_EQ(word_at(held_image(), wk_pcb14::time_credit), 5);

  wk_adjust_time_allowed(-3);
  EXPECT_EQ(wk_time_credit, 2);
}

TEST_F(TimeTest, AdjustTimeAllowedNeedsTheBinaryFile) {
  write_file("DOOR.SYS", lines({"COM0:", "", "8", "1", "0", "Y", "N", "N", "N", "A B", "C", "1",
                                "2", "P", "10", "1", "01-01-94", "600", "10"}));
  ASSERT_EQ(open("DOOR.SYS"), 0);
  wk_adjust_time_allowed(10);
  EXPECT_EQ(wk_time_credit, 0);
}

}  // namespace
}  // namespace session_test
