// The CPU side of the machine: software interrupts and flags, and the idle
// rule that puts a polling program to sleep without spoiling its delays.
#include "pc/machine.h"

#include <gtest/gtest.h>

#include "pc/hardware.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::testing::boot(); }
  void TearDown() override { pc::testing::shutdown(); }
};

bool key_waiting() {
  pc::Regs r{};
  r.h.ah = 0x01;
  pc::int86(0x16, &r, &r);
  return !(r.x.flags & pc::FLAG_ZERO);
}

// The kit's fine time: tick count high, complemented channel 0 count low.
uint32_t fine_time() {
  pc::cli();
  pc::outp(pc::PIC1_CMD, pc::OCW3_READ_IRR);
  pc::outp(pc::PIT_CONTROL, pc::PIT_SC_CH0 | pc::PIT_RW_LATCH);
  uint8_t irr = pc::inp(pc::PIC1_CMD);
  uint16_t p = uint16_t(~(pc::inp(pc::PIT_CH0) | pc::inp(pc::PIT_CH0) << 8));
  uint8_t mask = pc::inp(pc::PIC1_IMR);
  pc::outp(pc::PIC1_IMR, 0xFF);
  uint16_t t = pc::peek(pc::BIOS_DATA_SEG, pc::BDA_TICKS);
  pc::outp(pc::PIC1_IMR, mask);
  pc::sti();
  if ((irr & 1) && p <= 0xFF) ++t;
  return uint32_t(t) << 16 | p;
}

void delay(uint16_t ms) {
  uint32_t target = fine_time() + uint32_t(ms) * 1193;
  while (fine_time() < target) {
  }
}

TEST_F(MachineTest, SoftwareInterruptRunsWithInterruptsOffAndReturnsCarry) {
  static bool if_inside;
  pc::set_vector(0x60, [](pc::Regs& r, pc::SRegs&) {
    if_inside = pc::interrupts_enabled();
    r.x.ax = uint16_t(r.x.bx + 1);
    r.x.flags |= pc::FLAG_CARRY;
  });
  pc::Regs in{}, out{};
  in.x.bx = 41;
  EXPECT_EQ(pc::int86(0x60, &in, &out), 42);
  EXPECT_FALSE(if_inside);
  EXPECT_EQ(out.x.cflag, 1);
  EXPECT_TRUE(pc::interrupts_enabled());  // IRET put the flag back
  uint16_t saved = pc::save_flags_cli();
  EXPECT_FALSE(pc::interrupts_enabled());
  pc::restore_flags(saved);
  EXPECT_TRUE(pc::interrupts_enabled());
}

TEST_F(MachineTest, IdleKeyPollSleepsUntilEachTick) {
  // Five minutes at a key prompt: every tick is counted, and between two
  // ticks the machine sleeps instead of spinning.
  uint32_t start = pc::testing::ticks();
  pc::Nanos start_time = pc::testing::now();
  uint32_t five_minutes = 5 * 60 * 182 / 10;
  uint64_t sleeps = pc::testing::idle_sleeps();
  uint64_t polls = 0;
  while (pc::testing::ticks() - start < five_minutes) {
    EXPECT_FALSE(key_waiting());
    ++polls;
  }
  uint64_t slept = pc::testing::idle_sleeps() - sleeps;
  EXPECT_GE(slept, five_minutes);
  EXPECT_LE(slept, five_minutes + 2);
  EXPECT_LE(polls / five_minutes, 64u);
  EXPECT_NEAR(double(pc::testing::now() - start_time),
              double(five_minutes) * double(pc::testing::tick_period()), 0.06 * pc::kSecond);
}

TEST_F(MachineTest, WorkKeepsTheMachineAwake) {
  uint64_t sleeps = pc::testing::idle_sleeps();
  for (int i = 0; i < 1000; ++i) {
    key_waiting();
    pc::Regs r{};
    r.h.ah = 0x02;  // a cursor move is output
    pc::int86(0x10, &r, &r);
  }
  EXPECT_EQ(pc::testing::idle_sleeps(), sleeps);
}

TEST_F(MachineTest, KeyEndsAnIdleSleep) {
  // A key pressed from the user tick hook (as a host key would arrive in
  // the idle wait) is seen at the first poll after it.
  static uint32_t pressed_at;
  pressed_at = 0;
  pc::set_vector(0x1C, [](pc::Regs&, pc::SRegs&) {
    if (!pressed_at && pc::testing::ticks() % 50 == 0) {
      pressed_at = pc::testing::ticks();
      pc::testing::press(0x1E61);
    }
  });
  while (!key_waiting()) {
  }
  EXPECT_EQ(pc::testing::ticks(), pressed_at);
}

TEST_F(MachineTest, FineDelaysKeepTheirLength) {
  for (uint16_t ms : {1, 10, 55, 200}) {
    pc::Nanos start = pc::testing::now();
    delay(ms);
    double took = double(pc::testing::now() - start) / 1e6;
    EXPECT_GE(took, ms * 1193.0 / 1193.182) << ms;  // 1193 units make the kit's ms
    EXPECT_LE(took, ms + 1.5) << ms;                // not a tick too long
  }
}

// A drain's or a hold's steps: the same delay again and again, the input
// polled between them. From the third on the machine sleeps through each
// up to its end instead of in 1 ms steps, and each still lasts as long as it
// asks.
TEST_F(MachineTest, RepeatedDelaysSleepToTheirEnd) {
  for (uint16_t ms : {55, 200}) {
    SCOPED_TRACE(ms);
    for (int step = 0; step < 5; ++step) {
      uint64_t sleeps = pc::testing::idle_sleeps();
      pc::Nanos start = pc::testing::now();
      delay(ms);
      double took = double(pc::testing::now() - start) / 1e6;
      EXPECT_GE(took, ms * 1193.0 / 1193.182);
      EXPECT_LE(took, ms + 1.5);
      // A wake for each timer tick on the way, and a short step or two.
      if (step >= 2) {
        EXPECT_LE(pc::testing::idle_sleeps() - sleeps, ms / 50 + 3u);
      }
      key_waiting();  // the poll between two steps
    }
  }
  // Something else in between: a shorter delay is not taken for the last.
  pc::testing::advance(10'000'000);
  pc::Nanos start = pc::testing::now();
  delay(55);
  EXPECT_LE(double(pc::testing::now() - start) / 1e6, 55 + 1.5);
}

TEST_F(MachineTest, BusyLoopsLetVirtualTimePass) {
  uint32_t start = pc::testing::ticks();
  long loops = 0;
  while (pc::testing::ticks() == start) {
    pc::inp(pc::PIC1_IMR);
    ++loops;
  }
  EXPECT_GT(loops, 1000);  // time moved by computing, not by sleeping
}

// Writes do not count down to the machine's look at its clock, but on the
// virtual clock each one still takes it: a delay made of nothing but
// writes (the POST port, as an I/O delay) ends too.
TEST_F(MachineTest, BusyWritesLetVirtualTimePass) {
  uint32_t start = pc::testing::ticks();
  long loops = 0;
  while (pc::testing::ticks() == start && loops < 10'000'000) {
    pc::outp(0x80, 0);
    ++loops;
  }
  EXPECT_NE(pc::testing::ticks(), start);
  EXPECT_GT(loops, 1000);
}

TEST_F(MachineTest, RunsOnTheVirtualClockRepeatExactly) {
  auto run = [] {
    pc::testing::boot();
    pc::testing::type("x");
    delay(30);
    while (!key_waiting()) {
    }
    pc::Regs r{};
    pc::int86(0x16, &r, &r);
    for (int i = 0; i < 100; ++i) key_waiting();
    return std::make_pair(pc::testing::now(), pc::testing::ticks());
  };
  auto first = run();
  auto second = run();
  EXPECT_EQ(first, second);
}

}  // namespace
