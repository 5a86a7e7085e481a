// Installation and removal of the serial driver and the kit's interrupt
// hooks: the UART's IRQ, the timer tick, the video and DOS filters and
// Ctrl-Break. Everything taken at installation is put back at removal.
#include "wicket/serial/link.h"
#include "wicket/terminal/terminal.h"

namespace {

constexpr uint8_t kTimerVector = pc::IRQ0_VECTOR + pc::IRQ_TIMER;
constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kBreakVector = 0x23;
// The cascade line's bit in the master's mask.
constexpr uint8_t kCascadeBit = 1 << pc::IRQ_CASCADE;

// Takes base, IRQ and the derived values from the standard COM table.
bool take_com_table(uint16_t port) {
  if (port < 1 || port > 4) return false;
  const wk_com_port& com = wk_com_table[port - 1];
  wk_uart_base = com.base;
  wk_irq = com.irq;
  wk_irq_vector = com.vector;
  wk_irq_mask = com.mask;
  wk_eoi_command = com.eoi;
  return true;
}

void unmask_irq() {
  if (wk_irq_on_slave()) {
    pc::outp(pc::PIC2_IMR, uint8_t(pc::inp(pc::PIC2_IMR) & ~wk_irq_mask));
    pc::outp(pc::PIC1_IMR, uint8_t(wk_saved_pic1 & ~kCascadeBit));  // cascade line IRQ 2 on
    pc::outp(pc::PIC2_CMD, pc::OCW2_EOI);
    pc::outp(pc::PIC1_CMD, pc::OCW2_EOI);
  } else {
    pc::outp(pc::PIC1_IMR, uint8_t(pc::inp(pc::PIC1_IMR) & ~wk_irq_mask));
    pc::outp(pc::PIC1_CMD, pc::OCW2_EOI);
  }
}

// Puts back only the IRQ's own mask bits; every other bit stays as it reads.
uint8_t put_back_bits(uint8_t now, uint8_t saved, uint8_t bits) {
  return uint8_t((now & ~bits) | (saved & bits));
}

void restore_masks() {
  if (wk_irq_on_slave()) {
    pc::outp(pc::PIC1_IMR, put_back_bits(pc::inp(pc::PIC1_IMR), wk_saved_pic1, kCascadeBit));
    pc::outp(pc::PIC2_IMR, put_back_bits(pc::inp(pc::PIC2_IMR), wk_saved_pic2, wk_irq_mask));
  } else {
    pc::outp(pc::PIC1_IMR, put_back_bits(pc::inp(pc::PIC1_IMR), wk_saved_pic1, wk_irq_mask));
  }
}

void install_uart(uint16_t port) {
  if (!wk_port_spec && !take_com_table(port)) {
    wk_port_open = 0;
    return;
  }
  wk_raise_dtr();
  if (wk_check_cd()) {
    wk_port_open = 1;
  } else {
    // Nobody on the line: the door ends at its first look at wk_DUMP_USER.
    wk_DUMP_USER = 1;
    wk_carrier_lost = 1;
    wk_port_open = 0;
    wk_lower_dtr();
  }
  if (!wk_port_open) return;

  wk_old_irq_vector = wk_get_vector(wk_irq_vector);
  wk_set_vector(wk_irq_vector, wk_uart_isr);
  wk_saved_lcr = pc::inp(wk_uart_reg(pc::UART_LCR));
  wk_saved_mcr = pc::inp(wk_uart_reg(pc::UART_MCR));
  wk_saved_pic1 = pc::inp(pc::PIC1_IMR);
  if (wk_irq_on_slave()) wk_saved_pic2 = pc::inp(pc::PIC2_IMR);

  wk_uart_init();
  unmask_irq();
}

// Lets the output drain, then puts the UART and the controllers back.
// Leaves interrupts disabled.
void remove_uart() {
  wk_drain_steps = wk_tq_count != 0 ? wk_tq_count : 1;
  wk_carrier_check = 1;
  wk_carrier_on();
  wk_drain_output();

  pc::cli();
  pc::outp(wk_uart_reg(pc::UART_IER), 0);
  pc::inp(wk_uart_reg(pc::UART_RBR));
  pc::outp(wk_uart_reg(pc::UART_LCR), wk_saved_lcr);
  // After a lost carrier: RTS, OUT1 and loop-back off, DTR and OUT2 as saved.
  uint8_t mcr =
      wk_carrier_lost == 1 ? uint8_t(wk_saved_mcr & (pc::MCR_DTR | pc::MCR_OUT2)) : wk_saved_mcr;
  pc::outp(wk_uart_reg(pc::UART_MCR), mcr);
  if (wk_tx_burst != 1) {
    pc::outp(wk_uart_reg(pc::UART_FCR), pc::FCR_ENABLE);  // FIFO off
    pc::outp(wk_uart_reg(pc::UART_FCR), 0);
  }
  restore_masks();
  wk_set_vector(wk_irq_vector, wk_old_irq_vector);
}

}  // namespace

pc::Handler wk_get_vector(uint8_t n) { return pc::get_vector(n); }
void wk_set_vector(uint8_t n, pc::Handler h) { pc::set_vector(n, h); }

void wk_break_isr(pc::Regs& r, pc::SRegs& s) {
  (void)r;
  (void)s;
  wk_DUMP_USER = 1;
}

void wk_driver_install(uint16_t port) {
  // Asked before the carrier test of installation, which may end the door.
  // A driver's ports count from 0, COM ports from 1.
  uint16_t com = wk_int14_mode() ? uint16_t(port + 1) : port;
  wk_hangup_final = !wk_local && !wk_line_has_modem(com) ? 1 : 0;
  if (!wk_local && !wk_int14_mode()) install_uart(port);

  wk_rx_hold = 0;
  wk_xoff_hold = 0;
  wk_tx_overflow = 0;
  wk_abort_flag = 0;
  wk_carrier_check = 1;

  wk_old_int08 = wk_get_vector(kTimerVector);
  wk_set_vector(kTimerVector, wk_timer_isr);
  wk_filters_hooked = wk_NO_STATUS == 0 ? 1 : 0;
  if (wk_filters_hooked) {
    wk_old_int10 = wk_get_vector(kVideoVector);
    wk_set_vector(kVideoVector, wk_video_hook);
    wk_old_int21 = wk_get_vector(kDosVector);
    wk_set_vector(kDosVector, wk_dos_hook);
  }
  wk_old_int23 = wk_get_vector(kBreakVector);
  wk_set_vector(kBreakVector, wk_break_isr);
  wk_vectors_hooked = 1;
}

void wk_driver_remove() {
  if (!wk_local && wk_port_open) {
    if (wk_FOSSIL) {
      wk_int14(0x08);  // returns once the driver's output is sent
      wk_int14_word(uint16_t(wk_fossil_init + 0x0100));
    } else if (wk_Digiboard) {
      while (int16_t(wk_int14(0x12)) < int16_t(wk_digi_outbuf) && wk_DUMP_USER != 1) {
      }
    } else {
      remove_uart();
    }
  }
  wk_port_open = 0;

  if (wk_vectors_hooked == 1) {
    pc::cli();
    wk_set_vector(kTimerVector, wk_old_int08);
    pc::sti();
    // Exactly what installation hooked, whatever wk_NO_STATUS says now.
    if (wk_filters_hooked) {
      wk_set_vector(kVideoVector, wk_old_int10);
      wk_set_vector(kDosVector, wk_old_int21);
      wk_filters_hooked = 0;
    }
    wk_set_vector(kBreakVector, wk_old_int23);
    wk_vectors_hooked = 0;
  }
  pc::sti();
  wk_speaker_off();
}
