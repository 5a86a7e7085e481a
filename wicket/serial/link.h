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

// Interrupt controller ports.
constexpr uint16_t WK_PIC1_CMD = 0x20;
constexpr uint16_t WK_PIC1_MASK = 0x21;
constexpr uint16_t WK_PIC2_CMD = 0xA0;
constexpr uint16_t WK_PIC2_MASK = 0xA1;
constexpr uint8_t WK_PIC_EOI = 0x20;          // non-specific end of interrupt
constexpr uint8_t WK_PIC_EOI_CASCADE = 0x62;  // specific EOI for IRQ 2

// True when the UART's IRQ sits on the slave controller (IRQ 8-15).
inline bool wk_irq_on_slave() { return wk_irq_vector > 0x0F; }
