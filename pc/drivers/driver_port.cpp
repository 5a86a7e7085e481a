// The INT 14h frame the resident drivers share: the port a call names.
#include "pc/drivers/driver_port.h"

#include "pc/com_ports.h"

namespace pc {

DriverPort* int14_port(Machine& m, const Regs& r) {
  DriverPort* p = m.com->driver_ports->port(r.x.dx);
  if (p) p->pump(m.clock().now());
  return p;
}

}  // namespace pc
