// The timer tick: the carrier watch, the kit clock that asks for status
// refreshes, the keyboard idle limit with its warning beep, and the
// busy-wait delays on the fine time.
#include "wicket/serial/link.h"
#include "wicket/terminal/terminal.h"

namespace {

// DCD from the driver in use, for the periodic carrier test.
bool carrier_present() {
  uint16_t v;
  if (wk_FOSSIL) {
    v = wk_int14(0x03);
  } else if (wk_Digiboard) {
    v = wk_int14(0x05, 0x00);
  } else {
    v = wk_no_uart() ? 0xFF : pc::inp(wk_uart_reg(pc::UART_MSR));
  }
  return (v & pc::MSR_DCD) != 0;
}

void carrier_gone() {
  wk_carrier_lost = 1;
  wk_option = WK_OPTION_CARRIER_LOST;
  wk_DUMP_USER = 1;
}

// One kit second passed. Returns with the idle counters advanced.
void kit_second() {
  wk_kit_seconds = uint8_t(wk_kit_seconds + 1);
  if (wk_kit_seconds == 59) {
    wk_kit_seconds = 0;
    wk_status_due = 1;
  }
  wk_idle_seconds = uint8_t(wk_idle_seconds + 1);
  if (wk_idle_seconds != 59) return;
  wk_idle_seconds = 0;
  wk_idle_minutes = uint8_t(wk_idle_minutes + 1);
  if (wk_idle_minutes < wk_kybd_warn) return;
  if (wk_idle_minutes == wk_kybd_limit) {
    wk_kybd_timeout = 1;
    wk_option = WK_OPTION_KYBD_TIMEOUT;
    wk_beep();
    wk_DUMP_USER = 1;
  } else {
    wk_beep();
  }
}

// The handler's work on one tick; runs with interrupts enabled.
void tick() {
  if (wk_carrier_lost != 1) {
    wk_ticks = uint16_t(wk_ticks + 1);
    bool lost = false;
    if (!wk_local && wk_hangup_final) {
      // No modem to ride out: the host's hang-up is final, seen at once.
      if (!carrier_present()) {
        carrier_gone();
        lost = true;
      }
    } else if (!wk_local) {
      uint8_t left = uint8_t(uint8_t(wk_cd_countdown) - 1);
      wk_cd_countdown = uint16_t((wk_cd_countdown & 0xFF00) | left);
      if (left == 0) {
        wk_cd_countdown = 9;
        if (!carrier_present()) {
          wk_cd_misses = uint16_t(wk_cd_misses + 1);
          if (wk_cd_misses > 9) {
            carrier_gone();
            lost = true;
          }
        }
      }
    }
    if (!lost && wk_ticks > 18) {
      wk_ticks = 0;
      kit_second();
    }
  }
  if (wk_beep_active == 1) {
    wk_beep_ticks = uint16_t(wk_beep_ticks - 1);
    if (wk_beep_ticks == 0) {
      wk_beep_ticks = 4;
      wk_beep_active = 0;
      wk_speaker_off();
    }
  }
}

}  // namespace

void wk_timer_isr(pc::Regs& r, pc::SRegs& s) {
  uint16_t flags = pc::save_flags_cli();
  if (wk_timer_busy != 1) {
    wk_timer_busy = 1;
    pc::sti();
    tick();
    wk_timer_busy = 0;
  }
  pc::restore_flags(flags);
  // The BIOS handler counts the tick and ends the interrupt.
  if (wk_old_int08) wk_old_int08(r, s);
}

void wk_beep() {
  if (wk_display == 1 && wk_silent != 1) {
    wk_beep_active = 1;
    constexpr uint8_t kSpeakerOn = pc::PORT61_GATE2 | pc::PORT61_SPEAKER;
    uint8_t gate = pc::inp(pc::PORT_61H);
    if ((gate & kSpeakerOn) == 0) {
      pc::outp(pc::PORT_61H, uint8_t(gate | kSpeakerOn));
      pc::outp(pc::PIT_CONTROL, pc::PIT_SC_CH2 | pc::PIT_RW_LSB_MSB | pc::PIT_MODE_SQUARE_WAVE);
    }
    pc::outp(pc::PIT_CH2, 0x90);  // divisor 400: about 2983 Hz
    pc::outp(pc::PIT_CH2, 0x01);
  }
  if (!wk_local && wk_tx_active != 1) {
    wk_wait_thre();
    wk_send_direct(0x07);
  }
}

void wk_speaker_off() {
  pc::outp(pc::PORT_61H, uint8_t(pc::inp(pc::PORT_61H) & ~(pc::PORT61_GATE2 | pc::PORT61_SPEAKER)));
}

uint32_t wk_fine_time() {
  pc::cli();
  pc::outp(pc::PIC1_CMD, pc::OCW3_READ_IRR);  // the next read of port 20h: the request register
  pc::outp(pc::PIT_CONTROL, pc::PIT_SC_CH0 | pc::PIT_RW_LATCH);
  uint8_t request = pc::inp(pc::PIC1_CMD);
  uint8_t lo = pc::inp(pc::PIT_CH0);
  uint8_t hi = pc::inp(pc::PIT_CH0);
  uint16_t part = uint16_t(~uint16_t(lo | (hi << 8)));
  uint8_t mask = pc::inp(pc::PIC1_IMR);
  pc::outp(pc::PIC1_IMR, 0xFF);
  uint16_t ticks = pc::peek(pc::BIOS_DATA_SEG, pc::BDA_TICKS);
  pc::outp(pc::PIC1_IMR, mask);
  pc::sti();  // a delay must see the ticks, whatever the caller's state
  // A tick the BIOS has not counted yet: the counter has just wrapped.
  if ((request & (1 << pc::IRQ_TIMER)) && part <= 0xFF) ticks = uint16_t(ticks + 1);
  return (uint32_t(ticks) << 16) | part;
}

void wk_delay(uint16_t ms) {
  uint32_t target = wk_fine_time() + uint32_t(ms) * WK_FINE_PER_MS;  // wraps at 2^32
  while (wk_fine_time() < target) {
  }
}

void wk_set_kybd_time(uint16_t warn, uint16_t limit) {
  wk_kybd_warn = uint8_t(warn);
  wk_kybd_limit = uint8_t(limit);
  wk_kybd_reset();
}

void wk_kybd_reset() {
  uint16_t flags = pc::save_flags_cli();
  wk_idle_seconds = 0;
  wk_idle_minutes = 0;
  pc::restore_flags(flags);
}
