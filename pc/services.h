// The parts of the PC that boot puts in place, in this order: the BIOS
// (interrupt controllers, timer, video, keyboard), DOS with its console
// driver, then the COM ports with their lines and resident INT 14h drivers.
#pragma once

#include "pc/machine.h"

namespace pc {

// DOS: INT 21h, the ANSI console driver, the file system and the runtime.
void install_dos(Machine& m);
// COM ports: UARTs on the port bus wired to their lines (PC_COM1 ...), and
// the FOSSIL or DigiBoard driver on INT 14h when configured. A line that
// cannot be opened ends boot with a message naming the setting.
void install_com_ports(Machine& m);

}  // namespace pc
