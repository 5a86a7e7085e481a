// The host terminal behind the console: which one PC_CONSOLE names, its
// modes while the program runs, and putting them back on every way out,
// the signal path included.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "pc/boot_error.h"
#include "pc/console/console_parts.h"

namespace pc {

namespace {
// Terminal state kept for the signal path, where nothing may allocate:
// process-wide, as signals are.
int g_emergency_fd = -1;
termios g_emergency_modes;
char g_leave_screen[64];
}  // namespace

bool ConsoleTerminal::open(const std::string& where, bool caller_on_stdio) {
  if (where == "none" || (where.empty() && caller_on_stdio)) return false;
  if (where.empty()) {
    out_fd = STDOUT_FILENO;
    in_fd = isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
    is_terminal = in_fd >= 0 && isatty(STDOUT_FILENO);
  } else {
    int fd = ::open(where.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw BootError("PC_CONSOLE", "cannot open " + where + ": " + std::strerror(errno));
    if (!isatty(fd)) {
      ::close(fd);
      throw BootError("PC_CONSOLE", where + " is not a terminal");
    }
    in_fd = out_fd = fd;
    own_fd = true;
    is_terminal = true;
  }
  if (is_terminal && tcgetattr(in_fd, &saved) == 0) {
    saved_valid = true;
    emergency_restore_arm(in_fd, saved);
  }
  return true;
}

void ConsoleTerminal::set_program_modes() {
  if (!is_terminal || !saved_valid) return;
  termios t = saved;
  // Keys one by one, unechoed, Ctrl-C as a key; output as the terminal
  // had it, so a "\n" still returns the carriage in line mode.
  t.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(in_fd, TCSADRAIN, &t);
}

void ConsoleTerminal::restore_modes() {
  if (is_terminal && saved_valid) tcsetattr(in_fd, TCSADRAIN, &saved);
}

void ConsoleTerminal::close() {
  restore_modes();
  if (own_fd) ::close(in_fd);
  own_fd = false;
  emergency_restore_disarm();
}

void ConsoleTerminal::write_out(const char* data, size_t n) const {
  if (out_fd < 0) return;
  while (n > 0) {
    ssize_t w = ::write(out_fd, data, n);
    if (w <= 0) return;  // a terminal gone is not the program's problem
    data += w;
    n -= size_t(w);
  }
}

void emergency_restore_arm(int fd, const termios& modes) {
  g_emergency_modes = modes;
  g_emergency_fd = fd;
}

void emergency_restore_leave_screen(const char* sequence) {
  g_leave_screen[0] = 0;
  if (std::strlen(sequence) < sizeof g_leave_screen) std::strcpy(g_leave_screen, sequence);
}

void emergency_restore_disarm() {
  g_emergency_fd = -1;
  g_leave_screen[0] = 0;
}

void console_emergency_restore() {
  if (g_emergency_fd < 0) return;
  if (g_leave_screen[0]) {
    ssize_t ignored = write(g_emergency_fd, g_leave_screen, std::strlen(g_leave_screen));
    (void)ignored;
  }
  tcsetattr(g_emergency_fd, TCSANOW, &g_emergency_modes);
}

}  // namespace pc
