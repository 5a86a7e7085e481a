#include "pc/chips/uart.h"

#include <algorithm>
#include <cctype>

namespace pc {

bool parse_uart_kind(const std::string& text, UartKind* kind) {
  std::string t;
  for (char c : text) t.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  if (t == "8250") {
    *kind = UartKind::k8250;
  } else if (t == "16450") {
    *kind = UartKind::k16450;
  } else if (t == "16550A" || t == "16550") {
    *kind = UartKind::k16550A;
  } else {
    return false;
  }
  return true;
}

Uart::Uart(Machine& m, uint16_t base, int irq, UartKind kind)
    : m_(m), base_(base), irq_(irq), kind_(kind) {
  sample_modem();
  msr_delta_ = 0;
  thre_pending_ = false;
  recompute();
}

Uart::~Uart() = default;

void Uart::attach(std::unique_ptr<Line> line) {
  line_ = std::move(line);
  modem_moves_by_itself_ = line_ && !line_->modem_changes_on_calls();
  char_time_ = 0;
  if (line_ && line_->options().baud)  // start, 8 data and stop bit
    char_time_ = 10 * kSecond / Nanos(line_->options().baud);
  if (line_) line_->set_dtr(mcr_ & MCR_DTR);
  sample_modem();
  msr_delta_ = 0;  // the line was there when the program started
  recompute();
}

Nanos Uart::now() { return char_time_ ? m_.clock().now() : 0; }

void Uart::note(Activity a) { m_.note_activity(a); }

uint8_t Uart::lsr() const {
  uint8_t v = lsr_errors_;
  if (rx_.count) v |= LSR_DR;
  if (tx_.count == 0) v |= LSR_THRE | LSR_TEMT;
  return v;
}

void Uart::sample_modem() {
  uint8_t lines = 0;
  if (loopback()) {
    // The outputs wired back to the inputs, as the loop-back test has them.
    if (mcr_ & MCR_RTS) lines |= MSR_CTS;
    if (mcr_ & MCR_DTR) lines |= MSR_DSR;
    if (mcr_ & MCR_OUT1) lines |= MSR_RI;
    if (mcr_ & MCR_OUT2) lines |= MSR_DCD;
  } else if (line_) {
    lines = line_->modem().status_bits();
  }
  modem_stale_ = false;
  uint8_t changed_lines = lines ^ msr_lines_;
  if (changed_lines == 0) return;
  uint8_t deltas = msr_delta_;
  if (changed_lines & MSR_CTS) deltas |= MSR_DCTS;
  if (changed_lines & MSR_DSR) deltas |= MSR_DDSR;
  if ((changed_lines & MSR_RI) && !(lines & MSR_RI)) deltas |= MSR_TERI;
  if (changed_lines & MSR_DCD) deltas |= MSR_DDCD;
  if (deltas != msr_delta_) changed();
  msr_delta_ = deltas;
  msr_lines_ = lines;
}

void Uart::transmit(Nanos t) {
  if (tx_.count == 0) return;
  // What the line is given changes its modem inputs (CTS with its room,
  // DCD when a write finds the caller gone): MSR looks at them again.
  if (line_ && !loopback()) modem_stale_ = true;
  while (tx_.count > 0) {
    if (char_time_ && t < tx_ready_at_) return;
    if (loopback()) {
      uint8_t b = tx_.pop();
      if (rx_.count < fifo_depth())
        rx_.push(b);
      else
        lsr_errors_ |= LSR_OE;
      changed();
    } else if (!line_) {
      tx_.pop();  // nothing on the line: the bits go nowhere
    } else if (size_t n = char_time_ ? 0 : line_->output_block_room(size_t(tx_.count)); n > 1) {
      // An unpaced line takes what THR holds as one burst.
      uint8_t burst[kFifoSize];
      for (size_t i = 0; i < n; ++i) burst[i] = tx_.pop();
      line_->output_block(burst, n);
      continue;
    } else if (line_->output_room()) {
      line_->output(tx_.pop());
    } else {
      return;  // the connection takes no more for now
    }
    if (char_time_) tx_ready_at_ += char_time_;  // the next one starts when this one is out
  }
  set_thre(true);  // THR has just emptied
}

void Uart::move_rx() {
  // RTS off holds the caller's bytes back in the line, as a modem's
  // hardware flow control does. The line says when each one is due.
  if (!line_ || loopback() || !(mcr_ & MCR_RTS) || line_->input_size() == 0) return;
  Nanos t = m_.clock().now();
  while (rx_.count < fifo_depth() && line_->input_ready(t)) {
    rx_.push(line_->take_input(t));
    rx_last_ = t;
    changed();
  }
}

void Uart::recompute() {
  dirty_ = false;
  uint8_t id = IIR_NO_INT;
  bool rx_due = false, rx_timeout = false;
  if (rx_.count > 0) {
    if (!fifo_on_ || rx_.count >= trigger_) {
      rx_due = true;
    } else {
      // Fewer bytes than the trigger level: the character time-out. On an
      // unpaced line the next byte is either here already or not coming.
      rx_timeout = !char_time_ || m_.clock().now() >= rx_last_ + 4 * char_time_;
    }
  }
  // In the chip's order of priority.
  if ((ier_ & IER_ELSI) && (lsr_errors_ & LSR_ERRORS))
    id = IIR_RLSI;
  else if ((ier_ & IER_ERBFI) && rx_due)
    id = IIR_RDI;
  else if ((ier_ & IER_ERBFI) && rx_timeout)
    id = IIR_TIMEOUT;
  else if ((ier_ & IER_ETBEI) && thre_pending_)
    id = IIR_THRI;
  else if ((ier_ & IER_EDSSI) && (msr_delta_ & MSR_DELTAS))
    id = IIR_MSI;
  iir_ = uint8_t(id | (fifo_on_ ? IIR_FIFOS : 0));
  // OUT2 gates the chip's interrupt output onto the bus; loop-back
  // disconnects it.
  bool level = !(id & IIR_NO_INT) && (mcr_ & MCR_OUT2) && !loopback();
  if (level != irq_level_) {
    irq_level_ = level;
    if (InterruptController* pic = m_.interrupt_controller()) pic->set_irq(irq_, level);
  }
  note_ier_plain();
}

// ---- the registers, one handler each, as the bus calls them

uint8_t Uart::read_rbr() {
  if (lcr_ & LCR_DLAB) return dll_;
  move_rx();
  if (rx_.count == 0) {
    note(Activity::kEmptyPoll);
    return rbr_last_;
  }
  uint8_t v = rbr_last_ = rx_.pop();
  rx_last_ = now();
  changed();
  move_rx();
  note(Activity::kWork);
  return v;
}

uint8_t Uart::read_iir() {
  if (char_time_) changed();  // the character time-out comes with time
  if (look_sends()) transmit(now());
  move_rx();
  look_at_modem();
  settle();
  uint8_t v = iir_;
  if ((v & (IIR_ID | IIR_NO_INT)) == IIR_THRI) set_thre(false);  // reading the cause clears it
  if (v & IIR_NO_INT) note(Activity::kEmptyPoll);
  return v;
}

uint8_t Uart::read_lsr() {
  if (look_sends()) transmit(now());
  move_rx();
  uint8_t v = lsr();
  if (lsr_errors_) changed();
  lsr_errors_ = 0;
  if (!(v & LSR_DR)) note(Activity::kEmptyPoll);
  return v;
}

uint8_t Uart::read_msr() {
  // A driver that waits for room looks at CTS here between its bytes: from
  // the main line the transmitter moves on, as for LSR and IIR.
  if (look_sends()) transmit(now());
  look_at_modem();
  uint8_t v = uint8_t(msr_lines_ | msr_delta_);
  if (msr_delta_) changed();
  msr_delta_ = 0;
  if (!(v & MSR_DELTAS)) note(Activity::kEmptyPoll);
  return v;
}

uint8_t Uart::read_scr() const {
  return kind_ == UartKind::k8250 ? 0xFF : scr_;  // the first 8250 has no scratch register
}

void Uart::write_thr(uint8_t value) {
  if (lcr_ & LCR_DLAB) {
    dll_ = value;
    return;
  }
  note(Activity::kWork);
  bool was_empty = tx_.count == 0;
  if (char_time_ && was_empty) tx_ready_at_ = std::max(tx_ready_at_, now());
  if (tx_.count < fifo_depth())
    tx_.push(value);  // a full THR overwrites on a real chip; we keep what is queued
  set_thre(false);
  if (unpaced_line()) {
    if (was_empty) {
      m_.call_when_program_waits();
      note_ier_plain();  // THR holds something now
    }
  } else {
    transmit(now());  // at once on a paced line's idle wire, in loop-back, or into nothing
    note_ier_plain();
  }
}

void Uart::write_ier(uint8_t value) {
  if (lcr_ & LCR_DLAB) {
    dlm_ = value;
    return;
  }
  uint8_t old = ier_;
  ier_ = value & IER_ALL;
  // With no cause pending the IIR reads "none" whatever is enabled: a
  // driver that switches its enables around every byte costs nothing.
  if (ier_ != old && any_cause()) changed();
  // Enabling the THR-empty interrupt while THR is empty raises it.
  if (!(old & IER_ETBEI) && (ier_ & IER_ETBEI) && tx_.count == 0) set_thre(true);
}

void Uart::write_fcr(uint8_t value) {
  if (kind_ != UartKind::k16550A) return;
  bool on = value & FCR_ENABLE;
  if (on != fifo_on_) {
    rx_.clear();
    tx_.clear();
  }
  fifo_on_ = on;
  if (on) {
    if (value & FCR_CLEAR_RCVR) rx_.clear();
    if (value & FCR_CLEAR_XMIT) tx_.clear();
    static const int kTriggers[4] = {1, 4, 8, 14};
    trigger_ = kTriggers[(value & FCR_TRIGGER) >> FCR_TRIGGER_SHIFT];
  }
  changed();
  move_rx();
}

void Uart::write_mcr(uint8_t value) {
  uint8_t old = mcr_;
  mcr_ = value & MCR_ALL;
  if (mcr_ == old) return;  // a driver writes the same value before every byte
  changed();
  if (line_ && !loopback()) {
    line_->set_dtr(mcr_ & MCR_DTR);
    line_->set_rts(mcr_ & MCR_RTS);
  }
  sample_modem();
  if ((old ^ mcr_) & MCR_LOOP) transmit(now());
  move_rx();
}

namespace {
// A register's pair of handlers: the read and the write, each followed by
// the interrupt state's update when one of its inputs changed.
template <uint8_t (Uart::*Read)(), void (Uart::*Write)(uint8_t)>
detail::PortHandler uart_register() {
  return {[](void* u, uint16_t) {
            auto* uart = static_cast<Uart*>(u);
            uint8_t v = (uart->*Read)();
            uart->settle();
            return v;
          },
          [](void* u, uint16_t, uint8_t value) {
            auto* uart = static_cast<Uart*>(u);
            (uart->*Write)(value);
            uart->settle();
          },
          nullptr};
}
}  // namespace

detail::PortHandler Uart::handler(uint16_t port) {
  detail::PortHandler h;
  switch (uint16_t(port - base_)) {
    case UART_RBR:
      h = uart_register<&Uart::read_rbr, &Uart::write_thr>();
      break;
    case UART_IER:
      h = uart_register<&Uart::read_ier, &Uart::write_ier>();
      h.reg = &ier_;  // write_ier is a plain store while ier_plain_ is true
      h.plain_now = &ier_plain_;
      h.takes = IER_ALL;
      break;
    case UART_IIR:
      h = uart_register<&Uart::read_iir, &Uart::write_fcr>();
      break;
    case UART_LCR:
      h = uart_register<&Uart::read_lcr, &Uart::write_lcr>();
      break;
    case UART_MCR:
      h = uart_register<&Uart::read_mcr, &Uart::write_mcr>();
      h.reg = &mcr_;  // write_mcr does nothing for the value it holds
      h.takes = MCR_ALL;
      break;
    case UART_LSR:  // LSR and MSR writes are factory tests
      h = uart_register<&Uart::read_lsr, &Uart::write_none>();
      break;
    case UART_MSR:
      h = uart_register<&Uart::read_msr, &Uart::write_none>();
      break;
    case UART_SCR:
      h = uart_register<&Uart::read_scr_reg, &Uart::write_scr>();
      break;
    default:
      return PortDevice::handler(port);
  }
  h.chip = this;
  return h;
}

uint8_t Uart::port_in(uint16_t port) {
  detail::PortHandler h = handler(port);
  return h.in(h.chip, port);
}

void Uart::port_out(uint16_t port, uint8_t value) {
  detail::PortHandler h = handler(port);
  h.out(h.chip, port, value);
}

void Uart::program_waits() {
  modem_stale_ = true;
  transmit(now());
  // A driver that wants no THR-empty interrupt has nothing more to send
  // for now (an echo, a prompt): the connection gets it at once. While it
  // does, more follows, and the line sends it in larger pieces.
  if (unpaced_line() && !(ier_ & IER_ETBEI)) line_->flush_output();
  settle();
}

void Uart::service(Nanos t) {
  if (!line_) {
    settle();
    return;
  }
  line_->pump();
  if (!char_time_) t = 0;
  size_t before = line_->output_pending();
  transmit(t);
  move_rx();
  // What THR gave over goes to the host at once.
  if (line_->output_pending() != before) line_->flush_output();
  sample_modem();
  recompute();
}

void Uart::wait_fds(std::vector<pollfd>& fds) {
  if (line_) line_->wait_fds(fds);
}

Nanos Uart::next_deadline() {
  Nanos d = kNever;
  // The caller's next byte, when the receiver would take it.
  if (line_ && !loopback() && (mcr_ & MCR_RTS) && rx_.count < fifo_depth()) d = line_->input_due();
  // A connection that takes nothing wakes the machine through its fd.
  bool can_send = tx_.count > 0 && (!line_ || loopback() || line_->output_room());
  if (line_) modem_stale_ = true;            // output_room may have written to the connection
  if (!char_time_) return can_send ? 0 : d;  // unpaced THR goes at once
  if (can_send) d = std::min(d, tx_ready_at_);
  if (fifo_on_ && rx_.count > 0 && rx_.count < trigger_) d = std::min(d, rx_last_ + 4 * char_time_);
  return d;
}

void Uart::shutdown() {
  if (line_) line_->shutdown();
}

}  // namespace pc
