// The parts of the PC that boot puts in place, in this order: the BIOS
// (interrupt controllers, timer, video, keyboard), DOS with its console
// driver, then the COM ports with their lines and resident INT 14h drivers.
#pragma once

#include <memory>

#include "pc/boot_error.h"
#include "pc/lines/line.h"
#include "pc/machine.h"

namespace pc {

// The BIOS, with the sysop's console: interrupt controllers, timer, video,
// keyboard (pc/bios/bios.h, pc/console/console.h).
void install_bios(Machine& m);

// DOS: INT 21h, the ANSI console driver, the file system and the runtime.
void install_dos(Machine& m);
// COM ports: UARTs on the port bus wired to their lines (PC_COM1 ...), and
// the FOSSIL or DigiBoard driver on INT 14h when configured. A line that
// cannot be opened ends boot with a message naming the setting.
void install_com_ports(Machine& m);

// The line service on INT 2Fh (pc.h); whether a telnet connection wired
// to COM n is handled by the PC (PC_COMn_TELNET) is in the machine's COM
// ports.
void install_line_service(Machine& m);
// Puts `line` on COM port n (1-4) when the port has nothing on its line
// (the UART's, or a resident driver's port); false and `line` untouched
// otherwise.
bool attach_com_line(int n, std::unique_ptr<Line>& line);

// What a SIGHUP means while the machine runs. By default it ends the
// program like SIGTERM; a line on the program's stdio (the caller hangs
// up) sets a handler that drops the line's carrier instead. Called at a
// safe point, not in the signal handler. Null puts the default back.
void set_hangup_handler(void (*handler)());

}  // namespace pc
