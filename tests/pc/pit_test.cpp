// The 8254 timer chip and the speaker gate on port 61h.
#include "pc/chips/pit.h"

#include <gtest/gtest.h>

#include <memory>

#include "pc/hardware.h"
#include "pc/pc.h"
#include "pc/chips/pic.h"
#include "pc/testing.h"
#include "tests/pc/com_fixture.h"

namespace {

constexpr uint8_t kSpeakerOn = pc::PORT61_GATE2 | pc::PORT61_SPEAKER;

class PitTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::testing::boot(); }
  void TearDown() override { pc::testing::shutdown(); }

  static uint16_t latched_count() {
    pc::outp(pc::PIT_CONTROL, pc::PIT_SC_CH0 | pc::PIT_RW_LATCH);
    uint8_t lo = pc::inp(pc::PIT_CH0);
    uint8_t hi = pc::inp(pc::PIT_CH0);
    return uint16_t(lo | hi << 8);
  }
};

TEST_F(PitTest, LatchedCountRunsDownAtTheChipsRate) {
  uint16_t first = latched_count();
  pc::testing::advance(10'000'000);  // 10 ms = 11,932 clocks
  uint16_t second = latched_count();
  int ran = uint16_t(first - second);
  EXPECT_NEAR(ran, 11932, 40);
}

TEST_F(PitTest, LatchHoldsTheValueUntilBothBytesAreRead) {
  pc::outp(pc::PIT_CONTROL, pc::PIT_SC_CH0 | pc::PIT_RW_LATCH);
  uint8_t lo = pc::inp(pc::PIT_CH0);
  pc::testing::advance(20'000'000);
  uint8_t hi = pc::inp(pc::PIT_CH0);
  pc::outp(pc::PIT_CONTROL, pc::PIT_SC_CH0 | pc::PIT_RW_LATCH);
  uint16_t later = uint16_t(pc::inp(pc::PIT_CH0) | pc::inp(pc::PIT_CH0) << 8);
  uint16_t latched = uint16_t(lo | hi << 8);
  // The high byte belongs to the latched value, not to the count 20 ms on.
  EXPECT_NEAR(uint16_t(latched - later), 23864, 60);
}

TEST_F(PitTest, TicksComeAboutEighteenPointTwoTimesASecond) {
  uint32_t before = pc::testing::ticks();
  pc::testing::advance(10 * pc::kSecond);
  EXPECT_EQ(pc::testing::ticks() - before, 182u);
}

TEST_F(PitTest, ReprogrammedChannelZeroChangesTheTickRate) {
  pc::outp(pc::PIT_CONTROL, pc::PIT_SC_CH0 | pc::PIT_RW_LSB_MSB | pc::PIT_MODE_SQUARE_WAVE);
  pc::outp(pc::PIT_CH0, 0x00);
  pc::outp(pc::PIT_CH0, 0x80);  // divisor 8000h: twice the rate
  uint32_t before = pc::testing::ticks();
  pc::testing::advance(pc::kSecond);
  EXPECT_EQ(pc::testing::ticks() - before, 36u);
}

TEST_F(PitTest, FineTimeAgreesWithAPendingTick) {
  // The kit's fine time: IRR read after 0Ah, latch, tick count with the
  // master masked. Just after a tick that is not yet counted, the count is
  // near 65536 and IRR bit 0 says one tick more.
  pc::cli();
  pc::testing::advance(pc::testing::tick_period());
  pc::outp(pc::PIC1_CMD, pc::OCW3_READ_IRR);
  pc::outp(pc::PIT_CONTROL, pc::PIT_SC_CH0 | pc::PIT_RW_LATCH);
  uint8_t irr = pc::inp(pc::PIC1_CMD);
  uint16_t p = uint16_t(~(pc::inp(pc::PIT_CH0) | pc::inp(pc::PIT_CH0) << 8));
  EXPECT_EQ(irr & 1, 1);
  EXPECT_LE(p, 0xFF);
  pc::sti();
}

TEST_F(PitTest, SpeakerToneRingsTheBellOncePerTone) {
  uint64_t before = pc::testing::bells();
  // The kit's warning beep: gate and speaker on, channel 2 at divisor 400.
  pc::outp(pc::PORT_61H, pc::inp(pc::PORT_61H) | kSpeakerOn);
  pc::outp(pc::PIT_CONTROL, pc::PIT_SC_CH2 | pc::PIT_RW_LSB_MSB | pc::PIT_MODE_SQUARE_WAVE);
  pc::outp(pc::PIT_CH2, 0x90);
  pc::outp(pc::PIT_CH2, 0x01);
  pc::testing::advance(4 * pc::testing::tick_period());
  pc::outp(pc::PORT_61H, pc::inp(pc::PORT_61H) | kSpeakerOn);  // still on: no new tone
  EXPECT_EQ(pc::testing::bells(), before + 1);
  pc::outp(pc::PORT_61H, pc::inp(pc::PORT_61H) & ~kSpeakerOn);
  pc::outp(pc::PORT_61H, pc::inp(pc::PORT_61H) | kSpeakerOn);
  EXPECT_EQ(pc::testing::bells(), before + 2);
}

TEST_F(PitTest, RefreshBitToggles) {
  uint8_t first = pc::inp(pc::PORT_61H) & pc::PORT61_REFRESH;
  pc::testing::advance(15'085);
  EXPECT_NE(pc::inp(pc::PORT_61H) & pc::PORT61_REFRESH, first);
}

}  // namespace

// A door waiting at its prompt on the host clock: the machine sleeps
// through a few ticks and delivers each of them when it wakes, so the
// door's timer handler still counts every one; ticks a busy program held
// off stay lost, as on the hardware.
class PitOnHostTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = std::make_unique<pc::Machine>();
    auto clock = std::make_unique<pc::comtest::StepClock>(false);  // as the host clock
    clock_ = clock.get();
    m->set_clock(std::move(clock));
    m_ = m.get();
    pc::install_machine(std::move(m));
    pic_.install(*m_);
    pit_ = std::make_unique<pc::Pit8254>(*m_, nullptr);
    pit_->install();
  }
  void TearDown() override {
    pit_.reset();
    pc::take_machine();
  }
  // Interrupts the CPU takes, each ended before the next.
  int ticks_taken() {
    int n = 0;
    while (pic_.intr() && pic_.acknowledge() == pc::IRQ0_VECTOR) {
      ++n;
      pic_.port_out(pc::PIC1_CMD, pc::OCW2_EOI);
    }
    return n;
  }

  pc::comtest::StepClock* clock_ = nullptr;
  pc::Machine* m_ = nullptr;
  pc::PicPair pic_;
  std::unique_ptr<pc::Pit8254> pit_;
};

TEST_F(PitOnHostTimeTest, TicksSleptThroughAtAPromptComeEachInTurn) {
  pc::Nanos tick = pc::testing::tick_period();
  EXPECT_NEAR(double(pit_->next_deadline()), double(tick), 1.0);
  EXPECT_NEAR(double(pit_->idle_deadline()), double(8 * tick), 8.0);
  clock_->advance(5 * tick + 1);
  pit_->service(clock_->now());
  EXPECT_EQ(ticks_taken(), 5);
  EXPECT_EQ(pit_->take_missed_periods(), 0u);

  // A program that held interrupts off for five ticks gets one.
  clock_->advance(5 * tick);
  pit_->service(clock_->now());
  EXPECT_EQ(ticks_taken(), 1);
  EXPECT_EQ(pit_->take_missed_periods(), 4u);
}

// A program watching the tick count (a lock wait counting ticks) is woken
// at every tick; one polling anything else may sleep through a few.
TEST_F(PitOnHostTimeTest, WatchingTheTickCountKeepsEveryTickOnTime) {
  pc::Nanos tick = pc::testing::tick_period();
  for (int i = 0; i < 64; ++i) pc::peek(pc::BIOS_DATA_SEG, pc::BDA_TICKS);
  EXPECT_NEAR(double(clock_->now()), double(tick), 2.0);
  for (int i = 0; i < 64; ++i) pc::peek(pc::BIOS_DATA_SEG, pc::BDA_KBD_HEAD);
  EXPECT_NEAR(double(clock_->now()), double(9 * tick), 9.0);
}
