// The serial link's process-wide state, and the standard COM ports.
#include "wicket/serial/link.h"

namespace {
// A standard port with what its IRQ (0-7, on the master) derives.
constexpr wk_com_port com_port(int n) {
  const pc::ComResources& com = pc::STANDARD_COM[n];
  return {com.base, com.irq, uint8_t(pc::IRQ0_VECTOR + com.irq), uint8_t(1 << com.irq),
          uint8_t(pc::OCW2_SPECIFIC_EOI + com.irq)};
}
}  // namespace

const wk_com_port wk_com_table[4] = {com_port(0), com_port(1), com_port(2), com_port(3)};

constinit wk_serial_state wk_serial;
