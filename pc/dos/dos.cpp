// DOS boots: the drive table from the PC_DRIVE_x settings, COMSPEC in the
// environment, the console driver in its power-on state, and INT 21h.
#include "pc/dos/dos.h"

#include "pc/drivers/ansi_console.h"

namespace pc {

namespace dos {

State& state() {
  if (machine_running() && machine().dos) return *machine().dos;
  static State without_a_machine;
  return without_a_machine;
}

}  // namespace dos

void install_dos(Machine& m) {
  m.dos = m.keep(std::make_unique<dos::State>());
  dos::configure_drives(m);
  dos::provide_comspec();
  dos::install_int21(m);
}

}  // namespace pc
