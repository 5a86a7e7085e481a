// The serial link: how the caller is reached (local, FOSSIL, DigiBoard or
// the kit's own UART driver), the receive and transmit queues with their
// flow control, modem control and the carrier watch, the timer tick with
// the keyboard idle limit, output pacing, and the installation and removal
// of the kit's interrupt handlers.
//
// Variables that an interrupt handler changes while the main line reads
// them are volatile; the main line changes a queue index or count only with
// interrupts disabled.
#pragma once

#include <cstdint>

#include "pc/hardware.h"
#include "pc/pc.h"

// --------------------------------------------------- port configuration
// The standard COM ports, used in direct-UART mode when no PORT option
// gave the resources.
struct wk_com_port {
  uint16_t base;
  uint16_t irq;
  uint8_t vector;
  uint8_t mask;
  uint8_t eoi;
};
extern const wk_com_port wk_com_table[4];  // COM1 .. COM4

extern int16_t wk_FOSSIL;         // 1: FOSSIL mode
extern int16_t wk_Digiboard;      // 1: DigiBoard mode
extern uint16_t wk_uart_base;     // direct-UART base port
extern uint16_t wk_irq;           // direct-UART IRQ, 0-15
extern uint8_t wk_irq_vector;     // IRQ + 8, or IRQ + 68h for IRQ 8-15
extern uint8_t wk_irq_mask;       // the IRQ's bit in its controller's mask
extern uint8_t wk_eoi_command;    // specific EOI: 60h + (IRQ mod 8)
extern int16_t wk_port_spec;      // 1: a PORT option gave base and IRQ
extern uint8_t wk_port_open;      // 1: the port is usable
extern uint16_t wk_fossil_init;   // 1C00h, or 0400h when 1Ch got no answer
extern uint16_t wk_digi_outbuf;   // DigiBoard function 12h figure at opening
extern int16_t wk_remote_prefix;  // a caller's NUL waits for its scan code

// Results of wk_port_spec_parse (also wk_open_door's codes).
constexpr uint16_t WK_PORT_OK = 0;
constexpr uint16_t WK_PORT_MALFORMED = 7;
constexpr uint16_t WK_PORT_NO_DRIVER = 8;

// Reads a PORT:base:irq, PORT:F:n or PORT:D:n option from the first text,
// or from the second when the first has none. Either may be null.
uint16_t wk_port_spec_parse(const char* first, const char* second);
uint16_t wk_sio_getbyte();  // caller's next byte, 13 for a remote scan code, 0 none
uint16_t wk_r_count();      // bytes waiting from the caller (FOSSIL: waiting byte + 1)
uint16_t wk_tqueue_len();   // bytes waiting to go to the caller
uint8_t* wk_flush_RQUEUE();
uint8_t* wk_flush_TQUEUE();

// Puts COM port `com` on the connection the host handed over as `handle`
// (telnet: it speaks telnet), through the PC's line service. 0 when wired,
// also when the port has a line already (PC_COMn wins); otherwise
// WK_OPEN_LINE_UNUSABLE with the reason in wk_wire_error: one of the PC's
// LINE_ERR_ codes (pc/pc.h), or WK_WIRE_NO_SERVICE.
int16_t wk_wire_com_handle(uint16_t com, int32_t handle, uint16_t telnet);
extern uint16_t wk_wire_error;
constexpr uint16_t WK_WIRE_NO_SERVICE = 0xFF;  // the PC offers no line service

// ------------------------------------------------------------ UART driver
// The registers and bits by their datasheet names are in pc/hardware.h;
// these are the values the driver writes.
constexpr uint8_t WK_IER_TX_ON = pc::IER_ERBFI | pc::IER_ETBEI | pc::IER_EDSSI;  // 0Bh
constexpr uint8_t WK_IER_TX_OFF = pc::IER_ERBFI | pc::IER_ELSI | pc::IER_EDSSI;  // 0Dh
constexpr uint8_t WK_MCR_RUN = pc::MCR_DTR | pc::MCR_RTS | pc::MCR_OUT2;         // 0Bh
constexpr uint8_t WK_MCR_HOLD = pc::MCR_DTR | pc::MCR_OUT2;                      // 09h: RTS off

// The queues are rings of a power of two; an index wraps with the mask.
constexpr uint16_t WK_RQUEUE_SIZE = 128;
constexpr uint16_t WK_RQUEUE_MASK = WK_RQUEUE_SIZE - 1;
constexpr uint16_t WK_RQUEUE_HIGH = 96;  // RTS drops here
constexpr uint16_t WK_RQUEUE_LOW = 64;   // and comes back here
constexpr uint16_t WK_TQUEUE_SIZE = 2048;
constexpr uint16_t WK_TQUEUE_MASK = WK_TQUEUE_SIZE - 1;
constexpr uint16_t WK_TQUEUE_MAX = WK_TQUEUE_SIZE - 1;  // bytes that may wait

extern uint8_t RQUEUE[WK_RQUEUE_SIZE];
extern volatile uint16_t wk_rq_in;
extern volatile uint16_t wk_rq_out;
extern volatile uint16_t wk_rq_count;
extern uint8_t TQUEUE[WK_TQUEUE_SIZE];
extern volatile uint16_t wk_tq_in;
extern volatile uint16_t wk_tq_out;
extern volatile uint16_t wk_tq_count;

extern volatile uint8_t wk_ier_shadow;     // IER value last chosen, 0Bh or 0Dh
extern uint16_t wk_tx_burst;               // bytes per THR-empty interrupt: 1 or 15
extern volatile uint8_t wk_rx_hold;        // RTS dropped: RQUEUE at its high mark
extern volatile uint8_t wk_xoff_hold;      // the caller sent XOFF
extern volatile uint8_t wk_tx_restart;     // switch the transmitter back on
extern volatile uint16_t wk_tx_active;     // THR-empty interrupt is carrying TQUEUE out
extern volatile uint16_t wk_tx_overflow;   // bytes TQUEUE refused since last cleared
extern volatile uint16_t wk_abort_flag;    // the caller's Ctrl-K arrived
extern uint16_t wk_ctrlk_check;            // Ctrl-K abort checking on
extern volatile int16_t wk_carrier_check;  // a missing carrier counts
extern volatile int16_t wk_cts_low;        // CTS off / output stalled
extern int16_t wk_dsr, wk_dcd, wk_dtr;     // line flags as of the last poll

void wk_uart_isr(pc::Regs& r, pc::SRegs& s);
void wk_uart_init();
void wk_fifo_detect();
void wk_tq_put(uint8_t c);
uint16_t wk_tq_free();
uint16_t wk_rq_get();  // next byte from the caller, 0 when none
void wk_tx_rearm();
void wk_tx_discard();
void wk_rts_on();
void wk_rts_off();
// 0 clear to send; 1 CTS off; 3 carrier missing (bit 0: send nothing now).
uint16_t wk_modem_status();
uint16_t wk_abort_pending();

// ------------------------------------------------ modem control, carrier
extern volatile int16_t wk_carrier_lost;
extern volatile int16_t wk_timer_busy;  // 1: the timer handler does none of its work

void wk_raise_dtr();
void wk_lower_dtr();
uint16_t wk_check_cd();  // nonzero with carrier
// The modem inputs (pc::MSR_CTS ... pc::MSR_DCD) on the line of COM port
// `com` (1-4), read from the modem status register of the UART the BIOS
// lists for it; -1 when it lists none. Works with or without an open door,
// so an application can ask what is wired to a port it does not use.
int16_t wk_com_modem_inputs(uint16_t com);
void wk_carrier_on();
void wk_carrier_off();
void wk_debug_on();   // = wk_carrier_off
void wk_debug_off();  // = wk_carrier_on
void wk_transmit_modem(const char* command);
void wk_force_offhook();

// ------------------------------------------------------ timer and delays
constexpr uint16_t WK_TICKS_PER_SECOND = 19;  // the kit's second
constexpr uint16_t WK_FINE_PER_MS = 1193;     // fine-time units per millisecond

extern volatile uint16_t wk_ticks;
extern volatile uint16_t wk_cd_countdown;  // low byte counts
extern volatile uint16_t wk_cd_misses;
extern volatile uint8_t wk_kybd_warn;
extern volatile uint8_t wk_kybd_limit;
extern volatile uint8_t wk_idle_minutes;
extern volatile uint8_t wk_idle_seconds;
extern volatile uint8_t wk_kit_seconds;
extern volatile uint16_t wk_beep_ticks;
extern volatile int16_t wk_beep_active;
extern volatile int16_t wk_kybd_timeout;
extern volatile int16_t wk_status_due;  // a status-line redraw is due

void wk_timer_isr(pc::Regs& r, pc::SRegs& s);
void wk_delay(uint16_t ms);
// wk_wait (seconds) is the door session's, built on wk_delay.
uint32_t wk_fine_time();
void wk_set_kybd_time(uint16_t warn, uint16_t limit);
void wk_kybd_reset();
void wk_beep();
void wk_speaker_off();

// ---------------------------------------------------------- output pacing
extern uint16_t wk_drain_steps;  // 55 ms steps in one drain wait period
extern uint16_t wk_stall_count;

void wk_sio_putbyte(uint8_t c);
void wk_sio_puts(const char* s);
uint16_t wk_drain_output();  // 1 when it gave up on a stalled transmitter
void wk_send_direct(uint8_t c);
void wk_wait_thre();

// ------------------------------------------- installation and removal
extern uint8_t wk_saved_lcr;
extern uint8_t wk_saved_mcr;
extern uint8_t wk_saved_pic1;
extern uint8_t wk_saved_pic2;
extern pc::Handler wk_old_irq_vector;
extern pc::Handler wk_old_int08;
extern pc::Handler wk_old_int23;
// The INT 10h and INT 21h handlers are saved in wk_old_int10 and
// wk_old_int21 (wicket/terminal/terminal.h), which the filters chain to.
extern uint8_t wk_vectors_hooked;
extern uint8_t wk_filters_hooked;  // INT 10h and 21h too (wk_NO_STATUS was 0)

pc::Handler wk_get_vector(uint8_t n);
void wk_set_vector(uint8_t n, pc::Handler h);
void wk_driver_install(uint16_t port);
void wk_driver_remove();
void wk_break_isr(pc::Regs& r, pc::SRegs& s);

// Puts every variable above back to its program-start value. For test
// harnesses that run several doors in one process.
void wk_serial_init();
