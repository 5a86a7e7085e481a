// The DigiBoard multiport driver's INT 14h interface over the COM ports'
// lines. DX is the board's port, 0 for COM1. Function 06h hands out a far
// pointer to the driver's name in conventional memory.
#pragma once

#include "pc/drivers/driver_port.h"

namespace pc {

// Installs the driver over the ports' lines (Machine::com).
void install_digiboard(Machine& m);

constexpr uint16_t kDigiNameSeg = 0x0070;
constexpr uint16_t kDigiNameOff = 0x0040;
constexpr const char* kDigiName = "DIGIBOARD XIDOS 5.0";

}  // namespace pc
