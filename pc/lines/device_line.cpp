// Lines on terminals: a serial device (or a terminal the host handed over)
// with its real modem lines, and our end of a pseudo-terminal.
#include <errno.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <string>

#include "pc/lines/fd_line.h"

namespace pc {

DeviceLine::DeviceLine(int fd, LineOptions options) : FdLine(fd, fd, options, true) {
  ignore_sigpipe();
  int bits = 0;
  has_modem_ioctl_ = ioctl(rfd_, TIOCMGET, &bits) == 0;
  modem_bits_ = bits;
}

bool DeviceLine::raw_modes(termios& raw, std::string* error) {
  raw.c_cflag |= CLOCAL | CREAD;  // carrier is read, not obeyed
  if (!options().baud) return true;
  static const struct {
    uint32_t baud;
    speed_t code;
  } kSpeeds[] = {{300, B300},       {1200, B1200},     {2400, B2400},     {4800, B4800},
                 {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                 {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  for (auto& s : kSpeeds)
    if (s.baud == options().baud) {
      cfsetispeed(&raw, s.code);
      cfsetospeed(&raw, s.code);
      return true;
    }
  *error = "the device cannot run at " + std::to_string(options().baud) + " bps";
  return false;
}

ModemInputs DeviceLine::modem() const {
  if (!has_modem_ioctl_ || rfd_ < 0) return FdLine::modem();
  ModemInputs m;
  m.dcd = connected_ && !host_hung_up() && (modem_bits_ & TIOCM_CAR);
  m.cts = modem_bits_ & TIOCM_CTS;
  m.dsr = modem_bits_ & TIOCM_DSR;
  m.ri = modem_bits_ & TIOCM_RNG;
  return m;
}

void DeviceLine::set_rts(bool on) {
  if (!has_modem_ioctl_ || rfd_ < 0) return;
  int bit = TIOCM_RTS;
  ioctl(rfd_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void DeviceLine::dtr_changed(bool on) {
  if (!has_modem_ioctl_) {
    FdLine::dtr_changed(on);
    return;
  }
  // A real modem hangs up by itself when DTR drops.
  int bit = TIOCM_DTR;
  if (rfd_ >= 0) ioctl(rfd_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void DeviceLine::after_pump() {
  if (!has_modem_ioctl_) return;
  int bits = 0;
  if (ioctl(rfd_, TIOCMGET, &bits) == 0)
    modem_bits_ = bits;
  else if (errno == EIO || errno == ENODEV || errno == ENXIO)
    hang_up();  // the device is gone
}

PtyLine::PtyLine(int master, LineOptions options) : FdLine(master, master, options, true) {
  ignore_sigpipe();
  hang_up_on_sighup();  // a host that hangs up its caller says so with SIGHUP
}

void PtyLine::hang_up() {
  FdLine::hang_up();
  close_fds();
}

}  // namespace pc
