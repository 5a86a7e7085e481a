// The UART as a program reaches it through the inline port accesses, where
// the bus stores an IER write itself while that write can change nothing
// else. The same long run of register accesses, caller's bytes, modem
// changes, waits and services goes once as it is and once with the bus
// told nothing of IER (every write reaching the chip's handler); every
// read, every interrupt line and every byte on the line must agree.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pc/chips/uart.h"
#include "pc/lines/script.h"
#include "pc/pc.h"
#include "tests/pc/com_fixture.h"

namespace pc {
namespace {

constexpr uint16_t kBase = 0x3F8;
constexpr int kIrq = 4;

class UartBusTest : public ::testing::Test {
 protected:
  void TearDown() override { done(); }

  void make(UartKind kind, LineOptions options, bool bus_stores_ier) {
    done();
    auto m = std::make_unique<Machine>();
    // The host clock: between full safe points the inline accesses take
    // the bus's fast path (on the virtual clock every access is a full one).
    auto clock = std::make_unique<comtest::StepClock>(false);
    clock_ = clock.get();
    m->set_clock(std::move(clock));
    m->set_interrupt_controller(&pic_);
    m_ = m.get();
    install_machine(std::move(m));
    uart_ = std::make_unique<Uart>(*m_, kBase, kIrq, kind);
    m_->map_ports(kBase, UART_PORTS, uart_.get());
    detail::PortHandler& ier =
        detail::current_bus->handlers[detail::current_bus->port_map[kBase + UART_IER]];
    ASSERT_NE(ier.reg, nullptr);
    if (!bus_stores_ier) ier.reg = nullptr;
    auto line = std::make_unique<ScriptLine>(options);
    caller_ = line.get();
    uart_->attach(std::move(line));
    m_->set_interrupt_flag(true);
    outp(kBase + UART_MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
  }
  void done() {
    if (!m_) return;
    uart_.reset();
    take_machine();
    m_ = nullptr;
    pic_ = {};
  }

  // A run of random steps from `seed`: what each step read and left on
  // the interrupt line, then what reached the caller.
  std::vector<std::string> run(uint32_t seed, int steps) {
    std::vector<std::string> log;
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    // What drivers write, with now and then anything at all.
    const uint8_t ier_values[] = {0x00, IER_ERBFI, IER_ERBFI | IER_ETBEI, IER_ETBEI, 0x0F, 0x0D};
    const uint8_t mcr_values[] = {MCR_DTR | MCR_RTS | MCR_OUT2, MCR_DTR | MCR_OUT2,
                                  MCR_DTR | MCR_RTS | MCR_OUT2 | MCR_LOOP, MCR_DTR | MCR_RTS};
    const uint16_t read_regs[] = {UART_RBR, UART_IER, UART_IIR, UART_LSR, UART_MSR};
    for (int step = 0; step < steps; ++step) {
      std::string what;
      int op = pick(100);
      if (op < 30) {
        what = write(UART_THR, uint8_t(rng()));
      } else if (op < 55) {
        what = write(UART_IER, pick(8) ? ier_values[pick(6)] : uint8_t(rng()));
      } else if (op < 60) {
        what = write(UART_LCR, pick(3) ? LCR_WLS_8 : uint8_t(LCR_WLS_8 | LCR_DLAB));
      } else if (op < 63) {
        what = write(UART_MCR, mcr_values[pick(4)]);
      } else if (op < 65) {
        what = write(UART_FCR, pick(4) ? uint8_t(FCR_ENABLE | FCR_TRIGGER_14) : uint8_t(rng()));
      } else if (op < 85) {
        uint16_t reg = read_regs[pick(5)];
        what = "read " + std::to_string(reg) + ": " + std::to_string(inp(uint16_t(kBase + reg)));
      } else if (op < 89) {
        caller_->send(std::string(size_t(1 + pick(20)), char('a' + pick(26))));
        what = "caller sends";
      } else if (op < 91) {
        pick(2) ? caller_->drop_carrier() : caller_->raise_carrier();
        what = "carrier";
      } else if (op < 93) {
        caller_->hold_cts(pick(2));
        what = "CTS";
      } else if (op < 95) {
        clock_->advance(Nanos(pick(2000)) * 1000);
        what = "time passes";
      } else if (op < 97) {
        uart_->service(clock_->now());
        what = "service";
      } else if (op < 98) {
        uart_->program_waits();
        what = "program waits";
      } else {
        m_->set_interrupt_flag(!m_->interrupt_flag());
        what = "interrupt flag";
      }
      log.push_back(what + (pic_.levels[kIrq] ? ", IRQ up" : ", IRQ down"));
    }
    log.push_back("sent " + caller_->take_sent());
    return log;
  }

  std::string write(uint16_t reg, uint8_t value) {
    outp(uint16_t(kBase + reg), value);
    return "write " + std::to_string(value) + " to " + std::to_string(reg);
  }

  Machine* m_ = nullptr;
  comtest::StepClock* clock_ = nullptr;
  comtest::RecordingPic pic_;
  std::unique_ptr<Uart> uart_;
  ScriptLine* caller_ = nullptr;
};

TEST_F(UartBusTest, IerStoredByTheBusActsAsTheChipsOwnWrite) {
  struct Case {
    const char* line;
    UartKind kind;
    LineOptions options;
  };
  const Case cases[] = {
      {"16550A, unpaced", UartKind::k16550A, {}},
      {"16550A, paced at 2400 baud", UartKind::k16550A, {.baud = 2400}},
      {"8250, unpaced", UartKind::k8250, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      make(c.kind, c.options, true);
      std::vector<std::string> stored = run(seed, 5000);
      make(c.kind, c.options, false);
      std::vector<std::string> handled = run(seed, 5000);
      ASSERT_EQ(stored.size(), handled.size());
      for (size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(stored[i], handled[i]) << "step " << i << " of seed " << seed;
    }
  }
}

}  // namespace
}  // namespace pc
