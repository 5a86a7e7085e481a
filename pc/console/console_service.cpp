// The PC's console service on INT 2Fh (pc.h): a program says who is on
// line, and the console passes it on to the sysops who attach.
#include <cstring>

#include "pc/console/console_parts.h"
#include "pc/multiplex.h"

namespace pc {

namespace {

void console_service(Regs& r, SRegs& s) {
  Console* c = running_console();
  if (!multiplex_own_call(r, s, CONSOLE_SERVICE_ID, CONSOLE_SERVICE_SIGNATURE,
                          c ? c->next_multiplex : nullptr))
    return;
  // A function it does not have is left as a driver leaves one.
  if (r.h.al != CONSOLE_SERVICE_CALLER) return;
  std::string name;
  for (uint16_t i = 0; i < CONSOLE_NAME_MAX; ++i) {
    uint8_t ch = *far_ptr(s.ds, uint16_t(r.x.si + i));
    if (ch == 0) break;
    name += char(ch);
  }
  if (c && c->attach) c->attach->set_status(name, int16_t(r.x.cx));
  r.x.flags &= uint16_t(~FLAG_CARRY);
}

}  // namespace

void install_console_service(Machine& m) {
  m.console->next_multiplex = m.vector(0x2F);
  m.set_vector(0x2F, console_service);
}

void tell_console_caller(const char* name, int16_t minutes_left) {
  size_t length = strnlen(name, CONSOLE_NAME_MAX);
  std::memcpy(far_ptr(TRANSFER_SEG, 0), name, length);
  *far_ptr(TRANSFER_SEG, uint16_t(length)) = 0;
  Regs r{};
  SRegs s{};
  r.h.ah = CONSOLE_SERVICE_ID;
  r.h.al = CONSOLE_SERVICE_CALLER;
  r.x.cx = uint16_t(minutes_left);
  r.x.si = 0;
  s.ds = TRANSFER_SEG;
  int86x(0x2F, &r, &r, &s);
}

}  // namespace pc
