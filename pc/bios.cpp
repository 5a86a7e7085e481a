// Puts the BIOS and the chips on the main board in place.
#include "pc/bios.h"

#include "pc/console.h"
#include "pc/pic.h"
#include "pc/pit.h"

namespace pc {

extern Pit8254* g_pit;  // the timer the tick count follows (bios_timer.cpp)

namespace {

// An interrupt nobody claimed: end it so lower priorities are not blocked.
void unclaimed_master_irq(Regs& r, SRegs& s) {
  (void)r;
  (void)s;
  bios_port_out(machine(), 0x20, 0x20);
}

void unclaimed_slave_irq(Regs& r, SRegs& s) {
  (void)r;
  (void)s;
  bios_port_out(machine(), 0xA0, 0x20);
  bios_port_out(machine(), 0x20, 0x20);
}

}  // namespace

void uninstall_bios() {
  uninstall_bios_keyboard();
  g_pit = nullptr;
}

void install_bios(Machine& m) {
  PicPair* pic = m.keep(std::make_unique<PicPair>());
  pic->install(m);
  Pit8254* pit = m.keep(std::make_unique<Pit8254>(m, console_bell));
  pit->install();
  g_pit = pit;
  for (uint8_t v = 0x08; v <= 0x0F; ++v) m.set_vector(v, unclaimed_master_irq);
  for (uint8_t v = 0x70; v <= 0x77; ++v) m.set_vector(v, unclaimed_slave_irq);
  install_bios_timer(m);
  install_bios_video(m);
  install_bios_keyboard(m);
}

}  // namespace pc
