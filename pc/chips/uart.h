// The serial chip behind a COM port: an 8250, 16450 or 16550A on the port
// bus, its interrupt line wired through MCR OUT2 to the interrupt
// controller, and its serial side connected to a Line. The caller's bytes
// come in at the line's own pace.
//
// The transmitter sends as a chip on a real line does: THR (the 16550A's
// 16-byte FIFO, the 8250's and 16450's one byte) fills as the program
// writes, and THR empty, with its interrupt, comes once what it held has
// gone out, so a driver refills it a burst at a time. On a line paced with
// ,baud=N each character takes its character time. An unpaced line goes
// at the connection's own speed: what THR holds has gone out by the time
// the program looks at the line status from its main line (interrupts
// enabled), waits (a few polls without work in a row) or the machine
// services the chip; and stays in THR while the connection takes nothing.
// An interrupt handler is quick: what it wrote is still in the FIFO when
// it returns, as on a real line.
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

  // PortDevice: a plain handler per register for the bus.
  uint8_t port_in(uint16_t port) override;
  void port_out(uint16_t port, uint8_t value) override;
  detail::PortHandler handler(uint16_t port) override;

  // The registers (DLAB selects the divisor latch at offsets 0 and 1).
  uint8_t read_rbr();
  uint8_t read_ier() { return lcr_ & LCR_DLAB ? dlm_ : ier_; }
  uint8_t read_iir();
  uint8_t read_lcr() { return lcr_; }
  uint8_t read_mcr() { return mcr_; }
  uint8_t read_lsr();
  uint8_t read_msr();
  uint8_t read_scr_reg() { return read_scr(); }
  void write_thr(uint8_t value);
  void write_ier(uint8_t value);
  void write_fcr(uint8_t value);
  void write_lcr(uint8_t value) {
    lcr_ = value;
    note_ier_plain();  // DLAB makes IER the divisor latch's high byte
  }
  void write_mcr(uint8_t value);
  void write_scr(uint8_t value) { scr_ = value; }
  void write_none(uint8_t value) { (void)value; }
  // After each access: the IIR and the interrupt line follow what changed.
  void settle() {
    if (dirty_) recompute();
  }
  // Device
  void service(Nanos now) override;
  void wait_fds(std::vector<pollfd>& fds) override;
  void fds_polled(const std::vector<pollfd>& fds) override {
    if (line_) line_->fds_polled(fds);
  }
  Nanos next_deadline() override;
  void shutdown() override;
  void program_waits() override;

 private:
  static constexpr int kFifoSize = 16;
  static_assert((kFifoSize & (kFifoSize - 1)) == 0);
  struct Fifo {
    uint8_t data[kFifoSize];
    int head = 0;
    int count = 0;
    // The size is a power of two: the indices wrap with a mask.
    void push(uint8_t b) {
      data[(head + count) & (kFifoSize - 1)] = b;
      ++count;
    }
    uint8_t pop() {
      uint8_t b = data[head];
      head = (head + 1) & (kFifoSize - 1);
      --count;
      return b;
    }
    void clear() { head = count = 0; }
  };

  int fifo_depth() const { return fifo_on_ ? kFifoSize : 1; }
  bool loopback() const { return mcr_ & MCR_LOOP; }
  // Output at the connection's own speed: goes when the program waits.
  bool unpaced_line() const { return line_ && !char_time_ && !loopback(); }
  Nanos now();
  // Whether a look at LSR or IIR moves the transmitter on: by the clock on
  // a paced line, and on an unpaced one from the program's main line. The
  // CPU's flag is read from the bus, as the program's own accesses do.
  bool look_sends() const { return char_time_ || detail::current_bus->interrupt_flag; }
  // Sends what THR holds as far as the line, its pace and the connection
  // allow; THR empty when all of it has gone.
  void transmit(Nanos now);
  void move_rx();
  // Reads the modem inputs and latches their changes into the MSR deltas.
  void sample_modem();
  // Samples them where they may have changed since the last look: a line
  // whose inputs change only through what is done to it (FdLine) is asked
  // after the chip has given it output, after its pump and after a
  // signal (service); another at every look.
  void look_at_modem() {
    if (modem_stale_ || modem_moves_by_itself_) sample_modem();
  }
  // The one place that derives the IIR and the interrupt line from the
  // state; run when one of its inputs changed (changed()), and on IIR reads
  // of a paced line, whose character time-out comes with time.
  void recompute();
  void changed() { dirty_ = true; }
  bool any_cause() const {
    return thre_pending_ || rx_.count || (lsr_errors_ & LSR_ERRORS) || (msr_delta_ & MSR_DELTAS);
  }
  // Whether a write to IER is, as things stand, nothing but its store: no
  // divisor latch, no cause pending (then the IIR reads "none" whatever is
  // enabled), and THR not empty (enabling its interrupt raises it then).
  // Worked out with the interrupt state (THR emptying raises its cause),
  // and as THR fills and DLAB moves. False when in doubt: the write then
  // takes the full handler.
  void note_ier_plain() { ier_plain_ = !(lcr_ & LCR_DLAB) && !any_cause() && tx_.count != 0; }
  void set_thre(bool pending) {
    if (pending != thre_pending_) changed();
    thre_pending_ = pending;
  }
  uint8_t lsr() const;
  void note(Activity a);
  uint8_t read_scr() const;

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
  bool dirty_ = true;        // an input of the interrupt state changed since recompute()
  bool ier_plain_ = false;   // see note_ier_plain(); the bus stores IER itself then
  bool modem_stale_ = true;  // the line's modem inputs may have changed since sample_modem()
  // The line's modem inputs change without the chip's doing (a script's
  // ring, a device's lines): every look samples them.
  bool modem_moves_by_itself_ = false;
  // Output pacing (,baud=N): one character time, and when the transmitter
  // may move next. The caller's bytes are paced by the line itself.
  Nanos char_time_ = 0;
  Nanos tx_ready_at_ = 0;
  Nanos rx_last_ = 0;  // last byte in or out of the receive FIFO (time-out)
};

}  // namespace pc

namespace pc {

// The COM ports booted (n = 1-4): their UARTs, and the lines on them (null
// when nothing is on the line, or when a resident driver holds the line).
Uart* com_uart(int n);
Line* com_line(int n);

}  // namespace pc
