// The frame of the PC's own services on the INT 2Fh multiplex interrupt
// (the line service, the console service; pc.h), as a resident driver
// answers there: its id in AH, the installation check in AL 00h, and every
// other id passed on to the handler the service chained to.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace pc {

// True when the call is one of the service's own functions, for its
// handler to do. Otherwise the call is done: one for another id has gone
// on to `next` (when there is one), and the installation check has been
// answered with AL FFh and `signature` in BX.
bool multiplex_own_call(Regs& r, SRegs& s, uint8_t id, uint16_t signature, Handler next);

}  // namespace pc
