#include "pc/uart.h"

#include <gtest/gtest.h>

#include "pc/lines/script.h"
#include "tests/pc/com_fixture.h"

namespace pc {
namespace {

constexpr uint16_t kBase = 0x2F8;
constexpr int kIrq = 3;

class UartTest : public comtest::MachineTest {
 protected:
  void make(UartKind kind, LineOptions options = {}) {
    uart_ = std::make_unique<Uart>(*m_, kBase, kIrq, kind);
    m_->map_ports(kBase, 8, uart_.get());
    auto line = std::make_unique<ScriptLine>(options);
    caller_ = line.get();
    uart_->attach(std::move(line));
  }
  uint8_t in(uint16_t reg) { return m_->port_in(uint16_t(kBase + reg)); }
  void out(uint16_t reg, uint8_t v) { m_->port_out(uint16_t(kBase + reg), v); }
  void service() { uart_->service(clock_->now()); }
  bool irq() const { return pic_.levels[kIrq]; }
  // The clock moves on to when the line has its next byte due.
  void next_byte_arrives() {
    Nanos due = caller_->input_due();
    if (due != kNever && due > clock_->now()) clock_->advance(due - clock_->now());
    service();
  }
  // Reads the receiver until the line has nothing more for it.
  std::string receive_all() {
    std::string got;
    for (int i = 0; i < 100'000; ++i) {
      if (in(Uart::kLsr) & 0x01)
        got.push_back(char(in(Uart::kRbr)));
      else if (caller_->input_due() != kNever)
        next_byte_arrives();
      else
        break;
    }
    return got;
  }

  std::unique_ptr<Uart> uart_;
  ScriptLine* caller_ = nullptr;
};

TEST_F(UartTest, FifoDetectionReadsElevenOnlyOn16550A) {
  struct Case {
    UartKind kind;
    uint8_t bits76;
  } cases[] = {{UartKind::k16550A, 0xC0}, {UartKind::k16450, 0x00}, {UartKind::k8250, 0x00}};
  for (const Case& c : cases) {
    make(c.kind);
    out(Uart::kFcr, 0xC1);
    EXPECT_EQ(in(Uart::kIir) & 0xC0, c.bits76) << int(c.kind);
    out(Uart::kFcr, 0x00);
    EXPECT_EQ(in(Uart::kIir) & 0xC0, 0) << int(c.kind);
  }
}

TEST_F(UartTest, EnablingThreInterruptWithThrEmptyRaisesIt) {
  make(UartKind::k16550A);
  out(Uart::kMcr, 0x0B);
  out(Uart::kIer, 0x0D);
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x01);
  EXPECT_FALSE(irq());
  out(Uart::kIer, 0x00);
  out(Uart::kIer, 0x0B);
  EXPECT_TRUE(irq());
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x02);
  // Reading the cause clears it; the line goes quiet.
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x01);
  EXPECT_FALSE(irq());
  // The next byte sent empties THR again and raises it anew.
  out(Uart::kThr, 'x');
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x02);
  EXPECT_EQ(caller_->take_sent(), "x");
}

TEST_F(UartTest, Out2GatesTheInterruptLine) {
  make(UartKind::k16450);
  out(Uart::kIer, 0x01);
  out(Uart::kMcr, 0x03);  // DTR, RTS, OUT2 off
  caller_->send("k");
  service();
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x04);  // the chip has the cause ...
  EXPECT_FALSE(irq());                     // ... but the bus never sees it
  EXPECT_EQ(pic_.rises[kIrq], 0);
  out(Uart::kMcr, 0x0B);
  EXPECT_TRUE(irq());
  EXPECT_EQ(in(Uart::kRbr), 'k');
  EXPECT_FALSE(irq());
}

TEST_F(UartTest, ReceiveTriggerAndCharacterTimeout) {
  make(UartKind::k16550A);
  out(Uart::kFcr, 0xC1);  // trigger 14
  out(Uart::kIer, 0x01);
  caller_->send("ab");
  service();
  EXPECT_EQ(in(Uart::kIir), 0xCC);  // fewer than 14 waiting: time-out
  EXPECT_EQ(in(Uart::kRbr), 'a');
  next_byte_arrives();
  EXPECT_EQ(in(Uart::kRbr), 'b');
  EXPECT_EQ(in(Uart::kIir), 0xC1);
  EXPECT_EQ(in(Uart::kLsr) & 0x01, 0);

  caller_->send("0123456789abcdefXYZ");
  for (int i = 0; i < 16; ++i) next_byte_arrives();
  EXPECT_EQ(in(Uart::kIir), 0xC4);  // 16 in the FIFO, trigger reached
  EXPECT_EQ(receive_all(), "0123456789abcdefXYZ");  // refilled from the line as it drains
}

TEST_F(UartTest, InterruptPriorities) {
  make(UartKind::k16450);
  out(Uart::kIer, 0x0F);
  out(Uart::kMcr, 0x1B);  // loop-back
  in(Uart::kMsr);
  out(Uart::kThr, 'A');
  out(Uart::kThr, 'B');  // RBR still full: overrun
  // Line status first, then received data, then THR empty, then modem status.
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x06);
  EXPECT_EQ(in(Uart::kLsr) & 0x03, 0x03);
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x04);
  EXPECT_EQ(in(Uart::kRbr), 'A');
  out(Uart::kMcr, 0x19);  // RTS drops: CTS changes in loop-back
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x02);  // reading it clears THR empty
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x00);
  EXPECT_EQ(in(Uart::kMsr), 0xA1);  // DCD (OUT2), DSR (DTR), delta CTS
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x01);
  EXPECT_FALSE(irq());  // loop-back keeps the bus quiet throughout
  EXPECT_EQ(caller_->take_sent(), "");
}

TEST_F(UartTest, CarrierLossShowsInMsrDeltaOnce) {
  make(UartKind::k16550A);
  out(Uart::kMcr, 0x0B);
  EXPECT_EQ(in(Uart::kMsr) & 0xB0, 0xB0);  // DCD, DSR, CTS
  out(Uart::kIer, 0x08);
  caller_->drop_carrier();
  service();
  EXPECT_TRUE(irq());
  EXPECT_EQ(in(Uart::kIir) & 0x0F, 0x00);
  uint8_t msr = in(Uart::kMsr);
  EXPECT_EQ(msr & 0x80, 0);
  EXPECT_EQ(msr & 0x08, 0x08);
  EXPECT_EQ(in(Uart::kMsr) & 0x0F, 0);
  EXPECT_FALSE(irq());
}

TEST_F(UartTest, RtsOffHoldsTheCallersBytesInTheLine) {
  make(UartKind::k16450);
  out(Uart::kMcr, 0x09);
  caller_->send("hold");
  service();
  EXPECT_EQ(in(Uart::kLsr) & 0x01, 0);
  out(Uart::kMcr, 0x0B);
  EXPECT_EQ(receive_all(), "hold");
}

TEST_F(UartTest, DroppingDtrHangsUp) {
  make(UartKind::k16550A);
  out(Uart::kMcr, 0x0B);
  EXPECT_EQ(caller_->hangups(), 0);
  out(Uart::kMcr, 0x0B & 0xF4);
  EXPECT_EQ(caller_->hangups(), 1);
  EXPECT_FALSE(caller_->dtr());
  EXPECT_EQ(in(Uart::kMsr) & 0x80, 0);
  out(Uart::kMcr, 0x0B);  // raising it again does not bring the caller back
  EXPECT_EQ(in(Uart::kMsr) & 0x80, 0);
}

TEST_F(UartTest, ConnectionThatTakesNothingHoldsThrAndDropsCts) {
  make(UartKind::k16550A);
  out(Uart::kMcr, 0x0B);
  caller_->hold_cts(true);
  std::string sent;
  for (int i = 0; (in(Uart::kLsr) & 0x20) && i < 1'000'000; ++i) {
    char c = char('a' + i % 26);
    out(Uart::kThr, uint8_t(c));
    sent.push_back(c);
  }
  ASSERT_FALSE(in(Uart::kLsr) & 0x20) << "THR never filled";
  EXPECT_LT(sent.size(), Line::kOutputCapacity + 64);  // bounded, not buffered forever
  EXPECT_EQ(in(Uart::kMsr) & 0x10, 0);
  caller_->hold_cts(false);
  service();
  EXPECT_EQ(in(Uart::kMsr) & 0x10, 0x10);
  EXPECT_EQ(caller_->take_sent(), sent);  // every byte, in order
}

TEST_F(UartTest, BaudSettingPacesBothDirectionsOnTheVirtualClock) {
  make(UartKind::k16550A, LineOptions{.baud = 9600});  // about 1.04 ms a character
  out(Uart::kFcr, 0x01);
  out(Uart::kMcr, 0x0B);
  for (char c : std::string("0123456789")) out(Uart::kThr, uint8_t(c));
  EXPECT_EQ(caller_->take_sent(), "0");
  clock_->advance(5'000'000);
  service();
  EXPECT_EQ(caller_->take_sent(), "1234");
  EXPECT_EQ(uart_->next_deadline(), 5 * (10 * kSecond / 9600));
  clock_->advance(10'000'000);
  service();
  EXPECT_EQ(caller_->take_sent(), "56789");

  caller_->send("abc");
  service();
  EXPECT_EQ(in(Uart::kRbr), 'a');  // a key after a quiet spell comes at once
  clock_->advance(1'000'000);
  service();
  EXPECT_EQ(in(Uart::kLsr) & 0x01, 0);  // the next is still on the wire
  clock_->advance(100'000);
  service();
  EXPECT_EQ(in(Uart::kRbr), 'b');
}

// A paced line that has stopped taking bytes has nothing due: its next
// deadline must not stay in the past, or an idle program would spin.
TEST_F(UartTest, PacedLineThatTakesNothingHasNoDeadlineDue) {
  make(UartKind::k16550A, LineOptions{.baud = 115200});
  out(Uart::kMcr, 0x0B);
  caller_->hold_cts(true);
  const Nanos char_time = 10 * kSecond / 115200;
  for (int i = 0; i < 200'000 && (in(Uart::kLsr) & 0x20); ++i) {
    out(Uart::kThr, 'x');
    clock_->advance(char_time);
    service();
  }
  ASSERT_FALSE(in(Uart::kLsr) & 0x20) << "THR never filled";
  clock_->advance(kSecond);
  service();
  EXPECT_GT(uart_->next_deadline(), clock_->now());
  caller_->hold_cts(false);
  service();
  EXPECT_TRUE(in(Uart::kLsr) & 0x20);  // moving again
}

TEST_F(UartTest, DivisorLatchAndScratch) {
  make(UartKind::k16450);
  out(Uart::kIer, 0x05);
  out(Uart::kLcr, 0x83);
  out(Uart::kRbr, 0x0C);
  out(Uart::kIer, 0x00);
  EXPECT_EQ(in(Uart::kRbr), 0x0C);
  EXPECT_EQ(in(Uart::kIer), 0x00);
  out(Uart::kLcr, 0x03);
  EXPECT_EQ(in(Uart::kIer), 0x05);
  EXPECT_EQ(caller_->take_sent(), "");  // divisor writes are not data
  out(Uart::kScr, 0x5A);
  EXPECT_EQ(in(Uart::kScr), 0x5A);
  make(UartKind::k8250);
  out(Uart::kScr, 0x5A);
  EXPECT_EQ(in(Uart::kScr), 0xFF);
}

TEST_F(UartTest, NothingOnTheLineMeansNoCarrier) {
  uart_ = std::make_unique<Uart>(*m_, kBase, kIrq, UartKind::k16550A);
  m_->map_ports(kBase, 8, uart_.get());
  EXPECT_EQ(in(Uart::kMsr) & 0xF0, 0);
  out(Uart::kThr, 'x');
  EXPECT_EQ(in(Uart::kLsr) & 0x60, 0x60);  // bytes go nowhere, THR never sticks
}

}  // namespace
}  // namespace pc
