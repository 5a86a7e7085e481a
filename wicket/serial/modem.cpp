// Modem control: DTR, the carrier test, carrier checking on and off, modem
// commands and taking the modem off hook after the caller has gone.
#include "wicket/serial/link.h"
#include "wicket/session/session.h"

namespace {
// What a driver's status carries in bit 0 after it set DTR.
constexpr uint16_t kDriverDtr = 0x01;
}  // namespace

void wk_raise_dtr() {
  if (wk_FOSSIL) {
    wk_dtr = int16_t(wk_int14(0x06, 0x01) & kDriverDtr);
  } else if (wk_Digiboard) {
    wk_int14(0x13);
    wk_dtr = int16_t(wk_int14(0x03) & kDriverDtr);
  } else {
    wk_uart_init();
    wk_dtr = 1;
  }
}

void wk_lower_dtr() {
  if (wk_FOSSIL) {
    wk_int14(0x06, 0x00);
    wk_dtr = 0;
  } else if (wk_Digiboard) {
    wk_int14(0x0B);
    wk_dtr = int16_t(wk_int14(0x03) & kDriverDtr);
  } else {
    // DTR, RTS and OUT2 off: the UART's interrupt line stays quiet too.
    uint16_t mcr = wk_uart_reg(pc::UART_MCR);
    pc::outp(mcr, uint8_t(pc::inp(mcr) & ~(pc::MCR_DTR | pc::MCR_RTS | pc::MCR_OUT2)));
    wk_dtr = 0;
  }
}

uint16_t wk_check_cd() {
  uint16_t v;
  if (wk_FOSSIL) {
    v = wk_int14(0x03);
  } else if (wk_Digiboard) {
    v = wk_int14(0x0C);
  } else {
    v = pc::inp(wk_uart_reg(pc::UART_MSR));
  }
  return (v & pc::MSR_DCD) ? v : 0;
}

int16_t wk_com_modem_inputs(uint16_t com) {
  if (com < 1 || com > 4) return -1;
  uint16_t base = pc::peek(pc::BIOS_DATA_SEG, uint16_t(pc::BDA_COM_BASES + 2 * (com - 1)));
  if (base == 0) return -1;
  return int16_t(pc::inp(uint16_t(base + pc::UART_MSR)) & pc::MSR_INPUTS);
}

void wk_carrier_off() {
  uint16_t flags = pc::save_flags_cli();
  wk_timer_busy = 1;
  wk_carrier_check = 0;
  pc::restore_flags(flags);
}

void wk_carrier_on() {
  uint16_t flags = pc::save_flags_cli();
  wk_timer_busy = 0;
  wk_carrier_check = 1;
  pc::restore_flags(flags);
}

void wk_debug_on() { wk_carrier_off(); }
void wk_debug_off() { wk_carrier_on(); }

void wk_transmit_modem(const char* command) {
  uint16_t flags = pc::save_flags_cli();
  wk_tq_count = 0;
  wk_tq_in = 0;
  wk_tq_out = 0;
  pc::restore_flags(flags);
  wk_carrier_check = 0;  // for good: the modem may drop the carrier now
  wk_drain_steps = 5;
  for (const char* p = command; p != nullptr && *p; ++p) {
    wk_send_direct(uint8_t(*p));
    wk_drain_output();
  }
}

void wk_force_offhook() {
  if (!wk_port_open) return;
  wk_lower_dtr();
  wk_wait(2);
  wk_raise_dtr();
  wk_wait(1);
  wk_transmit_modem("ATH1\r");
}
