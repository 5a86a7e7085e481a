// The program's side of the CPU: software interrupts, the interrupt flag,
// port I/O and memory, each a safe point. For the idle rule these calls
// are neutral by themselves: the service or device behind them says
// whether the call found work or was an empty poll.
#include "pc/hardware.h"
#include "pc/machine.h"

namespace pc {

Handler get_vector(uint8_t n) {
  machine().safe_point(Activity::kNeutral);
  return machine().vector(n);
}

void set_vector(uint8_t n, Handler h) {
  machine().safe_point(Activity::kNeutral);
  machine().set_vector(n, h);
}

// int86 and int86x are inline (pc.h); this is their full safe point.
void detail::int_at_safe_point() { machine().full_safe_point(Activity::kNeutral); }

// restore_flags is inline (pc.h); this is its full safe point.
void detail::flags_at_safe_point() {
  Machine& m = machine();
  if (current_bus->countdown <= 0) m.full_safe_point(Activity::kNeutral);
  m.deliver_interrupts();
}

// inp and outp are inline (pc.h); these are their full safe points.
uint8_t detail::inp_at_safe_point(uint16_t port) {
  Machine& m = machine();
  m.full_safe_point(Activity::kNeutral);
  return m.port_in(port);
}

void detail::outp_at_safe_point(uint16_t port, uint8_t value) {
  Machine& m = machine();
  m.full_safe_point(Activity::kNeutral);
  m.port_out(port, value);
  m.deliver_interrupts();
}

void detail::deliver_waiting_interrupts() { machine().deliver_interrupts(); }

uint16_t inpw(uint16_t port) {
  uint8_t lo = inp(port);
  return uint16_t(lo | (inp(uint16_t(port + 1)) << 8));
}

void outpw(uint16_t port, uint16_t value) {
  outp(port, uint8_t(value));
  outp(uint16_t(port + 1), uint8_t(value >> 8));
}

static uint32_t linear(uint16_t seg, uint16_t off) {
  return ((uint32_t(seg) << 4) + off) & 0xFFFFF;
}

uint8_t* far_ptr(uint16_t seg, uint16_t off) { return machine().memory() + linear(seg, off); }

// A read of the BIOS tick count is a program watching the clock.
static Activity poll_of(uint16_t seg, uint16_t off) {
  uint32_t at = linear(seg, off), ticks = linear(BIOS_DATA_SEG, BDA_TICKS);
  return at >= ticks && at < ticks + 4 ? Activity::kClockPoll : Activity::kEmptyPoll;
}

uint8_t peekb(uint16_t seg, uint16_t off) {
  machine().safe_point(poll_of(seg, off));
  return *far_ptr(seg, off);
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
  machine().safe_point();
  *far_ptr(seg, off) = value;
}

uint16_t peek(uint16_t seg, uint16_t off) {
  machine().safe_point(poll_of(seg, off));
  uint8_t* mem = machine().memory();
  return uint16_t(mem[linear(seg, off)] | (mem[linear(seg, uint16_t(off + 1))] << 8));
}

void poke(uint16_t seg, uint16_t off, uint16_t value) {
  machine().safe_point();
  uint8_t* mem = machine().memory();
  mem[linear(seg, off)] = uint8_t(value);
  mem[linear(seg, uint16_t(off + 1))] = uint8_t(value >> 8);
}

}  // namespace pc
