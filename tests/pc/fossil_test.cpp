// The FOSSIL driver as the kit uses it, over a scripted caller on COM2.
#include "pc/drivers/fossil.h"

#include <gtest/gtest.h>

#include "pc/lines/script.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace pc {
namespace {

// The line status in AH of an INT 14h status word.
constexpr uint16_t kDataReady = LSR_DR << 8;
constexpr uint16_t kRoomToSend = LSR_THRE << 8;

class FossilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::boot({{"PC_COM2", "script"}, {"PC_FOSSIL", "1"}});
    caller_ = script_line(2);
    ASSERT_NE(caller_, nullptr);
  }
  void TearDown() override { testing::shutdown(); }
  uint16_t call(uint8_t fn, uint8_t al = 0, uint16_t dx = 1) {
    Regs r{};
    r.h.ah = fn;
    r.h.al = al;
    r.x.dx = dx;
    return int86(0x14, &r, &r);
  }
  ScriptLine* caller_ = nullptr;
};

TEST_F(FossilTest, InitialisesWithTheSignatureOnBothCalls) {
  EXPECT_EQ(call(0x1C), 0x1954);
  EXPECT_EQ(call(0x1D), 0x1D00);  // release leaves AX alone
  EXPECT_EQ(call(0x04), 0x1954);
  EXPECT_EQ(call(0x04, 0, 0), 0x1954);  // COM1 exists, with nothing on its line
  EXPECT_EQ(call(0x03, 0, 0) & MSR_DCD, 0);
}

TEST_F(FossilTest, ReceivePeekAndStatus) {
  call(0x04);
  EXPECT_EQ(call(0x0C), 0xFFFF);
  EXPECT_EQ(call(0x03) & 0x01FF, MSR_DCD | MSR_DSR | MSR_CTS | 0x08);  // bit 3 always; no data
  caller_->send("Hi");
  EXPECT_EQ(call(0x0C), 'H');
  EXPECT_EQ(call(0x03) & kDataReady, kDataReady);
  EXPECT_EQ(call(0x02) & 0xFF, 'H');
  EXPECT_EQ(call(0x02) & 0xFF, 'i');
  EXPECT_EQ(call(0x0C), 0xFFFF);
  caller_->send("junk");
  call(0x0A);
  EXPECT_EQ(call(0x0C), 0xFFFF);
}

TEST_F(FossilTest, SendAndWaitForOutput) {
  call(0x04);
  for (char c : std::string("OK\r\n")) call(0x01, uint8_t(c));
  call(0x08);
  EXPECT_EQ(caller_->take_sent(), "OK\r\n");
}

TEST_F(FossilTest, AbortWatchReportsCtrlKOnce) {
  call(0x04);
  call(0x10, 0x01);
  caller_->send("x\x0By");
  testing::advance(3 * caller_->input_char_time());
  EXPECT_EQ(call(0x03) & kDataReady, kDataReady);  // the driver takes the bytes in
  EXPECT_EQ(call(0x10, 0x00), 1);
  EXPECT_EQ(call(0x10, 0x00), 0);
  // With the watch off a Ctrl-C goes by unnoticed.
  caller_->send("\x03");
  call(0x03);
  EXPECT_EQ(call(0x10, 0x00), 0);
}

TEST_F(FossilTest, CarrierAndDtr) {
  call(0x04);
  EXPECT_EQ(call(0x03) & MSR_DCD, MSR_DCD);
  caller_->drop_carrier();
  EXPECT_EQ(call(0x03) & MSR_DCD, 0);
  caller_->raise_carrier();
  call(0x06, 0x00);  // dropping DTR hangs up
  EXPECT_EQ(caller_->hangups(), 1);
  EXPECT_EQ(call(0x03) & MSR_DCD, 0);
}

TEST_F(FossilTest, SendToAGoneCallerDoesNotHang) {
  call(0x04);
  caller_->drop_carrier();
  caller_->hold_cts(true);
  uint16_t status = 0;
  for (int i = 0; i < 100000; ++i) status = call(0x01, 'z');  // returns every time
  EXPECT_EQ(status & MSR_DCD, 0);                             // and says the carrier is gone
  EXPECT_EQ(status & kRoomToSend, kRoomToSend);               // with room: the bytes go nowhere
  call(0x08);
  caller_->hold_cts(false);
  EXPECT_EQ(caller_->take_sent(), "");  // nothing kept for a caller who is gone
}

}  // namespace
}  // namespace pc
