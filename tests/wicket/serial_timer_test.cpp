// The timer tick on the virtual clock: the carrier watch, the idle limit
// with its warning beeps, the status refresh, and the delays.
#include "serial_fixture.h"

namespace {

using serial_test::SerialMachine;

constexpr int kTicksPerKitMinute = 59 * 19;

class TimerTick : public SerialMachine {};

TEST_F(TimerTick, FirstCarrierTestOnTheTenthTickThenEveryNinth) {
  open_uart();
  caller_->drop_carrier();
  pass_ticks(9);
  EXPECT_EQ(wk_cd_misses, 0);
  pass_ticks(1);
  EXPECT_EQ(wk_cd_misses, 1);
  pass_ticks(8);
  EXPECT_EQ(wk_cd_misses, 1);
  pass_ticks(1);
  EXPECT_EQ(wk_cd_misses, 2);
  EXPECT_EQ(wk_carrier_lost, 0);
}

TEST_F(TimerTick, TenMissesOverTheRunEndTheDoorEvenWithCarrierBackBetween) {
  open_uart();
  caller_->drop_carrier();
  pass_ticks(10 + 9 * 4);  // five misses
  ASSERT_EQ(wk_cd_misses, 5);
  caller_->raise_carrier();
  pass_ticks(9 * 20);
  EXPECT_EQ(wk_cd_misses, 5);  // never reset
  EXPECT_EQ(wk_DUMP_USER, 0);
  caller_->drop_carrier();
  pass_ticks(9 * 4);
  EXPECT_EQ(wk_cd_misses, 9);
  EXPECT_EQ(wk_carrier_lost, 0);
  pass_ticks(9);
  EXPECT_EQ(wk_cd_misses, 10);
  EXPECT_EQ(wk_carrier_lost, 1);
  EXPECT_EQ(wk_option, WK_OPTION_CARRIER_LOST);
  EXPECT_EQ(wk_DUMP_USER, 1);

  // From here on only the beep timing runs.
  uint16_t ticks = wk_ticks;
  pass_ticks(50);
  EXPECT_EQ(wk_ticks, ticks);
  EXPECT_EQ(wk_cd_misses, 10);
}

TEST_F(TimerTick, IdleCallerHearsBeepsAtMinutesTwoToFourAndLeavesAtFive) {
  open_uart();
  wk_display = 1;
  std::vector<uint32_t> bel_minutes;
  std::vector<uint32_t> tone_minutes;
  uint64_t bells = pc::testing::bells();
  while (wk_DUMP_USER == 0 && ticks_since_boot() < 6 * kTicksPerKitMinute) {
    pass_ticks(1);
    uint32_t minute = ticks_since_boot() / kTicksPerKitMinute;
    for (char c : caller_->take_sent())
      if (c == '\a') bel_minutes.push_back(minute);
    if (pc::testing::bells() != bells) {
      bells = pc::testing::bells();
      tone_minutes.push_back(minute);
    }
  }
  EXPECT_NEAR(ticks_since_boot(), 5 * kTicksPerKitMinute, 1);
  EXPECT_EQ(wk_option, WK_OPTION_KYBD_TIMEOUT);
  EXPECT_EQ(wk_kybd_timeout, 1);
  for (char c : caller_got())
    if (c == '\a') bel_minutes.push_back(5);
  EXPECT_EQ(bel_minutes, (std::vector<uint32_t>{2, 3, 4, 5}));
  EXPECT_EQ(tone_minutes, (std::vector<uint32_t>{2, 3, 4, 5}));
  EXPECT_EQ(wk_beep_active, 1);
  pass_ticks(4);
  EXPECT_EQ(wk_beep_active, 0);  // a tone lasts four ticks
  EXPECT_EQ(pc::inp(0x61) & 0x03, 0);
}

TEST_F(TimerTick, WarningBeepSoundsLocallyAndRingsTheCaller) {
  struct Case {
    int16_t display, silent, local;
    bool tone, bel;
  } cases[] = {
      {1, 0, 0, true, true},
      {0, 0, 0, false, true},  // screen display off: no tone
      {1, 1, 0, false, true},  // silenced by the sysop
      {1, 0, 1, true, false},  // local: nobody on the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.display << c.silent << c.local);
    open_uart();
    wk_display = c.display;
    wk_silent = c.silent;
    wk_local = c.local;
    pc::testing::trace_clear();
    pc::testing::trace_on();
    wk_beep();
    pc::testing::trace_off();
    EXPECT_EQ(wk_beep_active, c.tone ? 1 : 0);
    EXPECT_EQ(pc::testing::trace_of(0x42, true),
              c.tone ? (std::vector<uint8_t>{0x90, 0x01}) : std::vector<uint8_t>{});
    EXPECT_EQ(caller_got(), c.bel ? "\a" : "");
    pc::testing::shutdown();
  }
}

// A connection that takes nothing more keeps THR full with CTS off. The
// idle warning must not wait inside the tick for a THR that never empties:
// the clock, the idle timer and the carrier watch go on.
TEST_F(TimerTick, WarningBeepDoesNotWaitOnAHeldTransmitter) {
  open_uart();
  wk_display = 1;
  caller_->hold_cts(true);
  pass_ms(2);
  for (int i = 0; i < 70000 && (pc::inp(0x2FD) & 0x20) != 0; ++i) wk_send_direct('s');
  ASSERT_EQ(pc::inp(0x2FD) & 0x20, 0);
  wk_idle_minutes = 1;
  wk_idle_seconds = 58;
  pass_ticks(2 * 19);
  EXPECT_EQ(wk_idle_minutes, 2);
  EXPECT_EQ(wk_idle_seconds, 1);
  EXPECT_EQ(wk_beep_active, 0);  // the tone ran its four ticks
  EXPECT_EQ(wk_DUMP_USER, 0);
}

TEST_F(TimerTick, CallerBytesAndLocalResetsKeepTheIdleTimerBack) {
  open_uart();
  pass_ticks(kTicksPerKitMinute + 100);
  EXPECT_EQ(wk_idle_minutes, 1);
  caller_sends("k");
  EXPECT_EQ(wk_idle_minutes, 0);
  EXPECT_EQ(wk_idle_seconds, 0);
  pass_ticks(4 * kTicksPerKitMinute);
  wk_kybd_reset();
  pass_ticks(4 * kTicksPerKitMinute);
  EXPECT_EQ(wk_DUMP_USER, 0);
}

TEST_F(TimerTick, LimitBelowTheWarningNeverDisconnects) {
  open_uart();
  wk_display = 1;
  wk_set_kybd_time(3, 1);
  pass_ticks(6 * kTicksPerKitMinute);
  EXPECT_EQ(wk_DUMP_USER, 0);
  EXPECT_EQ(wk_kybd_timeout, 0);
  EXPECT_EQ(wk_idle_minutes, 6);
}

TEST_F(TimerTick, StatusRefreshEvery59KitSeconds) {
  open_uart();
  while (ticks_since_boot() < kTicksPerKitMinute - 1) pass_ticks(1);
  EXPECT_EQ(wk_status_due, 0);
  pass_ticks(1);
  EXPECT_EQ(wk_status_due, 1);
}

TEST_F(TimerTick, LocalModeTestsNoCarrierButKeepsTheClock) {
  boot();
  wk_local = 1;
  wk_driver_install(2);
  caller_->drop_carrier();
  pass_ticks(200);
  EXPECT_EQ(wk_cd_misses, 0);
  EXPECT_EQ(wk_idle_seconds, 200 / 19);
  wk_driver_remove();
}

TEST_F(TimerTick, BusyFlagSuspendsTheWork) {
  open_uart();
  caller_->drop_carrier();
  wk_carrier_off();
  pass_ticks(300);
  EXPECT_EQ(wk_cd_misses, 0);
  EXPECT_EQ(wk_idle_seconds, 0);
  EXPECT_EQ(wk_carrier_check, 0);
  uint32_t ticks = pc::testing::ticks();
  pass_ticks(5);
  EXPECT_EQ(pc::testing::ticks(), ticks + 5);  // the BIOS still counts
  wk_carrier_on();
  pass_ticks(10);
  EXPECT_EQ(wk_cd_misses, 1);
}

class Delays : public SerialMachine {};

TEST_F(Delays, DelayAndWaitLastWhatTheyAsk) {
  struct Case {
    uint16_t seconds;
    pc::Nanos expect_ms;
  } waits[] = {{1, 1000}, {2, 2000}, {66, 464}};  // 66,000 ms taken to 16 bits
  boot();
  for (const Case& c : waits) {
    SCOPED_TRACE(c.seconds);
    pc::Nanos start = pc::testing::now();
    wk_wait(c.seconds);
    // 1193 fine-time units a millisecond: a wait runs a hair short.
    double took_ms = double(pc::testing::now() - start) / 1e6;
    EXPECT_NEAR(took_ms, double(c.expect_ms), 2.0);
  }
  pc::Nanos start = pc::testing::now();
  wk_delay(55);
  EXPECT_NEAR(double(pc::testing::now() - start) / 1e6, 55.0, 1.0);
}

TEST_F(Delays, DelayPastTheFineTimeWrapEndsEarly) {
  boot();
  pc::poke(pc::BIOS_DATA_SEG, 0x006C, 0xFFFE);  // about 110 ms before the wrap
  pc::Nanos start = pc::testing::now();
  wk_delay(50);  // ends before the wrap: waits as asked
  EXPECT_NEAR(double(pc::testing::now() - start) / 1e6, 50.0, 1.0);
  start = pc::testing::now();
  wk_delay(200);  // its target wraps past zero, so it is reached at once
  EXPECT_LT(double(pc::testing::now() - start) / 1e6, 1.0);
}

TEST_F(Delays, FineTimeCountsTicksAndTimerUnits) {
  boot();
  uint32_t a = wk_fine_time();
  pass_ms(10);
  uint32_t b = wk_fine_time();
  EXPECT_NEAR(double(b - a), 11932.0, 1200.0);
  pass_ticks(3);
  uint32_t c = wk_fine_time();
  EXPECT_EQ((c >> 16) - (b >> 16), 3u);
  EXPECT_EQ(c >> 16, pc::testing::ticks() & 0xFFFF);
}

}  // namespace
