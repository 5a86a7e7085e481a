#include "pc/services.h"

namespace pc {

void install_dos(Machine& m) { (void)m; }

}  // namespace pc
