// Output pacing: the byte and string senders, the drain wait, and the
// direct writes that bypass TQUEUE.
#include "wicket/serial/link.h"
#include "wicket/terminal/terminal.h"

namespace {

constexpr uint16_t kHoldStepMs = 200;
constexpr uint16_t kDrainStepMs = 55;
constexpr uint16_t kStallPeriods = 5;
// THR not empty with TQUEUE empty and CTS on is a FIFO still sending, not a
// stall: it may take its own time, 16 bytes and the shift register at
// 110 bps (1.5 s), in steps that count against this bound instead.
constexpr uint16_t kFifoSendSteps = 28;

// One input poll during a wait: sysop keys, the time check and the status
// refresh keep running; the key itself is not wanted here.
void poll_input() { wk_check_keypress(0); }

// The string sender's waits, after TQUEUE refused a byte or was full from
// the start. Returns false when the rest of the string must be dropped.
bool wait_for_room() {
  // Hold wait: the caller may be holding output with XOFF.
  uint16_t k = wk_tq_count != 0 ? wk_tq_count : 200;
  bool held_out = true;
  for (uint16_t pass = 0; pass < k; ++pass) {
    if (wk_DUMP_USER == 1) return false;
    if (wk_abort_pending() || wk_xoff_hold == 0) {
      held_out = false;
      break;
    }
    wk_delay(kHoldStepMs);
    poll_input();
    wk_tx_rearm();
  }
  if (held_out) {
    if (wk_modem_status() == 3) {
      wk_cts_low = 1;
      wk_DUMP_USER = 1;
      wk_carrier_lost = 1;
      return false;
    }
    // A request to end the door that arrived during the last pass stands.
    if (wk_DUMP_USER == 1) return false;
  }

  // Transmitter wait. The door is not being ended here (checked above), so
  // only the stall marks of an earlier wait are cleared.
  wk_tx_overflow = 0;
  wk_cts_low = 0;
  wk_carrier_lost = 0;
  if (wk_abort_pending()) return false;
  for (;;) {
    if (wk_kybd_timeout == 1) return false;
    if (wk_modem_status() == 3) {
      wk_DUMP_USER = 1;
      wk_carrier_lost = 1;
      return false;
    }
    wk_tx_rearm();
    if (wk_tx_active == 0 || wk_abort_flag != 0) return true;
  }
}

void puts_uart(const char* s) {
  if (wk_tq_free() == 0 && !wait_for_room()) return;
  for (const char* p = s; *p;) {
    if (wk_abort_pending()) return;
    wk_tq_put(uint8_t(*p));
    if (wk_tx_overflow == 0) {
      ++p;
      continue;
    }
    if (!wait_for_room()) return;  // then the same byte is offered again
  }
}

void puts_int14(const char* s) {
  for (const char* p = s; *p; ++p) {
    for (;;) {
      uint16_t result = wk_int14(0x01, uint8_t(*p));
      // DigiBoard reports a time-out in bit 7 of AH: send the byte again.
      if (!wk_Digiboard || (result & pc::INT14_TIMEOUT) == 0) break;
      if (wk_DUMP_USER == 1) return;
    }
  }
}

uint16_t finish_drain(uint16_t stalled) {
  wk_cts_low = int16_t(stalled);
  return stalled;
}

}  // namespace

void wk_sio_putbyte(uint8_t c) {
  if (wk_local || !wk_port_open) return;
  if (wk_FOSSIL) {
    wk_int14(0x01, c);
  } else if (wk_Digiboard) {
    if (wk_int14(0x03) & (pc::LSR_THRE << 8)) wk_int14(0x01, c);  // dropped unless ready to send
  } else if (wk_tq_free() != 0) {
    wk_tq_put(c);
  }
}

void wk_sio_puts(const char* s) {
  if (!wk_local && wk_port_open && s != nullptr) {
    if (wk_int14_mode()) {
      puts_int14(s);
    } else {
      puts_uart(s);
    }
  }
  wk_abort_flag = wk_abort_pending();  // survives only while Ctrl-K checking is on
}

uint16_t wk_drain_output() {
  if (wk_int14_mode()) return finish_drain(0);
  wk_stall_count = 0;
  uint16_t fifo_steps = 0;
  enum { kCarrier, kPoll, kPeriod, kTransmitter } step = kCarrier;
  for (;;) {
    switch (step) {
      case kCarrier:
        if (wk_carrier_check == 1 && uint8_t(wk_carrier_lost) != 0) return finish_drain(0);
        step = kPoll;
        break;
      case kPoll:
        poll_input();
        if (wk_DUMP_USER == 1) return finish_drain(0);
        if (wk_tx_active == 0) {
          step = kPeriod;
        } else if (wk_tq_count == 0) {
          step = kTransmitter;
        } else if ((pc::inp(wk_uart_reg(pc::UART_MSR)) & pc::MSR_CTS) == 0) {
          step = kPeriod;
        } else {
          wk_stall_count = 0;  // the queue is moving
          step = wk_carrier_check == 1 ? kCarrier : kPoll;
        }
        break;
      case kPeriod:
        poll_input();
        wk_stall_count = uint16_t(wk_stall_count + 1);
        step = kPoll;
        for (uint16_t i = 0; i < wk_drain_steps; ++i) {
          wk_delay(kDrainStepMs);
          poll_input();
          if (wk_DUMP_USER == 1) return finish_drain(0);
          if (wk_tq_count == 0) {
            step = kTransmitter;
            break;
          }
        }
        if (step == kPoll && wk_stall_count >= kStallPeriods) return finish_drain(1);
        break;
      case kTransmitter:
        if ((pc::inp(wk_uart_reg(pc::UART_LSR)) & pc::LSR_THRE) != 0) return finish_drain(0);
        // The line takes bytes: the FIFO is still sending, at whatever speed.
        if ((pc::inp(wk_uart_reg(pc::UART_MSR)) & pc::MSR_CTS) != 0 && wk_xoff_hold == 0 &&
            fifo_steps < kFifoSendSteps) {
          ++fifo_steps;
          wk_delay(kDrainStepMs);
          poll_input();
          if (wk_DUMP_USER == 1) return finish_drain(0);
          break;
        }
        // THR still full with TQUEUE empty and nothing taken: the same five
        // periods, or a connection that takes nothing more would hold the
        // door here.
        if (wk_stall_count >= kStallPeriods) return finish_drain(1);
        step = kPeriod;
        break;
    }
  }
}

void wk_send_direct(uint8_t c) {
  if (wk_int14_mode()) {
    wk_int14(0x01, c);
    return;
  }
  if (wk_no_uart()) return;
  uint16_t flags = pc::save_flags_cli();
  pc::outp(wk_uart_reg(pc::UART_THR), c);
  pc::restore_flags(flags);
}

void wk_wait_thre() {
  if (wk_int14_mode() || wk_no_uart()) return;
  // With CTS off THR may stay full for as long as the connection takes
  // nothing; this runs inside the timer tick, so it does not wait for that.
  while ((pc::inp(wk_uart_reg(pc::UART_LSR)) & pc::LSR_THRE) == 0 && (wk_kybd_timeout & 1) == 0 &&
         (pc::inp(wk_uart_reg(pc::UART_MSR)) & pc::MSR_CTS) != 0) {
  }
}
