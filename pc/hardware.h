// The PC's hardware by its datasheet names: the 8250/16450/16550A UART's
// registers and bits, the 8259A interrupt controllers, the 8254 timer, the
// system control port 61h, the standard COM ports and the BIOS data area.
// Constants only: the virtual PC's chips and the programs that drive them
// include this alike, as a DOS program includes its hardware header.
#pragma once

#include <cstdint>

namespace pc {

// ------------------------------------------------------------------ UART
// Registers, as offsets from the base port. DLAB (LCR bit 7) turns offsets
// 0 and 1 into the divisor latch.
constexpr uint16_t UART_RBR = 0;  // receiver buffer (read)
constexpr uint16_t UART_THR = 0;  // transmitter holding register (write)
constexpr uint16_t UART_DLL = 0;  // divisor latch, low byte (DLAB 1)
constexpr uint16_t UART_IER = 1;  // interrupt enable
constexpr uint16_t UART_DLM = 1;  // divisor latch, high byte (DLAB 1)
constexpr uint16_t UART_IIR = 2;  // interrupt identification (read)
constexpr uint16_t UART_FCR = 2;  // FIFO control (write; 16550A)
constexpr uint16_t UART_LCR = 3;  // line control
constexpr uint16_t UART_MCR = 4;  // modem control
constexpr uint16_t UART_LSR = 5;  // line status
constexpr uint16_t UART_MSR = 6;  // modem status
constexpr uint16_t UART_SCR = 7;  // scratch (not on the first 8250)
constexpr uint16_t UART_PORTS = 8;

// IER
constexpr uint8_t IER_ERBFI = 0x01;  // received data available
constexpr uint8_t IER_ETBEI = 0x02;  // transmitter holding register empty
constexpr uint8_t IER_ELSI = 0x04;   // receiver line status
constexpr uint8_t IER_EDSSI = 0x08;  // modem status
constexpr uint8_t IER_ALL = 0x0F;    // the bits the chip has

// IIR: bit 0 clear while an interrupt is pending, its cause in bits 1-3,
// the FIFO state in bits 6-7.
constexpr uint8_t IIR_NO_INT = 0x01;
constexpr uint8_t IIR_ID = 0x0E;
constexpr uint8_t IIR_ID_8250 = 0x06;  // the 8250's two cause bits; bit 3 is the FIFO time-out's
constexpr uint8_t IIR_MSI = 0x00;      // modem status
constexpr uint8_t IIR_THRI = 0x02;     // transmitter holding register empty
constexpr uint8_t IIR_RDI = 0x04;      // received data available
constexpr uint8_t IIR_RLSI = 0x06;     // receiver line status
constexpr uint8_t IIR_TIMEOUT = 0x0C;  // character time-out (FIFO mode)
// Bit 7 is set while the FIFOs are on; bit 6 only where they work (the
// 16550A; the first 16550 sets bit 7 alone).
constexpr uint8_t IIR_FIFO_ENABLED = 0x80;
constexpr uint8_t IIR_FIFOS = 0xC0;

// FCR
constexpr uint8_t FCR_ENABLE = 0x01;
constexpr uint8_t FCR_CLEAR_RCVR = 0x02;
constexpr uint8_t FCR_CLEAR_XMIT = 0x04;
constexpr uint8_t FCR_TRIGGER = 0xC0;  // receiver trigger level: 1, 4, 8 or 14 bytes
constexpr int FCR_TRIGGER_SHIFT = 6;
constexpr uint8_t FCR_TRIGGER_14 = 0xC0;

// LCR
constexpr uint8_t LCR_WLS_8 = 0x03;  // 8 data bits (word length select)
constexpr uint8_t LCR_DLAB = 0x80;   // divisor latch access

// MCR
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT1 = 0x04;
constexpr uint8_t MCR_OUT2 = 0x08;  // on a PC: gates the interrupt onto the bus
constexpr uint8_t MCR_LOOP = 0x10;
constexpr uint8_t MCR_ALL = 0x1F;  // the bits the chip has

// LSR
constexpr uint8_t LSR_DR = 0x01;  // data ready
constexpr uint8_t LSR_OE = 0x02;  // overrun error
constexpr uint8_t LSR_PE = 0x04;  // parity error
constexpr uint8_t LSR_FE = 0x08;  // framing error
constexpr uint8_t LSR_BI = 0x10;  // break interrupt
constexpr uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;
constexpr uint8_t LSR_THRE = 0x20;  // transmitter holding register empty
constexpr uint8_t LSR_TEMT = 0x40;  // transmitter empty

// MSR: the changes since the last read in bits 0-3, the inputs in 4-7.
constexpr uint8_t MSR_DCTS = 0x01;
constexpr uint8_t MSR_DDSR = 0x02;
constexpr uint8_t MSR_TERI = 0x04;  // trailing edge of RI
constexpr uint8_t MSR_DDCD = 0x08;
constexpr uint8_t MSR_DELTAS = 0x0F;
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;
constexpr uint8_t MSR_INPUTS = 0xF0;

// INT 14h status word: the line status (LSR bits) in AH, bit 7 of AH for a
// time-out; the modem status (MSR bits) in AL.
constexpr uint16_t INT14_TIMEOUT = 0x8000;

// The standard COM ports, COM1-COM4, as a BIOS finds them.
struct ComResources {
  uint16_t base;
  uint8_t irq;
};
constexpr ComResources STANDARD_COM[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

// ------------------------------------------------------------------ 8259A
constexpr uint16_t PIC1_CMD = 0x20;  // master: ICW1, OCW2, OCW3; IRR or ISR when read
constexpr uint16_t PIC1_IMR = 0x21;  // master: ICW2-4, OCW1 (the mask)
constexpr uint16_t PIC2_CMD = 0xA0;  // slave
constexpr uint16_t PIC2_IMR = 0xA1;

// ICW1 (command port, bit 4 set)
constexpr uint8_t ICW1_IC4 = 0x01;   // ICW4 follows
constexpr uint8_t ICW1_INIT = 0x10;  // start of initialisation
// ICW2 (mask port, after ICW1)
constexpr uint8_t ICW2_VECTOR = 0xF8;  // the vector of line 0; the lines follow
// OCW2 (command port, bits 3-4 clear)
constexpr uint8_t OCW2_EOI = 0x20;  // end of interrupt: the highest in service
constexpr uint8_t OCW2_SL = 0x40;   // ... or the one in the level bits
constexpr uint8_t OCW2_SPECIFIC_EOI = OCW2_SL | OCW2_EOI;  // plus the level
constexpr uint8_t OCW2_LEVEL = 0x07;
// OCW3 (command port, bits 3-4 = 01)
constexpr uint8_t OCW3_SELECT_MASK = 0x18;
constexpr uint8_t OCW3 = 0x08;
constexpr uint8_t OCW3_RR = 0x02;   // bit 0 chooses the register the next read gives
constexpr uint8_t OCW3_RIS = 0x01;  // ISR rather than IRR
constexpr uint8_t OCW3_READ_IRR = OCW3 | OCW3_RR;
constexpr uint8_t OCW3_READ_ISR = OCW3 | OCW3_RR | OCW3_RIS;

// The AT's wiring and the vectors a BIOS programs.
constexpr int IRQ_TIMER = 0;
constexpr int IRQ_KEYBOARD = 1;
constexpr int IRQ_CASCADE = 2;  // the slave's output on the master
constexpr int IRQ_SLAVE_FIRST = 8;
constexpr uint8_t IRQ0_VECTOR = 0x08;  // IRQ 0-7: 08h-0Fh
constexpr uint8_t IRQ8_VECTOR = 0x70;  // IRQ 8-15: 70h-77h

// ------------------------------------------------------------------ 8254
constexpr uint32_t PIT_HZ = 1'193'182;
constexpr uint16_t PIT_CH0 = 0x40;  // channel 0: IRQ 0
constexpr uint16_t PIT_CH2 = 0x42;  // channel 2: the speaker
constexpr uint16_t PIT_CONTROL = 0x43;
// Control word: SC (channel) in bits 6-7, RW (access) in 4-5, M (mode) in
// 1-3, BCD in bit 0.
constexpr int PIT_SC_SHIFT = 6;
constexpr uint8_t PIT_SC_CH0 = 0x00;
constexpr uint8_t PIT_SC_CH2 = 0x80;
constexpr uint8_t PIT_SC_READ_BACK = 0xC0;
constexpr uint8_t PIT_RW_MASK = 0x30;
constexpr uint8_t PIT_RW_LATCH = 0x00;  // counter latch command
constexpr uint8_t PIT_RW_LSB = 0x10;
constexpr uint8_t PIT_RW_MSB = 0x20;
constexpr uint8_t PIT_RW_LSB_MSB = 0x30;
constexpr uint8_t PIT_MODE_SQUARE_WAVE = 0x06;  // mode 3

// System control port B (61h)
constexpr uint16_t PORT_61H = 0x61;
constexpr uint8_t PORT61_GATE2 = 0x01;    // channel 2 counts
constexpr uint8_t PORT61_SPEAKER = 0x02;  // channel 2's output drives the speaker
constexpr uint8_t PORT61_WRITABLE = 0x0F;
constexpr uint8_t PORT61_REFRESH = 0x10;  // toggles with each DRAM refresh
constexpr uint8_t PORT61_OUT2 = 0x20;     // channel 2's output

// ------------------------------------------------------- BIOS data area
// Offsets in segment 0040h (pc.h: BIOS_DATA_SEG).
constexpr uint16_t BDA_COM_BASES = 0x00;  // COM1-COM4 port addresses, 0 for none
constexpr uint16_t BDA_SHIFT_FLAGS = 0x17;
constexpr uint16_t BDA_KBD_HEAD = 0x1A;
constexpr uint16_t BDA_KBD_TAIL = 0x1C;
constexpr uint16_t BDA_KBD_BUFFER = 0x1E;  // 16 words, up to 003Dh
constexpr uint16_t BDA_VIDEO_MODE = 0x49;
constexpr uint16_t BDA_COLUMNS = 0x4A;
constexpr uint16_t BDA_PAGE_SIZE = 0x4C;
constexpr uint16_t BDA_PAGE_START = 0x4E;
constexpr uint16_t BDA_CURSOR_POS = 0x50;  // column, row for pages 0-7
constexpr uint16_t BDA_CURSOR_SHAPE = 0x60;
constexpr uint16_t BDA_ACTIVE_PAGE = 0x62;
constexpr uint16_t BDA_CRTC_PORT = 0x63;
constexpr uint16_t BDA_TICKS = 0x6C;     // dword, ticks since midnight
constexpr uint16_t BDA_MIDNIGHT = 0x70;  // set when the count rolls over
constexpr uint16_t BDA_KBD_START = 0x80;
constexpr uint16_t BDA_KBD_END = 0x82;
constexpr uint16_t BDA_ROWS = 0x84;  // rows minus one

}  // namespace pc
