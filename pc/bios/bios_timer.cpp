// INT 08h, the timer tick: counts ticks since midnight in the data area,
// rolls over at midnight, calls the user tick (INT 1Ch), ends the interrupt.
#include "pc/bios/bios.h"
#include "pc/chips/pit.h"

namespace pc {

namespace {

uint32_t read_dword(uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void write_dword(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void timer_tick(Regs& r, SRegs& s) {
  (void)r;
  (void)s;
  Machine& m = machine();
  uint8_t* bda = bios_data(m);
  Pit8254* pit = m.bios ? m.bios->pit : nullptr;
  uint32_t ticks = read_dword(bda + BDA_TICKS) + 1 + (pit ? pit->take_missed_periods() : 0);
  if (ticks >= kTicksPerDay) {
    ticks %= kTicksPerDay;
    bda[BDA_MIDNIGHT] = 1;
  }
  write_dword(bda + BDA_TICKS, ticks);
  Regs user{};
  SRegs user_s{};
  m.interrupt(0x1C, user, user_s);
  bios_port_out(m, PIC1_CMD, OCW2_EOI);
}

}  // namespace

void bios_port_out(Machine& m, uint16_t port, uint8_t value) {
  if (PortDevice* d = m.port_device(port)) d->port_out(port, value);
}

void install_bios_timer(Machine& m) {
  // Start the count at the time of day, as DOS sets it at boot.
  int64_t seconds = m.clock().local_seconds(m.clock().now());
  int64_t since_midnight = ((seconds % 86400) + 86400) % 86400;
  uint32_t ticks = uint32_t(since_midnight * PIT_HZ / 65536);
  write_dword(bios_data(m) + BDA_TICKS, ticks);
  m.set_vector(IRQ0_VECTOR + IRQ_TIMER, timer_tick);
}

}  // namespace pc
