// The BIOS services: video (INT 10h), keyboard (INT 09h/16h) and the tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/hardware.h"
#include "pc/bios/keys.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "tests/support/video_call.h"

namespace {

using pc::testing::cell;
using pc::testing::row_text;
using test_support::video;
using test_support::video_cursor;

void set_cursor(int row, int col) { video(0x02, 0, 0, 0, uint16_t(row << 8 | col)); }
void teletype(const std::string& s) {
  for (char c : s) video(0x0E, uint8_t(c));
}

class BiosTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::testing::boot(); }
  void TearDown() override { pc::testing::shutdown(); }
};

// A filter on INT 10h that records each function and chains.
std::vector<std::string> g_calls;
pc::Handler g_old_video;
void video_filter(pc::Regs& r, pc::SRegs& s) {
  char call[32];
  std::snprintf(call, sizeof call, "%02X:%04X:%04X", r.h.ah, r.x.cx, r.x.dx);
  if (r.h.ah == 0x06) g_calls.push_back(call);
  g_old_video(r, s);
}

TEST_F(BiosTest, LineFeedOnTheLastRowScrollsThroughTheVideoInterrupt) {
  set_cursor(24, 0);
  teletype("bottom");
  g_calls.clear();
  g_old_video = pc::get_vector(0x10);
  pc::set_vector(0x10, video_filter);
  teletype("\r\n");
  pc::set_vector(0x10, g_old_video);
  // Function 06h, one line, whole screen, seen by the filter.
  ASSERT_EQ(g_calls, std::vector<std::string>{"06:0000:184F"});
  EXPECT_EQ(row_text(23), "bottom");
  EXPECT_EQ(row_text(24), "");
  EXPECT_EQ(video_cursor(), 24 << 8);
}

TEST_F(BiosTest, TeletypeControlCodes) {
  uint64_t bells = pc::testing::bells();
  set_cursor(3, 10);
  teletype("ab\bc\rX\a\x1b");
  EXPECT_EQ(row_text(3), "X\x1b        ac");  // ESC appears as its glyph
  EXPECT_EQ(pc::testing::bells(), bells + 1);
  teletype("\n");
  EXPECT_EQ(video_cursor(), 4 << 8 | 2);  // LF keeps the column
  set_cursor(5, 0);
  teletype("\b");  // BS at column 0 stays
  EXPECT_EQ(video_cursor(), 5 << 8);
}

TEST_F(BiosTest, TeletypeWrapsAfterColumnEighty) {
  set_cursor(0, 78);
  teletype("xyz");
  EXPECT_EQ(row_text(0).substr(78), "xy");
  EXPECT_EQ(row_text(1), "z");
}

TEST_F(BiosTest, WriteCharacterAndAttributeRunsOnAndKeepsTheCursor) {
  set_cursor(2, 78);
  video(0x09, 0xC9, 0x001E, 4);  // attribute 1Eh, count 4 over the row end
  EXPECT_EQ(cell(2, 79).ch, 0xC9);
  EXPECT_EQ(cell(3, 1).attr, 0x1E);
  EXPECT_EQ(cell(3, 2).ch, ' ');
  EXPECT_EQ(video_cursor(), 2 << 8 | 78);
  EXPECT_EQ(video(0x08).x.ax, 0x1EC9);
  video(0x0A, 'q', 0x0000, 1);  // character only: the attribute stays
  EXPECT_EQ(cell(2, 78).ch, 'q');
  EXPECT_EQ(cell(2, 78).attr, 0x1E);
}

TEST_F(BiosTest, ScrollAndClearWindows) {
  for (int row = 0; row < 4; ++row) {
    set_cursor(row, 0);
    teletype(std::string(1, char('A' + row)) + "12345");
  }
  // Scroll rows 0-2, columns 0-2 up by one with attribute 70h.
  video(0x06, 1, 0x7000, 0x0000, 0x0202);
  EXPECT_EQ(row_text(0), "B12345");
  EXPECT_EQ(row_text(1), "C12345");
  EXPECT_EQ(row_text(2), "   345");
  EXPECT_EQ(cell(2, 0).attr, 0x70);
  EXPECT_EQ(row_text(3), "D12345");
  video(0x07, 1, 0x0700, 0x0000, 0x034F);  // down by one
  EXPECT_EQ(row_text(0), "");
  EXPECT_EQ(row_text(1), "B12345");
  video(0x06, 0, 0x0700, 0x0000, 0x184F);  // AL 0 clears
  EXPECT_EQ(pc::testing::screen_text(), std::string(24, '\n'));
}

uint16_t read_key() {
  pc::Regs r{};
  r.h.ah = 0x00;
  pc::int86(0x16, &r, &r);
  return r.x.ax;
}

bool key_waiting(uint16_t* key) {
  pc::Regs r{};
  r.h.ah = 0x01;
  pc::int86(0x16, &r, &r);
  *key = r.x.ax;
  return !(r.x.flags & pc::FLAG_ZERO);
}

TEST_F(BiosTest, KeysArriveAsKeyWordsInOrder) {
  uint16_t key;
  EXPECT_FALSE(key_waiting(&key));
  pc::testing::press({pc::function_key(9), 0x2300, pc::kKeyUp});
  pc::testing::type("a\r");
  ASSERT_TRUE(key_waiting(&key));
  EXPECT_EQ(key, 0x4300);
  EXPECT_EQ(read_key(), 0x4300);  // 01h did not take it
  EXPECT_EQ(read_key(), 0x2300);
  EXPECT_EQ(read_key(), 0x4800);
  EXPECT_EQ(read_key(), 0x1E61);
  EXPECT_EQ(read_key(), 0x1C0D);
  EXPECT_FALSE(key_waiting(&key));
}

TEST_F(BiosTest, FullBufferKeepsKeysInTheControllerAndBeepsOnce) {
  uint64_t bells = pc::testing::bells();
  pc::testing::type("abcdefghijklmnopqrst");  // 20 keys, the buffer holds 15
  uint16_t key;
  key_waiting(&key);
  EXPECT_EQ(pc::testing::bells(), bells + 1);
  std::string got;
  for (int i = 0; i < 20; ++i) got += char(read_key() & 0xFF);
  EXPECT_EQ(got, "abcdefghijklmnopqrst");
}

TEST_F(BiosTest, ReadKeyWaitsWhileTimeAndTicksGoOn) {
  // Nothing pressed: function 00h sleeps through idle waits; the virtual
  // clock jumps, ticks are counted. A key pushed from the user tick ends it.
  static int ticks_seen;
  ticks_seen = 0;
  pc::set_vector(0x1C, [](pc::Regs&, pc::SRegs&) {
    if (++ticks_seen == 91) pc::testing::press(0x1F73);
  });
  uint64_t sleeps = pc::testing::idle_sleeps();
  EXPECT_EQ(read_key(), 0x1F73);
  EXPECT_EQ(ticks_seen, 91);
  EXPECT_GE(pc::testing::idle_sleeps() - sleeps, 91u);
}

TEST_F(BiosTest, CtrlCAndCtrlBreakCallInt23) {
  static int breaks;
  breaks = 0;
  pc::set_vector(0x23, [](pc::Regs&, pc::SRegs&) { ++breaks; });
  pc::testing::press_ctrl_c();
  pc::testing::press_ctrl_break();
  uint16_t key;
  EXPECT_FALSE(key_waiting(&key));  // neither is buffered
  EXPECT_EQ(breaks, 2);
}

TEST(BiosDefaultBreak, CtrlCWithoutAHandlerEndsTheProgram) {
  EXPECT_EXIT(
      {
        pc::testing::boot();
        pc::testing::press_ctrl_c();
        uint16_t key;
        key_waiting(&key);
      },
      ::testing::ExitedWithCode(130), "");
}

TEST(BiosTick, TicksHeldOffAreLostButTimeTheMachineStoodStillIsCounted) {
  pc::testing::boot();
  uint32_t start = pc::testing::ticks();
  // The program holds interrupts off for ten ticks: one request waits, the
  // rest are lost, as on the hardware.
  pc::cli();
  pc::testing::advance(10 * pc::testing::tick_period());
  pc::sti();
  EXPECT_EQ(pc::testing::ticks(), start + 1);
  // The machine stands still for a minute (waiting for a child program):
  // the count catches up with the time of day at the next tick.
  auto& clock = dynamic_cast<pc::VirtualClock&>(pc::machine().clock());
  clock.advance_to(clock.now() + 60 * pc::kSecond);
  pc::testing::advance(pc::testing::tick_period());
  EXPECT_NEAR(double(pc::testing::ticks() - start), 1 + 60 * 18.2065 + 1, 1.5);
  pc::testing::shutdown();
}

TEST(BiosTick, CountStartsAtTheTimeOfDayAndRollsOverAtMidnight) {
  pc::testing::boot({{"PC_CLOCK", "virtual:2024-06-15T23:59:58"}});
  uint32_t start = pc::testing::ticks();
  EXPECT_NEAR(double(start), 86398 * 18.2065, 2);
  EXPECT_EQ(pc::peekb(pc::BIOS_DATA_SEG, pc::BDA_MIDNIGHT), 0);
  pc::testing::advance(3 * pc::kSecond);
  EXPECT_LT(pc::testing::ticks(), 40u);
  EXPECT_EQ(pc::peekb(pc::BIOS_DATA_SEG, pc::BDA_MIDNIGHT), 1);
  pc::testing::shutdown();
}

}  // namespace
