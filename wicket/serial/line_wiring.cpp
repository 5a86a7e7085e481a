// The caller's connection as a host hands it over (DOOR32.SYS names its
// handle): a COM port is put on it through the PC's line service on the
// multiplex interrupt, the way a DOS program asks a resident driver.
#include "pc/pc.h"
#include "wicket/serial/serial.h"
#include "wicket/session/session.h"

int16_t wk_wire_com_handle(uint16_t com, int32_t handle, uint16_t telnet) {
  wk_wire_error = 0;
  pc::Regs r{};
  r.h.ah = pc::LINE_SERVICE_ID;
  r.h.al = pc::LINE_SERVICE_CHECK;
  pc::int86(0x2F, &r, &r);
  if (r.h.al != 0xFF || r.x.bx != pc::LINE_SERVICE_SIGNATURE) {
    wk_wire_error = WK_WIRE_NO_SERVICE;
    return WK_OPEN_LINE_UNUSABLE;
  }
  r = {};
  r.h.ah = pc::LINE_SERVICE_ID;
  r.h.al = pc::LINE_SERVICE_WIRE;
  // A handle a 16-bit register cannot hold is none the host handed over;
  // the service still says whether the port has a line already.
  r.x.bx = handle >= 0 && handle <= 0xFFFE ? static_cast<uint16_t>(handle) : 0xFFFF;
  r.h.cl = telnet ? pc::LINE_WIRE_TELNET : 0;
  r.x.dx = static_cast<uint16_t>(com - 1);
  pc::int86(0x2F, &r, &r);
  if (!r.x.cflag || r.x.ax == pc::LINE_ERR_HAS_LINE) return WK_OPEN_OK;
  wk_wire_error = r.x.ax;
  return WK_OPEN_LINE_UNUSABLE;
}
