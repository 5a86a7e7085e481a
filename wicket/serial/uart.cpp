// The kit's own UART driver: the interrupt handler with its receive
// routine and transmit burst, the two queues, FIFO detection, start-up and
// the modem-status poll.
#include "wicket/serial/link.h"

namespace {

void ier_write(uint8_t value) { pc::outp(wk_uart_reg(pc::UART_IER), value); }

// Writing 0 first makes an 8250 raise the THR-empty interrupt again.
void transmitter_on() {
  wk_ier_shadow = WK_IER_TX_ON;
  ier_write(0);
  ier_write(WK_IER_TX_ON);
}

void transmitter_off() {
  wk_ier_shadow = WK_IER_TX_OFF;
  ier_write(WK_IER_TX_OFF);
}

// Clears the idle counters from inside the handler (interrupts are off).
void idle_reset_in_isr() {
  wk_idle_seconds = 0;
  wk_idle_minutes = 0;
}

// One byte from the caller, if the UART holds one.
void receive() {
  if ((pc::inp(wk_uart_reg(pc::UART_LSR)) & pc::LSR_DR) == 0) return;
  uint8_t c = pc::inp(wk_uart_reg(pc::UART_RBR));
  idle_reset_in_isr();  // any byte from the caller is activity

  if (c == 0x0B) {  // Ctrl-K
    wk_abort_flag = 1;
    if (wk_abort_pending()) {
      transmitter_off();
      wk_tx_discard();
    }
    wk_rts_on();
    return;
  }
  wk_abort_flag = 0;
  if (c == 0x13) {  // XOFF
    wk_xoff_hold = 1;
    wk_rts_on();
    return;
  }
  if (wk_xoff_hold == 1) {  // whatever ends the hold is consumed
    wk_xoff_hold = 0;
    wk_tx_restart = 1;
    wk_rts_on();
    return;
  }
  if (wk_tx_restart == 1) {
    wk_tx_restart = 0;
    wk_rts_on();
    return;
  }
  if (wk_rx_hold == 1) {
    if (wk_rq_count >= WK_RQUEUE_HIGH) {
      wk_rts_off();
      return;  // lost
    }
    wk_rx_hold = 0;
  }
  RQUEUE[wk_rq_in] = c;
  wk_rq_in = uint16_t((wk_rq_in + 1) & WK_RQUEUE_MASK);
  wk_rq_count = uint16_t(wk_rq_count + 1);
  if (wk_rq_count < WK_RQUEUE_HIGH) {
    wk_rts_on();
  } else {
    wk_rx_hold = 1;
    wk_rts_off();
  }
}

void transmit_burst() {
  if (wk_xoff_hold != 1 && wk_tq_count != 0) {
    uint16_t n = wk_tq_count;
    uint16_t budget = wk_tx_burst;
    uint16_t i = wk_tq_out;
    while (n > 0 && budget > 0) {
      if (wk_modem_status() & 0x01) break;  // CTS off or carrier missing
      pc::outp(wk_uart_reg(pc::UART_THR), TQUEUE[i]);
      i = uint16_t((i + 1) & WK_TQUEUE_MASK);
      --n;
      --budget;
    }
    wk_tx_active = 1;
    wk_tq_out = i;
    wk_tq_count = n;
    if (budget == 0) return;  // more to come on the next THR-empty interrupt
  }
  transmitter_off();
  wk_tx_active = 0;
}

// The service loop: runs until the IIR shows nothing pending.
void service() {
  uint8_t iir = pc::inp(wk_uart_reg(pc::UART_IIR));
  if (iir & pc::IIR_NO_INT) return;
  uint8_t lsr = pc::inp(wk_uart_reg(pc::UART_LSR));
  enum { kDispatch, kTransmit, kReceive, kNext } step = kDispatch;
  for (;;) {
    switch (step) {
      case kDispatch:
        switch (iir & pc::IIR_ID_8250) {
          case pc::IIR_RDI:  // received data, or the FIFO's character time-out
            step = kReceive;
            break;
          case pc::IIR_THRI:
            step = kTransmit;
            break;
          case pc::IIR_RLSI: {  // line status: read and ignored
            uint8_t status = pc::inp(wk_uart_reg(pc::UART_LSR));
            if (status & pc::LSR_ERRORS) pc::inp(wk_uart_reg(pc::UART_MSR));
            step = kNext;
            break;
          }
          default: {  // modem status
            uint8_t msr = pc::inp(wk_uart_reg(pc::UART_MSR));
            if (msr & pc::MSR_CTS) {
              transmitter_on();
              if (wk_xoff_hold == 1) {
                wk_xoff_hold = 0;
                wk_tx_restart = 1;
              }
              step = kTransmit;
            } else {
              transmitter_off();
              step = kReceive;
            }
            break;
          }
        }
        break;
      case kTransmit:
        if ((lsr & pc::LSR_THRE) != 0 && wk_ier_shadow == WK_IER_TX_ON) {
          if ((pc::inp(wk_uart_reg(pc::UART_MSR)) & pc::MSR_CTS) == 0) {
            transmitter_off();
          } else {
            transmit_burst();
            if (wk_xoff_hold == 1) transmitter_off();
          }
        }
        step = kReceive;
        break;
      case kReceive:
        receive();
        if (wk_tx_restart == 1) {
          wk_tx_restart = 0;
          transmitter_on();
          step = kTransmit;
        } else {
          step = kNext;
        }
        break;
      case kNext:
        lsr = pc::inp(wk_uart_reg(pc::UART_LSR));
        iir = pc::inp(wk_uart_reg(pc::UART_IIR));
        if (iir & pc::IIR_NO_INT) return;
        step = kDispatch;
        break;
    }
  }
}

}  // namespace

void wk_uart_isr(pc::Regs& r, pc::SRegs& s) {
  (void)r;
  (void)s;
  service();
  uint16_t flags = pc::save_flags_cli();
  if (wk_irq_on_slave()) {
    pc::outp(pc::PIC1_CMD, WK_EOI_CASCADE);
    pc::outp(pc::PIC2_CMD, wk_eoi_command);
  } else {
    pc::outp(pc::PIC1_CMD, wk_eoi_command);
  }
  ier_write(0);
  ier_write(wk_ier_shadow);
  pc::restore_flags(flags);
}

void wk_fifo_detect() {
  // FIFO on, trigger at 14; the FIFOs are not cleared.
  pc::outp(wk_uart_reg(pc::UART_FCR), pc::FCR_ENABLE | pc::FCR_TRIGGER_14);
  wk_tx_burst = (pc::inp(wk_uart_reg(pc::UART_IIR)) & pc::IIR_FIFO_ENABLED) ? 15 : 1;
}

void wk_uart_init() {
  ier_write(0);
  pc::inp(wk_uart_reg(pc::UART_RBR));
  pc::inp(wk_uart_reg(pc::UART_MSR));
  pc::inp(wk_uart_reg(pc::UART_LSR));
  wk_fifo_detect();
  wk_ier_shadow = WK_IER_TX_OFF;
  ier_write(WK_IER_TX_OFF);
  pc::outp(wk_uart_reg(pc::UART_MCR), WK_MCR_RUN);
}

void wk_tq_put(uint8_t c) {
  uint16_t flags = pc::save_flags_cli();
  // The last slot is only ever written into an empty queue.
  bool full = wk_tq_count >= WK_TQUEUE_MAX || (wk_tq_in == WK_TQUEUE_MAX && wk_tq_count != 0);
  if (full) {
    wk_tx_overflow = uint16_t(wk_tx_overflow + 1);
    if (wk_xoff_hold != 1 && wk_cts_low != 1) transmitter_on();
  } else {
    TQUEUE[wk_tq_in] = c;
    wk_tq_in = uint16_t((wk_tq_in + 1) & WK_TQUEUE_MASK);
    wk_tq_count = uint16_t(wk_tq_count + 1);
    if (wk_dtr == 1 || (pc::inp(wk_uart_reg(pc::UART_IER)) & pc::IER_ETBEI) == 0) transmitter_on();
  }
  pc::restore_flags(flags);
}

uint16_t wk_tq_free() {
  if (!wk_port_open) return 0;
  return uint16_t(WK_TQUEUE_MAX - wk_tq_count);
}

uint16_t wk_rq_get() {
  if (wk_int14_mode()) {
    uint16_t c = wk_int14(0x02);
    wk_kybd_reset();
    return c;
  }
  uint16_t flags = pc::save_flags_cli();
  uint16_t c = 0;
  if (wk_rq_count != 0) {
    c = RQUEUE[wk_rq_out];
    wk_rq_out = uint16_t((wk_rq_out + 1) & WK_RQUEUE_MASK);
    wk_rq_count = uint16_t(wk_rq_count - 1);
    if (wk_rx_hold == 1 && wk_rq_count <= WK_RQUEUE_LOW) {
      wk_rx_hold = 0;
      wk_rts_on();
    }
  }
  pc::restore_flags(flags);
  return c;
}

void wk_tx_rearm() {
  if ((pc::inp(wk_uart_reg(pc::UART_IER)) & pc::IER_ETBEI) == 0) transmitter_on();
}

void wk_tx_discard() {
  uint16_t flags = pc::save_flags_cli();
  wk_tq_count = 0;
  wk_tq_in = 0;
  wk_tq_out = 0;
  wk_tx_active = 0;
  pc::restore_flags(flags);
}

void wk_rts_on() { pc::outp(wk_uart_reg(pc::UART_MCR), WK_MCR_RUN); }
void wk_rts_off() { pc::outp(wk_uart_reg(pc::UART_MCR), WK_MCR_HOLD); }

uint16_t wk_modem_status() {
  uint8_t s;
  if (wk_int14_mode()) {
    s = uint8_t(wk_int14(0x03));
  } else if (wk_no_uart()) {
    s = 0xFF;  // an empty bus
  } else {
    pc::outp(wk_uart_reg(pc::UART_MCR), WK_MCR_RUN);
    wk_dtr = 1;
    s = pc::inp(wk_uart_reg(pc::UART_MSR));
  }
  wk_dsr = (s & pc::MSR_DSR) ? 1 : 0;
  bool dcd = (s & pc::MSR_DCD) != 0;
  wk_dcd = dcd ? 1 : 0;
  if (s & pc::MSR_CTS) {
    wk_cts_low = 0;
    if (dcd) return 0;
    return wk_carrier_check == 1 ? 3 : 0;
  }
  wk_cts_low = 1;
  return dcd ? 1 : 3;
}

uint16_t wk_abort_pending() { return wk_ctrlk_check ? wk_abort_flag : 0; }
