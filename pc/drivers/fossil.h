// The resident FOSSIL driver on INT 14h (revision 5 functions 00h-1Bh)
// over the COM ports' lines. DX is the port, 0 for COM1.
#pragma once

#include "pc/drivers/driver_port.h"

namespace pc {

// Installs the driver over the ports' lines (Machine::com). The FOSSIL's
// identification text lives at kFossilIdSeg:kFossilIdOff.
void install_fossil(Machine& m);

constexpr uint16_t kFossilIdSeg = 0x0070;
constexpr uint16_t kFossilIdOff = 0x0000;

}  // namespace pc
