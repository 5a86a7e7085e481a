#include "pc/chips/uart.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "pc/lines/script.h"
#include "tests/pc/com_fixture.h"

namespace pc {
namespace {

constexpr uint16_t kBase = 0x2F8;
constexpr int kIrq = 3;
constexpr uint8_t kRunning = MCR_DTR | MCR_RTS | MCR_OUT2;  // as a driver runs the port

class UartTest : public comtest::MachineTest {
 protected:
  void make(UartKind kind, LineOptions options = {}) {
    uart_ = std::make_unique<Uart>(*m_, kBase, kIrq, kind);
    m_->map_ports(kBase, UART_PORTS, uart_.get());
    auto line = std::make_unique<ScriptLine>(options);
    caller_ = line.get();
    uart_->attach(std::move(line));
  }
  uint8_t in(uint16_t reg) { return m_->port_in(uint16_t(kBase + reg)); }
  uint8_t iir() { return in(UART_IIR); }
  uint8_t lsr() { return in(UART_LSR); }
  uint8_t msr() { return in(UART_MSR); }
  // The pending cause in the IIR, without the FIFO bits.
  uint8_t cause() { return iir() & (IIR_ID | IIR_NO_INT); }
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
      if (lsr() & LSR_DR)
        got.push_back(char(in(UART_RBR)));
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
    const char* name;
    UartKind kind;
    uint8_t bits76;  // IIR bits 6-7 with the FIFO switched on
  } cases[] = {
      {.name = "16550A", .kind = UartKind::k16550A, .bits76 = 0xC0},
      {.name = "16450", .kind = UartKind::k16450, .bits76 = 0x00},
      {.name = "8250", .kind = UartKind::k8250, .bits76 = 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.kind);
    out(UART_FCR, FCR_ENABLE | FCR_TRIGGER_14);
    EXPECT_EQ(iir() & IIR_FIFOS, c.bits76);
    out(UART_FCR, 0x00);
    EXPECT_EQ(iir() & IIR_FIFOS, 0);
  }
}

TEST_F(UartTest, EnablingThreInterruptWithThrEmptyRaisesIt) {
  make(UartKind::k16550A);
  out(UART_MCR, kRunning);
  out(UART_IER, IER_ERBFI | IER_ELSI | IER_EDSSI);
  EXPECT_EQ(cause(), IIR_NO_INT);
  EXPECT_FALSE(irq());
  out(UART_IER, 0x00);
  out(UART_IER, IER_ERBFI | IER_ETBEI | IER_EDSSI);
  EXPECT_TRUE(irq());
  EXPECT_EQ(cause(), IIR_THRI);
  // Reading the cause clears it; the line goes quiet.
  EXPECT_EQ(cause(), IIR_NO_INT);
  EXPECT_FALSE(irq());
  // The next byte sent empties THR again, once it has gone out, and raises
  // it anew.
  out(UART_THR, 'x');
  service();
  EXPECT_EQ(cause(), IIR_THRI);
  EXPECT_EQ(caller_->take_sent(), "x");
}

// A full FIFO goes to the line as one burst: the caller gets what the
// same bytes through a one-byte THR give, translated alike.
TEST_F(UartTest, FifoBurstReachesTheLineAsSingleBytesWould) {
  const std::string text("\xC9\xCD\xBB\r\n\xFF\xB0\xB1\xB2\xDB" "ab\rc\xFF\x00\x1B[1m", 20);
  std::string sent[2];
  for (int fifo = 0; fifo < 2; ++fifo) {
    make(fifo ? UartKind::k16550A : UartKind::k8250, LineOptions{.utf8 = true});
    out(UART_MCR, kRunning);
    if (fifo) out(UART_FCR, FCR_ENABLE | FCR_TRIGGER_14);
    for (size_t at = 0; at < text.size();) {
      for (int i = 0; i < (fifo ? 16 : 1) && at < text.size(); ++i) out(UART_THR, uint8_t(text[at++]));
      service();
      ASSERT_TRUE(lsr() & LSR_THRE);
    }
    sent[fifo] = caller_->take_sent();
  }
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(sent[0].substr(0, 9), "\u2554\u2550\u2557");  // box drawing in UTF-8
}

// On an unpaced line THR empties at the connection's speed: what an
// interrupt handler (interrupts off) wrote is still there when it looks
// again, so a driver refills a whole FIFO per interrupt; a look from the
// main line, a wait of the program, or the machine's service sends it.
TEST_F(UartTest, ThrEmptiesOnceWhatItHeldHasGoneOut) {
  enum class Send { kMainLineLook, kMainLineCtsLook, kProgramWaits, kService };
  struct Case {
    const char* name;
    UartKind kind;
    int holds;  // bytes THR takes before it is full
    Send send;
  } cases[] = {
      {.name = "16550A, main-line look",
       .kind = UartKind::k16550A,
       .holds = 16,
       .send = Send::kMainLineLook},
      {.name = "16550A, main-line look at CTS (a driver waiting for room)",
       .kind = UartKind::k16550A,
       .holds = 16,
       .send = Send::kMainLineCtsLook},
      {.name = "16550A, program waits",
       .kind = UartKind::k16550A,
       .holds = 16,
       .send = Send::kProgramWaits},
      {.name = "16450, service", .kind = UartKind::k16450, .holds = 1, .send = Send::kService},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.kind);
    if (c.kind == UartKind::k16550A) out(UART_FCR, FCR_ENABLE);
    out(UART_MCR, kRunning);
    out(UART_IER, IER_ETBEI);
    ASSERT_EQ(cause(), IIR_THRI);
    m_->set_interrupt_flag(false);  // as inside the interrupt handler
    std::string burst = std::string("0123456789abcdefg").substr(0, size_t(c.holds));
    for (char ch : burst) out(UART_THR, uint8_t(ch));
    EXPECT_EQ(lsr() & (LSR_THRE | LSR_TEMT), 0);
    EXPECT_EQ(cause(), IIR_NO_INT);
    EXPECT_FALSE(irq());
    EXPECT_EQ(caller_->take_sent(), "");
    switch (c.send) {
      case Send::kMainLineLook:
        m_->set_interrupt_flag(true);
        lsr();
        break;
      case Send::kMainLineCtsLook:
        m_->set_interrupt_flag(true);
        msr();
        break;
      case Send::kProgramWaits:
        m_->add_device(uart_.get());
        for (int i = 0; i < 8; ++i) msr();  // polls that find nothing
        m_->remove_device(uart_.get());
        break;
      case Send::kService:
        service();
        break;
    }
    EXPECT_TRUE(irq());
    EXPECT_EQ(cause(), IIR_THRI);
    EXPECT_EQ(caller_->take_sent(), burst);
  }
}

TEST_F(UartTest, Out2GatesTheInterruptLine) {
  make(UartKind::k16450);
  out(UART_IER, IER_ERBFI);
  out(UART_MCR, MCR_DTR | MCR_RTS);  // OUT2 off
  caller_->send("k");
  service();
  EXPECT_EQ(cause(), IIR_RDI);  // the chip has the cause ...
  EXPECT_FALSE(irq());          // ... but the bus never sees it
  EXPECT_EQ(pic_.rises[kIrq], 0);
  out(UART_MCR, kRunning);
  EXPECT_TRUE(irq());
  EXPECT_EQ(in(UART_RBR), 'k');
  EXPECT_FALSE(irq());
}

TEST_F(UartTest, ReceiveTriggerAndCharacterTimeout) {
  make(UartKind::k16550A);
  out(UART_FCR, FCR_ENABLE | FCR_TRIGGER_14);
  out(UART_IER, IER_ERBFI);
  caller_->send("ab");
  service();
  EXPECT_EQ(iir(), IIR_FIFOS | IIR_TIMEOUT);  // fewer than 14 waiting
  EXPECT_EQ(in(UART_RBR), 'a');
  next_byte_arrives();
  EXPECT_EQ(in(UART_RBR), 'b');
  EXPECT_EQ(iir(), IIR_FIFOS | IIR_NO_INT);
  EXPECT_EQ(lsr() & LSR_DR, 0);

  caller_->send("0123456789abcdefXYZ");
  for (int i = 0; i < 16; ++i) next_byte_arrives();
  EXPECT_EQ(iir(), IIR_FIFOS | IIR_RDI);            // 16 in the FIFO, trigger reached
  EXPECT_EQ(receive_all(), "0123456789abcdefXYZ");  // refilled from the line as it drains
}

TEST_F(UartTest, InterruptPriorities) {
  make(UartKind::k16450);
  out(UART_IER, IER_ALL);
  out(UART_MCR, kRunning | MCR_LOOP);
  msr();
  out(UART_THR, 'A');
  out(UART_THR, 'B');  // RBR still full: overrun
  // Line status first, then received data, then THR empty, then modem status.
  EXPECT_EQ(cause(), IIR_RLSI);
  EXPECT_EQ(lsr() & (LSR_DR | LSR_OE), LSR_DR | LSR_OE);
  EXPECT_EQ(cause(), IIR_RDI);
  EXPECT_EQ(in(UART_RBR), 'A');
  out(UART_MCR, MCR_DTR | MCR_OUT2 | MCR_LOOP);  // RTS drops: CTS changes in loop-back
  EXPECT_EQ(cause(), IIR_THRI);                  // reading it clears THR empty
  EXPECT_EQ(cause(), IIR_MSI);
  EXPECT_EQ(msr(), MSR_DCD | MSR_DSR | MSR_DCTS);  // DCD (OUT2), DSR (DTR), delta CTS
  EXPECT_EQ(cause(), IIR_NO_INT);
  EXPECT_FALSE(irq());  // loop-back keeps the bus quiet throughout
  EXPECT_EQ(caller_->take_sent(), "");
}

TEST_F(UartTest, CarrierLossShowsInMsrDeltaOnce) {
  make(UartKind::k16550A);
  out(UART_MCR, kRunning);
  EXPECT_EQ(msr() & MSR_INPUTS, MSR_DCD | MSR_DSR | MSR_CTS);
  out(UART_IER, IER_EDSSI);
  caller_->drop_carrier();
  service();
  EXPECT_TRUE(irq());
  EXPECT_EQ(cause(), IIR_MSI);
  uint8_t status = msr();
  EXPECT_EQ(status & MSR_DCD, 0);
  EXPECT_EQ(status & MSR_DDCD, MSR_DDCD);
  EXPECT_EQ(msr() & MSR_DELTAS, 0);
  EXPECT_FALSE(irq());
}

TEST_F(UartTest, RtsOffHoldsTheCallersBytesInTheLine) {
  make(UartKind::k16450);
  out(UART_MCR, MCR_DTR | MCR_OUT2);  // RTS off
  caller_->send("hold");
  service();
  EXPECT_EQ(lsr() & LSR_DR, 0);
  out(UART_MCR, kRunning);
  EXPECT_EQ(receive_all(), "hold");
}

TEST_F(UartTest, DroppingDtrHangsUp) {
  make(UartKind::k16550A);
  out(UART_MCR, kRunning);
  EXPECT_EQ(caller_->hangups(), 0);
  out(UART_MCR, 0);  // DTR, RTS and OUT2 off
  EXPECT_EQ(caller_->hangups(), 1);
  EXPECT_FALSE(caller_->dtr());
  EXPECT_EQ(msr() & MSR_DCD, 0);
  out(UART_MCR, kRunning);  // raising it again does not bring the caller back
  EXPECT_EQ(msr() & MSR_DCD, 0);
}

TEST_F(UartTest, ConnectionThatTakesNothingHoldsThrAndDropsCts) {
  make(UartKind::k16550A);
  out(UART_MCR, kRunning);
  m_->set_interrupt_flag(true);  // a polling driver's main line
  caller_->hold_cts(true);
  std::string sent;
  for (int i = 0; (lsr() & LSR_THRE) && i < 1'000'000; ++i) {
    char c = char('a' + i % 26);
    out(UART_THR, uint8_t(c));
    sent.push_back(c);
  }
  ASSERT_FALSE(lsr() & LSR_THRE) << "THR never filled";
  EXPECT_LT(sent.size(), Line::kOutputCapacity + 64);  // bounded, not buffered forever
  EXPECT_EQ(msr() & MSR_CTS, 0);
  caller_->hold_cts(false);
  service();
  EXPECT_EQ(msr() & MSR_CTS, MSR_CTS);
  EXPECT_EQ(caller_->take_sent(), sent);  // every byte, in order
}

TEST_F(UartTest, BaudSettingPacesBothDirectionsOnTheVirtualClock) {
  make(UartKind::k16550A, LineOptions{.baud = 9600});  // about 1.04 ms a character
  out(UART_FCR, FCR_ENABLE);
  out(UART_MCR, kRunning);
  for (char c : std::string("0123456789")) out(UART_THR, uint8_t(c));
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
  EXPECT_EQ(in(UART_RBR), 'a');  // a key after a quiet spell comes at once
  clock_->advance(1'000'000);
  service();
  EXPECT_EQ(lsr() & LSR_DR, 0);  // the next is still on the wire
  clock_->advance(100'000);
  service();
  EXPECT_EQ(in(UART_RBR), 'b');
}

// A paced line that has stopped taking bytes has nothing due: its next
// deadline must not stay in the past, or an idle program would spin.
TEST_F(UartTest, PacedLineThatTakesNothingHasNoDeadlineDue) {
  make(UartKind::k16550A, LineOptions{.baud = 115200});
  out(UART_MCR, kRunning);
  caller_->hold_cts(true);
  const Nanos char_time = 10 * kSecond / 115200;
  for (int i = 0; i < 200'000 && (lsr() & LSR_THRE); ++i) {
    out(UART_THR, 'x');
    clock_->advance(char_time);
    service();
  }
  ASSERT_FALSE(lsr() & LSR_THRE) << "THR never filled";
  clock_->advance(kSecond);
  service();
  EXPECT_GT(uart_->next_deadline(), clock_->now());
  caller_->hold_cts(false);
  service();
  EXPECT_TRUE(lsr() & LSR_THRE);  // moving again
}

TEST_F(UartTest, DivisorLatchAndScratch) {
  make(UartKind::k16450);
  out(UART_IER, IER_ERBFI | IER_ELSI);
  out(UART_LCR, LCR_DLAB | LCR_WLS_8);
  out(UART_DLL, 0x0C);  // 9600 bps
  out(UART_DLM, 0x00);
  EXPECT_EQ(in(UART_DLL), 0x0C);
  EXPECT_EQ(in(UART_DLM), 0x00);
  out(UART_LCR, LCR_WLS_8);
  EXPECT_EQ(in(UART_IER), IER_ERBFI | IER_ELSI);
  EXPECT_EQ(caller_->take_sent(), "");  // divisor writes are not data
  out(UART_SCR, 0x5A);
  EXPECT_EQ(in(UART_SCR), 0x5A);
  make(UartKind::k8250);
  out(UART_SCR, 0x5A);
  EXPECT_EQ(in(UART_SCR), 0xFF);
}

TEST_F(UartTest, NothingOnTheLineMeansNoCarrier) {
  uart_ = std::make_unique<Uart>(*m_, kBase, kIrq, UartKind::k16550A);
  m_->map_ports(kBase, UART_PORTS, uart_.get());
  EXPECT_EQ(msr() & MSR_INPUTS, 0);
  out(UART_THR, 'x');
  // Bytes go nowhere, THR never sticks.
  EXPECT_EQ(lsr() & (LSR_THRE | LSR_TEMT), LSR_THRE | LSR_TEMT);
}

// A socket line's modem inputs are read when something happened to it:
// the caller's hang-up shows in MSR once the machine has serviced the
// line, and writes that fill its ring take CTS away as they happen.
TEST_F(UartTest, SocketLinesModemInputsFollowWhatHappensToIt) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string error;
  std::unique_ptr<Line> line = open_inherited_line(sv[0], LineOptions{}, &error);
  ASSERT_NE(line, nullptr) << error;
  Line* on_line = line.get();
  uart_ = std::make_unique<Uart>(*m_, kBase, kIrq, UartKind::k16550A);
  m_->map_ports(kBase, UART_PORTS, uart_.get());
  uart_->attach(std::move(line));
  out(UART_MCR, kRunning);
  EXPECT_EQ(msr() & (MSR_DCD | MSR_CTS | MSR_DSR), MSR_DCD | MSR_CTS | MSR_DSR);
  // Nobody reads the far end: the ring fills, CTS drops.
  m_->set_interrupt_flag(true);  // sent from the main line
  for (int i = 0; i < 200'000 && (msr() & MSR_CTS); ++i) {
    out(UART_THR, 'x');
    lsr();
  }
  EXPECT_FALSE(msr() & MSR_CTS);
  EXPECT_GE(on_line->output_pending(), Line::kOutputCapacity - Line::kMaxExpansion);
  close(sv[1]);
  service();
  uint8_t status = msr();
  EXPECT_FALSE(status & MSR_DCD);
  EXPECT_TRUE(status & MSR_DDCD);
}

}  // namespace
}  // namespace pc
