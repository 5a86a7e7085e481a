// The serial chip behind a COM port: an 8250, 16450 or 16550A on the port
// bus, its interrupt line wired through MCR OUT2 to the interrupt
// controller, and its serial side connected to a Line. Output goes as fast
// as the backend takes bytes, or at a modem's pace with ,baud=N; the
// caller's bytes come in at the line's own pace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/hardware.h"
#include "pc/lines/line.h"
#include "pc/machine.h"

namespace pc {

enum class UartKind { k8250, k16450, k16550A };

// "8250", "16450" or "16550A" (any case, "16550" too); false if none.
bool parse_uart_kind(const std::string& text, UartKind* kind);

class Uart : public PortDevice, public Device {
 public:
  Uart(Machine& m, uint16_t base, int irq, UartKind kind);
  ~Uart() override;

  // Connects the serial side; null leaves nothing on the line (no carrier).
  void attach(std::unique_ptr<Line> line);
  Line* line() { return line_.get(); }
  uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  UartKind kind() const { return kind_; }
  bool irq_level() const { return irq_level_; }

  // PortDevice
  uint8_t port_in(uint16_t port) override;
  void port_out(uint16_t port, uint8_t value) override;
  // Device
  void service(Nanos now) override;
  void wait_fds(std::vector<pollfd>& fds) override;
  Nanos next_deadline() override;
  void shutdown() override;

 private:
  static constexpr int kFifoSize = 16;
  struct Fifo {
    uint8_t data[kFifoSize];
    int head = 0;
    int count = 0;
    void push(uint8_t b) {
      data[(head + count) % kFifoSize] = b;
      ++count;
    }
    uint8_t pop() {
      uint8_t b = data[head];
      head = (head + 1) % kFifoSize;
      --count;
      return b;
    }
    void clear() { head = count = 0; }
  };

  int fifo_depth() const { return fifo_on_ ? kFifoSize : 1; }
  bool loopback() const { return mcr_ & MCR_LOOP; }
  Nanos now();
  // Moves bytes between the FIFOs and the line (or back to back in loop-back).
  void move_bytes(Nanos now);
  void move_tx(Nanos now);
  void move_rx();
  // Reads the modem inputs and latches their changes into the MSR deltas.
  void sample_modem();
  // The one place that derives the IIR and the interrupt line from the state.
  void recompute();
  uint8_t lsr() const;
  void note(Activity a);
  // Every register write but the fast one of port_out; kept apart so the
  // fast path stays small.
  [[gnu::noinline]] void write_register(uint16_t port, uint8_t value);
  // THR is empty and a byte written now goes straight to the line.
  bool thr_takes_byte_now(uint16_t port) const { return port == base_ && thr_fast_; }
  void derive_thr_fast() {
    thr_fast_ = !(lcr_ & LCR_DLAB) && tx_.count == 0 && thre_pending_ && !char_time_ && line_ &&
                !loopback();
  }
  [[gnu::noinline]] void port_out_slow(uint16_t port, uint8_t value);
  uint8_t read_register(uint16_t port);

  Machine& m_;
  uint16_t base_;
  int irq_;
  UartKind kind_;
  std::unique_ptr<Line> line_;

  Fifo rx_, tx_;
  uint8_t rbr_last_ = 0;
  // As the BBS leaves the port: 8N1, DTR, RTS and OUT2 on, divisor 1.
  uint8_t ier_ = 0, lcr_ = LCR_WLS_8, mcr_ = MCR_DTR | MCR_RTS | MCR_OUT2, scr_ = 0, dll_ = 0x01,
          dlm_ = 0;
  bool fifo_on_ = false;
  int trigger_ = 1;
  uint8_t lsr_errors_ = 0;  // overrun, parity, framing, break: latched until LSR is read
  uint8_t msr_lines_ = 0;   // MSR_INPUTS
  uint8_t msr_delta_ = 0;   // MSR_DELTAS
  bool thre_pending_ = false;
  uint8_t iir_ = IIR_NO_INT;
  bool irq_level_ = false;
  // Output pacing (,baud=N): one character time, and when the transmitter
  // may move next. The caller's bytes are paced by the line itself.
  Nanos char_time_ = 0;
  Nanos tx_ready_at_ = 0;
  Nanos rx_last_ = 0;      // last byte in or out of the receive FIFO (time-out)
  bool thr_fast_ = false;  // derived by derive_thr_fast() after every change
};

}  // namespace pc

namespace pc {

// The COM ports booted (n = 1-4): their UARTs, and the lines on them (null
// when nothing is on the line, or when a resident driver holds the line).
Uart* com_uart(int n);
Line* com_line(int n);

}  // namespace pc
