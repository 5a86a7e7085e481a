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
// (telnet: a telnet socket, DOOR32.SYS comm type 2; else a serial
// terminal, comm type 1), through the PC's line service. 0 when wired,
// also when the port has a line already (PC_COMn wins); otherwise
// WK_OPEN_LINE_UNUSABLE with the reason in wk_wire_error: one of the PC's
// LINE_ERR_ codes (pc/pc.h), or WK_WIRE_NO_SERVICE.
int16_t wk_wire_com_handle(uint16_t com, int32_t handle, uint16_t telnet);
constexpr uint16_t WK_WIRE_NO_SERVICE = 0xFF;  // the PC offers no line service
// 1 when COM port `com` has a line (PC_COMn, or a handle wired to it), 2
// when that line belongs to a resident INT 14h driver, not to the UART, 0
// when nothing is on it, -1 for a port the PC does not have.
int16_t wk_com_has_line(uint16_t com);
// A line of COM port `com` that waits for its caller (a PC started to wait
// when asked) waits for him now. 0 when the port has its line or never
// waited; otherwise the PC's LINE_ERR_ code (it has said why).
int16_t wk_take_caller(uint16_t com);

// 1 when COM port `com` has a modem: always on a PC without the line
// service; 0 when the PC says the port is on a connection whose hang-up is
// final (a socket, pipe or terminal the host runs the door on).
int16_t wk_line_has_modem(uint16_t com);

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

void wk_timer_isr(pc::Regs& r, pc::SRegs& s);
void wk_delay(uint16_t ms);
// wk_wait (seconds) is the door session's, built on wk_delay.
uint32_t wk_fine_time();
void wk_set_kybd_time(uint16_t warn, uint16_t limit);
void wk_kybd_reset();
void wk_beep();
void wk_speaker_off();

// ---------------------------------------------------------- output pacing
void wk_sio_putbyte(uint8_t c);
void wk_sio_puts(const char* s);
uint16_t wk_drain_output();  // 1 when it gave up on a stalled transmitter
void wk_send_direct(uint8_t c);
void wk_wait_thre();

// ------------------------------------------- installation and removal
// The INT 10h and INT 21h handlers are saved in wk_old_int10 and
// wk_old_int21 (wicket/terminal/terminal.h), which the filters chain to.
pc::Handler wk_get_vector(uint8_t n);
void wk_set_vector(uint8_t n, pc::Handler h);
void wk_driver_install(uint16_t port);
void wk_driver_remove();
void wk_break_isr(pc::Regs& r, pc::SRegs& s);

// -------------------------------------------------- the serial link's state
// Everything the serial link keeps, with its program-start value; each
// member is reachable by its wk_ name below.
struct wk_serial_state {
  // --------------------------------------------------- port configuration
  int16_t FOSSIL = 0;             // 1: FOSSIL mode
  int16_t Digiboard = 0;          // 1: DigiBoard mode
  uint16_t uart_base = 0;         // direct-UART base port
  uint16_t irq = 0;               // direct-UART IRQ, 0-15
  uint8_t irq_vector = 0;         // IRQ + 8, or IRQ + 68h for IRQ 8-15
  uint8_t irq_mask = 0;           // the IRQ's bit in its controller's mask
  uint8_t eoi_command = 0;        // specific EOI: 60h + (IRQ mod 8)
  int16_t port_spec = 0;          // 1: a PORT option gave base and IRQ
  uint8_t port_open = 0;          // 1: the port is usable
  uint16_t fossil_init = 0x1C00;  // 1C00h, or 0400h when 1Ch got no answer
  uint16_t digi_outbuf = 0;       // DigiBoard function 12h figure at opening
  int16_t remote_prefix = 0;      // a caller's NUL waits for its scan code
  uint16_t wire_error = 0;        // why wk_wire_com_handle failed

  // ------------------------------------------------------------ UART driver
  uint8_t rqueue[WK_RQUEUE_SIZE] = {};
  volatile uint16_t rq_in = 0;
  volatile uint16_t rq_out = 0;
  volatile uint16_t rq_count = 0;
  uint8_t tqueue[WK_TQUEUE_SIZE] = {};
  volatile uint16_t tq_in = 0;
  volatile uint16_t tq_out = 0;
  volatile uint16_t tq_count = 0;
  volatile uint8_t ier_shadow = 0;     // IER value last chosen, 0Bh or 0Dh
  uint16_t tx_burst = 0;               // bytes per THR-empty interrupt: 1 or 15
  volatile uint8_t rx_hold = 0;        // RTS dropped: RQUEUE at its high mark
  volatile uint8_t xoff_hold = 0;      // the caller sent XOFF
  volatile uint8_t tx_restart = 0;     // switch the transmitter back on
  volatile uint16_t tx_active = 0;     // THR-empty interrupt is carrying TQUEUE out
  volatile uint16_t tx_overflow = 0;   // bytes TQUEUE refused since last cleared
  volatile uint16_t abort_flag = 0;    // the caller's Ctrl-K arrived
  uint16_t ctrlk_check = 0;            // Ctrl-K abort checking on
  volatile int16_t carrier_check = 1;  // a missing carrier counts
  volatile int16_t cts_low = 0;        // CTS off / output stalled
  int16_t dsr = 0, dcd = 0, dtr = 0;   // line flags as of the last poll

  // ------------------------------------------------ modem control, carrier
  volatile int16_t carrier_lost = 0;
  // The line has no modem: the host's hang-up is final, so one carrier
  // test without DCD is the loss and no modem is taken off hook.
  int16_t hangup_final = 0;
  volatile int16_t timer_busy = 0;  // 1: the timer handler does none of its work

  // ------------------------------------------------------ timer and delays
  volatile uint16_t ticks = 0;
  volatile uint16_t cd_countdown = 10;  // low byte counts
  volatile uint16_t cd_misses = 0;
  volatile uint8_t kybd_warn = 2;
  volatile uint8_t kybd_limit = 5;
  volatile uint8_t idle_minutes = 0;
  volatile uint8_t idle_seconds = 0;
  volatile uint8_t kit_seconds = 0;
  volatile uint16_t beep_ticks = 4;
  volatile int16_t beep_active = 0;
  volatile int16_t kybd_timeout = 0;
  volatile int16_t status_due = 0;  // a status-line redraw is due

  // ---------------------------------------------------------- output pacing
  uint16_t drain_steps = 0;  // 55 ms steps in one drain wait period
  uint16_t stall_count = 0;

  // ------------------------------------------- installation and removal
  uint8_t saved_lcr = 0;
  uint8_t saved_mcr = 0;
  uint8_t saved_pic1 = 0;
  uint8_t saved_pic2 = 0;
  pc::Handler old_irq_vector = nullptr;
  pc::Handler old_int08 = nullptr;
  pc::Handler old_int23 = nullptr;
  uint8_t vectors_hooked = 0;
  uint8_t filters_hooked = 0;  // INT 10h and 21h too (wk_NO_STATUS was 0)
};

extern wk_serial_state wk_serial;

inline constexpr auto& wk_FOSSIL = wk_serial.FOSSIL;
inline constexpr auto& wk_Digiboard = wk_serial.Digiboard;
inline constexpr auto& wk_uart_base = wk_serial.uart_base;
inline constexpr auto& wk_irq = wk_serial.irq;
inline constexpr auto& wk_irq_vector = wk_serial.irq_vector;
inline constexpr auto& wk_irq_mask = wk_serial.irq_mask;
inline constexpr auto& wk_eoi_command = wk_serial.eoi_command;
inline constexpr auto& wk_port_spec = wk_serial.port_spec;
inline constexpr auto& wk_port_open = wk_serial.port_open;
inline constexpr auto& wk_fossil_init = wk_serial.fossil_init;
inline constexpr auto& wk_digi_outbuf = wk_serial.digi_outbuf;
inline constexpr auto& wk_remote_prefix = wk_serial.remote_prefix;
inline constexpr auto& wk_wire_error = wk_serial.wire_error;
inline constexpr auto& RQUEUE = wk_serial.rqueue;
inline constexpr auto& wk_rq_in = wk_serial.rq_in;
inline constexpr auto& wk_rq_out = wk_serial.rq_out;
inline constexpr auto& wk_rq_count = wk_serial.rq_count;
inline constexpr auto& TQUEUE = wk_serial.tqueue;
inline constexpr auto& wk_tq_in = wk_serial.tq_in;
inline constexpr auto& wk_tq_out = wk_serial.tq_out;
inline constexpr auto& wk_tq_count = wk_serial.tq_count;
inline constexpr auto& wk_ier_shadow = wk_serial.ier_shadow;
inline constexpr auto& wk_tx_burst = wk_serial.tx_burst;
inline constexpr auto& wk_rx_hold = wk_serial.rx_hold;
inline constexpr auto& wk_xoff_hold = wk_serial.xoff_hold;
inline constexpr auto& wk_tx_restart = wk_serial.tx_restart;
inline constexpr auto& wk_tx_active = wk_serial.tx_active;
inline constexpr auto& wk_tx_overflow = wk_serial.tx_overflow;
inline constexpr auto& wk_abort_flag = wk_serial.abort_flag;
inline constexpr auto& wk_ctrlk_check = wk_serial.ctrlk_check;
inline constexpr auto& wk_carrier_check = wk_serial.carrier_check;
inline constexpr auto& wk_cts_low = wk_serial.cts_low;
inline constexpr auto& wk_dsr = wk_serial.dsr;
inline constexpr auto& wk_dcd = wk_serial.dcd;
inline constexpr auto& wk_dtr = wk_serial.dtr;
inline constexpr auto& wk_carrier_lost = wk_serial.carrier_lost;
inline constexpr auto& wk_hangup_final = wk_serial.hangup_final;
inline constexpr auto& wk_timer_busy = wk_serial.timer_busy;
inline constexpr auto& wk_ticks = wk_serial.ticks;
inline constexpr auto& wk_cd_countdown = wk_serial.cd_countdown;
inline constexpr auto& wk_cd_misses = wk_serial.cd_misses;
inline constexpr auto& wk_kybd_warn = wk_serial.kybd_warn;
inline constexpr auto& wk_kybd_limit = wk_serial.kybd_limit;
inline constexpr auto& wk_idle_minutes = wk_serial.idle_minutes;
inline constexpr auto& wk_idle_seconds = wk_serial.idle_seconds;
inline constexpr auto& wk_kit_seconds = wk_serial.kit_seconds;
inline constexpr auto& wk_beep_ticks = wk_serial.beep_ticks;
inline constexpr auto& wk_beep_active = wk_serial.beep_active;
inline constexpr auto& wk_kybd_timeout = wk_serial.kybd_timeout;
inline constexpr auto& wk_status_due = wk_serial.status_due;
inline constexpr auto& wk_drain_steps = wk_serial.drain_steps;
inline constexpr auto& wk_stall_count = wk_serial.stall_count;
inline constexpr auto& wk_saved_lcr = wk_serial.saved_lcr;
inline constexpr auto& wk_saved_mcr = wk_serial.saved_mcr;
inline constexpr auto& wk_saved_pic1 = wk_serial.saved_pic1;
inline constexpr auto& wk_saved_pic2 = wk_serial.saved_pic2;
inline constexpr auto& wk_old_irq_vector = wk_serial.old_irq_vector;
inline constexpr auto& wk_old_int08 = wk_serial.old_int08;
inline constexpr auto& wk_old_int23 = wk_serial.old_int23;
inline constexpr auto& wk_vectors_hooked = wk_serial.vectors_hooked;
inline constexpr auto& wk_filters_hooked = wk_serial.filters_hooked;
