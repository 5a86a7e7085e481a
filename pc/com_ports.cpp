#include "pc/services.h"

namespace pc {

void install_com_ports(Machine& m) { (void)m; }

}  // namespace pc
