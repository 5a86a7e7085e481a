// The PC's line service on INT 2Fh (pc.h). It puts a COM port with nothing
// on its line on a connection the host handed the program: a socket or a
// terminal is taken; anything else stays as it is and is refused, so the
// program can say which handle was wrong. It says what a port's line is (a
// modem, or a connection whose hang-up is final) and whether a port has one,
// and lets a line that waits for its caller wait when asked.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "pc/chips/uart.h"
#include "pc/com_ports.h"
#include "pc/console/stderr_relay.h"
#include "pc/lines/line.h"
#include "pc/multiplex.h"
#include "pc/signals.h"
#include "pc/services.h"

namespace pc {

namespace {

void fail(Regs& r, uint16_t code) {
  r.x.ax = code;
  r.x.flags |= FLAG_CARRY;
}

// Whether terminal `fd` is the one the sysop sits at: the controlling
// terminal, or the one the program's standard streams are on.
bool is_sysops_terminal(int fd) {
  struct stat line;
  if (fstat(fd, &line) != 0) return false;
  auto same = [&](int other) {
    struct stat st;
    return other >= 0 && isatty(other) && fstat(other, &st) == 0 && st.st_rdev == line.st_rdev;
  };
  for (int standard = 0; standard <= 2; ++standard)
    if (same(standard)) return true;
  // /dev/tty cannot say which terminal it is (fstat sees /dev/tty itself);
  // the terminal can say whose session it controls.
  pid_t session = -1;
  return ioctl(fd, TIOCGSID, &session) == 0 && session == getsid(0);
}

void state(Regs& r) {
  int com = r.x.dx + 1;
  if (com < 1 || com > 4 || !com_uart(com)) return fail(r, LINE_ERR_NO_PORT);
  const ComPorts& ports = *machine().com;
  bool has_line = com_line(com) || !ports.waiting[com - 1].empty();
  r.x.ax = !has_line ? 0 : ports.driver_ports ? 2 : 1;
  r.x.flags &= uint16_t(~FLAG_CARRY);
}

void take_caller(Regs& r) {
  int com = r.x.dx + 1;
  if (com < 1 || com > 4 || !com_uart(com)) return fail(r, LINE_ERR_NO_PORT);
  std::string& waiting = machine().com->waiting[com - 1];
  if (!waiting.empty()) {
    std::string setting = waiting, error;
    waiting.clear();
    end_at_once_on_signal(true);
    std::unique_ptr<Line> line = open_line(setting, "COM" + std::to_string(com), &error);
    end_at_once_on_signal(false);
    if (!line) {
      stderr_relay_notice("PC_COM" + std::to_string(com) + ": " + error);
      return fail(r, LINE_ERR_NO_CALLER);
    }
    attach_com_line(com, line);
  }
  r.x.ax = 0;
  r.x.flags &= uint16_t(~FLAG_CARRY);
}

void wire(Regs& r) {
  int com = r.x.dx + 1;
  if (com < 1 || com > 4 || !com_uart(com)) return fail(r, LINE_ERR_NO_PORT);
  if (com_line(com) || !machine().com->waiting[com - 1].empty()) return fail(r, LINE_ERR_HAS_LINE);
  int fd = r.x.bx;
  // A descriptor that survived the exec has no close-on-exec flag; every
  // one the PC opens itself has it, so a wrong number never takes one of
  // the program's own files or the sysop's terminal.
  int fd_flags = fcntl(fd, F_GETFD);
  struct stat st;
  if (fd_flags < 0 || (fd_flags & FD_CLOEXEC) || fstat(fd, &st) != 0)
    return fail(r, LINE_ERR_NOT_OPEN);
  if (fd <= 2) return fail(r, LINE_ERR_STDIO);
  if ((r.h.cl & LINE_WIRE_SOCKET) && !S_ISSOCK(st.st_mode)) return fail(r, LINE_ERR_NOT_SOCKET);
  if ((r.h.cl & LINE_WIRE_SERIAL) && !isatty(fd)) return fail(r, LINE_ERR_NOT_SERIAL);
  if (!S_ISSOCK(st.st_mode) && !isatty(fd)) return fail(r, LINE_ERR_NOT_A_LINE);
  if (isatty(fd) && is_sysops_terminal(fd)) return fail(r, LINE_ERR_CONSOLE);
  LineOptions options;
  options.telnet =
      S_ISSOCK(st.st_mode) && (r.h.cl & LINE_WIRE_TELNET) && machine().com->telnet[com - 1];
  std::string error;
  std::unique_ptr<Line> line = open_inherited_line(fd, options, &error);
  if (!line) return fail(r, LINE_ERR_SETUP);
  attach_com_line(com, line);
  set_hangup_handler(lines_hangup);  // the host's SIGHUP: this caller hung up
  r.x.ax = 0;
  r.x.flags &= uint16_t(~FLAG_CARRY);
}

// What is on a port's line: a modem, or a connection whose hang-up is final.
void status(Regs& r) {
  int com = r.x.dx + 1;
  Line* line = com >= 1 && com <= 4 ? com_line(com) : nullptr;
  if (!line) return fail(r, LINE_ERR_NO_PORT);
  r.x.ax = line->has_modem() ? LINE_HAS_MODEM : 0;
  r.x.flags &= uint16_t(~FLAG_CARRY);
}

void line_service(Regs& r, SRegs& s) {
  if (!multiplex_own_call(r, s, LINE_SERVICE_ID, LINE_SERVICE_SIGNATURE,
                          machine().com->next_multiplex))
    return;
  // A function it does not have is left as a driver leaves one.
  switch (r.h.al) {
    case LINE_SERVICE_WIRE:
      wire(r);
      break;
    case LINE_SERVICE_STATUS:
      status(r);
      break;
    case LINE_SERVICE_STATE:
      state(r);
      break;
    case LINE_SERVICE_TAKE_CALLER:
      take_caller(r);
      break;
  }
}

}  // namespace

void install_line_service(Machine& m) {
  m.com->next_multiplex = m.vector(0x2F);
  m.set_vector(0x2F, line_service);
}

}  // namespace pc
