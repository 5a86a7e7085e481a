// The DigiBoard driver's INT 14h interface as the kit uses it.
#include "pc/drivers/digiboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/lines/script.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace pc {
namespace {

// The line status in AH of an INT 14h status word.
constexpr uint16_t kDataReady = LSR_DR << 8;
constexpr uint16_t kRoomToSend = LSR_THRE << 8;

class DigiboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::boot({{"PC_COM1", "script"}, {"PC_DIGIBOARD", "1"}});
    caller_ = script_line(1);
    ASSERT_NE(caller_, nullptr);
  }
  void TearDown() override { testing::shutdown(); }
  uint16_t call(uint8_t fn, uint8_t al = 0, uint16_t dx = 0, SRegs* s = nullptr,
                Regs* out = nullptr) {
    Regs r{};
    r.h.ah = fn;
    r.h.al = al;
    r.x.dx = dx;
    SRegs seg{};
    uint16_t ax = int86x(0x14, &r, &r, s ? s : &seg);
    if (out) *out = r;
    return ax;
  }
  ScriptLine* caller_ = nullptr;
};

TEST_F(DigiboardTest, NameAtTheFarPointerOfFunction6) {
  SRegs s{};
  Regs r{};
  call(0x06, 0xFF, 0, &s, &r);
  EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(far_ptr(s.es, r.x.bx)), "DIGI", 4), 0);
  EXPECT_LT((uint32_t(s.es) << 4) + r.x.bx, 0xA0000u);  // conventional memory
}

TEST_F(DigiboardTest, OutputFreeFigureComesBackOnceSent) {
  uint16_t opening = call(0x12);
  caller_->hold_cts(true);
  for (char c : std::string("hello")) EXPECT_EQ(call(0x01, uint8_t(c)) & INT14_TIMEOUT, 0);
  EXPECT_EQ(int16_t(call(0x12)), int16_t(opening - 5));
  caller_->hold_cts(false);
  caller_->take_sent();
  EXPECT_EQ(call(0x12), opening);
}

TEST_F(DigiboardTest, SendTimesOutWhileTheLineTakesNothing) {
  caller_->hold_cts(true);
  uint16_t ah = 0;
  for (int i = 0; i < 200000 && !(ah & INT14_TIMEOUT); ++i) ah = call(0x01, 'x');
  EXPECT_EQ(ah & INT14_TIMEOUT, 0x8000);
  EXPECT_EQ(call(0x03) & kRoomToSend, 0);  // not ready to send
}

TEST_F(DigiboardTest, CarrierInBit7OfFunctions5AndC) {
  EXPECT_EQ(call(0x05) & MSR_DCD, MSR_DCD);
  EXPECT_EQ(call(0x0C) & MSR_DCD, MSR_DCD);
  caller_->drop_carrier();
  EXPECT_EQ(call(0x05) & MSR_DCD, 0);
  EXPECT_EQ(call(0x0C) & MSR_DCD, 0);
}

TEST_F(DigiboardTest, ReceiveCountFlushAndDtr) {
  EXPECT_EQ(call(0x0A), 0);
  caller_->send("abc");
  testing::advance(3 * caller_->input_char_time());  // the line's pace
  EXPECT_EQ(call(0x0A), 3);
  EXPECT_EQ(call(0x02) & 0xFF, 'a');
  EXPECT_EQ(call(0x0A), 2);
  call(0x10);
  EXPECT_EQ(call(0x0A), 0);
  call(0x0B);
  EXPECT_EQ(caller_->hangups(), 1);
}

TEST_F(DigiboardTest, DtrReadsBackInBit0OfFunction3) {
  call(0x13);
  EXPECT_EQ(call(0x03) & 0x01, 0x01);
  call(0x0B);
  EXPECT_EQ(call(0x03) & 0x01, 0);
  call(0x13);
  EXPECT_EQ(call(0x03) & 0x01, 0x01);
}

}  // namespace
}  // namespace pc
