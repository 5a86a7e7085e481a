// The caller's connection as a host hands it over (DOOR32.SYS names its
// handle): a COM port is put on it through the PC's line service on the
// multiplex interrupt, the way a DOS program asks a resident driver. The
// same service says whether a port's line has a modem at all.
#include "pc/pc.h"
#include "wicket/serial/serial.h"
#include "wicket/session/session.h"

namespace {
bool line_service_present() {
  pc::Regs r{};
  r.h.ah = pc::LINE_SERVICE_ID;
  r.h.al = pc::LINE_SERVICE_CHECK;
  pc::int86(0x2F, &r, &r);
  return r.h.al == 0xFF && r.x.bx == pc::LINE_SERVICE_SIGNATURE;
}
}  // namespace

int16_t wk_line_has_modem(uint16_t com) {
  if (com < 1 || com > 4 || !line_service_present()) return 1;
  pc::Regs r{};
  r.h.ah = pc::LINE_SERVICE_ID;
  r.h.al = pc::LINE_SERVICE_STATUS;
  r.x.dx = static_cast<uint16_t>(com - 1);
  pc::int86(0x2F, &r, &r);
  // Nothing on the line: the Parts' modem watch finds no carrier anyway.
  if (r.x.cflag) return 1;
  return (r.x.ax & pc::LINE_HAS_MODEM) ? 1 : 0;
}

int16_t wk_com_has_line(uint16_t com) {
  if (com < 1 || com > 4 || !line_service_present()) return -1;
  pc::Regs r{};
  r.h.ah = pc::LINE_SERVICE_ID;
  r.h.al = pc::LINE_SERVICE_STATE;
  r.x.dx = static_cast<uint16_t>(com - 1);
  pc::int86(0x2F, &r, &r);
  return r.x.cflag ? -1 : static_cast<int16_t>(r.x.ax);
}

int16_t wk_take_caller(uint16_t com) {
  if (com < 1 || com > 4 || !line_service_present()) return 0;  // nothing waits there
  pc::Regs r{};
  r.h.ah = pc::LINE_SERVICE_ID;
  r.h.al = pc::LINE_SERVICE_TAKE_CALLER;
  r.x.dx = static_cast<uint16_t>(com - 1);
  pc::int86(0x2F, &r, &r);
  return r.x.cflag ? static_cast<int16_t>(r.x.ax) : 0;
}

int16_t wk_wire_com_handle(uint16_t com, int32_t handle, uint16_t telnet) {
  wk_wire_error = 0;
  if (!line_service_present()) {
    wk_wire_error = WK_WIRE_NO_SERVICE;
    return WK_OPEN_LINE_UNUSABLE;
  }
  pc::Regs r{};
  r.h.ah = pc::LINE_SERVICE_ID;
  r.h.al = pc::LINE_SERVICE_WIRE;
  // A handle a 16-bit register cannot hold is none the host handed over;
  // the service still says whether the port has a line already.
  r.x.bx = handle >= 0 && handle <= 0xFFFE ? static_cast<uint16_t>(handle) : 0xFFFF;
  // Comm type 2 is a telnet socket, comm type 1 a serial line: a terminal.
  r.h.cl = telnet ? pc::LINE_WIRE_TELNET | pc::LINE_WIRE_SOCKET : pc::LINE_WIRE_SERIAL;
  r.x.dx = static_cast<uint16_t>(com - 1);
  pc::int86(0x2F, &r, &r);
  if (!r.x.cflag || r.x.ax == pc::LINE_ERR_HAS_LINE) return WK_OPEN_OK;
  wk_wire_error = r.x.ax;
  return WK_OPEN_LINE_UNUSABLE;
}
