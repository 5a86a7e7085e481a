// Small helpers the serial link's files share: the INT 14h call to the
// resident driver and the UART register addresses.
#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "wicket/record.h"
#include "wicket/serial/serial.h"

// INT 14h for the driver's port wk_port: AH function, AL sub-function.
inline uint16_t wk_int14(uint8_t function, uint8_t low = 0) {
  pc::Regs r{};
  r.h.ah = function;
  r.h.al = low;
  r.x.dx = uint16_t(wk_port);
  return pc::int86(0x14, &r, &r);
}

// INT 14h with a whole function word in AX (the FOSSIL initialise calls).
inline uint16_t wk_int14_word(uint16_t ax) {
  pc::Regs r{};
  r.x.ax = ax;
  r.x.dx = uint16_t(wk_port);
  return pc::int86(0x14, &r, &r);
}

inline uint16_t wk_uart_reg(uint16_t offset) { return uint16_t(wk_uart_base + offset); }

// No UART address: the door is local or its COM port is closed. The
// registers would fall on the DMA controller at ports 0-7, so the timer
// tick, the idle warning and the line-state poll leave those ports alone
// and see what an empty bus reads.
inline bool wk_no_uart() { return wk_uart_base == 0; }

// The mode dispatch every serial operation follows: FOSSIL, then
// DigiBoard, otherwise the kit's own UART driver.
inline bool wk_int14_mode() { return wk_FOSSIL != 0 || wk_Digiboard != 0; }

// The specific end of interrupt for the cascade line, which an IRQ 8-15
// needs on the master before its own on the slave.
constexpr uint8_t WK_EOI_CASCADE = pc::OCW2_SPECIFIC_EOI + pc::IRQ_CASCADE;  // 62h

// True when the UART's IRQ sits on the slave controller (IRQ 8-15).
inline bool wk_irq_on_slave() { return wk_irq_vector >= pc::IRQ0_VECTOR + 8; }
