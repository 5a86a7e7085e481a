// Puts the BIOS and the chips on the main board in place.
#include "pc/bios/bios.h"

#include "pc/chips/pic.h"
#include "pc/chips/pit.h"
#include "pc/host_console.h"

namespace pc {

namespace {

// An interrupt nobody claimed: end it so lower priorities are not blocked.
void unclaimed_master_irq(Regs& r, SRegs& s) {
  (void)r;
  (void)s;
  bios_port_out(machine(), PIC1_CMD, OCW2_EOI);
}

void unclaimed_slave_irq(Regs& r, SRegs& s) {
  (void)r;
  (void)s;
  bios_port_out(machine(), PIC2_CMD, OCW2_EOI);
  bios_port_out(machine(), PIC1_CMD, OCW2_EOI);
}

}  // namespace

void install_bios(Machine& m) {
  m.bios = m.keep(std::make_unique<BiosState>());
  PicPair* pic = m.keep(std::make_unique<PicPair>());
  pic->install(m);
  m.bios->pit = m.keep(std::make_unique<Pit8254>(m, host_bell));
  m.bios->pit->install();
  for (int line = 0; line < 8; ++line) {
    m.set_vector(uint8_t(IRQ0_VECTOR + line), unclaimed_master_irq);
    m.set_vector(uint8_t(IRQ8_VECTOR + line), unclaimed_slave_irq);
  }
  install_bios_timer(m);
  install_bios_video(m);
  install_bios_keyboard(m);
}

}  // namespace pc
