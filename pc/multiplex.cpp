// The INT 2Fh frame of the PC's own services.
#include "pc/multiplex.h"

namespace pc {

// Function 00h of every multiplex service, as DOS's own resident programs
// answer it.
constexpr uint8_t kInstallationCheck = 0x00;
static_assert(LINE_SERVICE_CHECK == kInstallationCheck &&
              CONSOLE_SERVICE_CHECK == kInstallationCheck);

bool multiplex_own_call(Regs& r, SRegs& s, uint8_t id, uint16_t signature, Handler next) {
  if (r.h.ah != id) {
    if (next) next(r, s);
    return false;
  }
  if (r.h.al != kInstallationCheck) return true;
  r.h.al = 0xFF;  // installed
  r.x.bx = signature;
  return false;
}

}  // namespace pc
