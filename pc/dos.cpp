// DOS boots: the drive table from the PC_DRIVE_x settings, COMSPEC in the
// environment, the console driver in its power-on state, and INT 21h.
#include "pc/ansi_console.h"
#include "pc/dos.h"
#include "pc/services.h"

namespace pc {

void install_dos(Machine& m) {
  dos::configure_drives(m);
  dos::provide_comspec();
  ansi_console().reset();
  dos::install_int21(m);
}

}  // namespace pc
