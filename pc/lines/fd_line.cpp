// What the backends over host descriptors share, the stdio line, and the
// descriptor modes put back for whoever handed a descriptor over.
#include "pc/lines/fd_line.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace pc {

void set_nonblocking(int fd, int* saved) {
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0) return;
  if (saved) *saved = fl;
  fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

namespace {
// SIGHUP from the host: the caller of a connection it handed us is gone.
volatile std::sig_atomic_t g_host_hangup = 0;

// Descriptors shared with whoever started us (stdio, fd:N), as they have
// to be put back on a way out that skips shutdown: a crash, or exit()
// called from anywhere. Written before `fd` is set, read from a signal
// handler.
struct SharedModes {
  volatile std::sig_atomic_t fd = -1;
  struct termios tio {};
  bool has_tio = false;
  int rflags = -1;
  int wfd = -1;
  int wflags = -1;
};
SharedModes g_shared[4];

void restore_shared_at_exit() { lines_emergency_restore(); }

void remember_shared(int rfd, const struct termios* tio, int rflags, int wfd, int wflags) {
  static bool at_exit_armed = false;
  if (!at_exit_armed) at_exit_armed = std::atexit(restore_shared_at_exit) == 0;
  SharedModes* slot = nullptr;
  for (auto& s : g_shared)
    if (s.fd == rfd) slot = &s;
  for (auto& s : g_shared)
    if (!slot && s.fd < 0) slot = &s;
  if (!slot) return;
  slot->fd = -1;
  slot->has_tio = tio != nullptr;
  if (tio) slot->tio = *tio;
  slot->rflags = rflags;
  slot->wfd = wfd;
  slot->wflags = wflags;
  slot->fd = rfd;
}

void forget_shared(int rfd) {
  for (auto& s : g_shared)
    if (s.fd == rfd) s.fd = -1;
}
}  // namespace

void lines_hangup() {
  g_host_hangup = 1;
  if (machine_running()) machine().keep_ticks_on_time();  // the carrier watch sees it now
}

void lines_emergency_restore() {
  for (auto& s : g_shared) {
    int fd = s.fd;
    if (fd < 0) continue;
    if (s.has_tio) tcsetattr(fd, TCSANOW, &s.tio);
    if (s.rflags >= 0) fcntl(fd, F_SETFL, s.rflags);
    if (s.wfd >= 0 && s.wflags >= 0) fcntl(s.wfd, F_SETFL, s.wflags);
    s.fd = -1;
  }
}

FdLine::FdLine(int rfd, int wfd, LineOptions options, bool nonblocking)
    : Line(options), rfd_(rfd), wfd_(wfd) {
  // DCD, DSR and CTS follow the descriptor, the ring's room and the
  // host's SIGHUP (modem()); a device's own lines are read in the pump.
  modem_changes_on_calls_ = true;
  if (nonblocking) {
    set_nonblocking(rfd_, &saved_rfl_);
    if (wfd_ != rfd_) set_nonblocking(wfd_, &saved_wfl_);
  }
  if (options.telnet) telnet_ = std::make_unique<TelnetSession>(this, telnet_data, telnet_wire);
}

FdLine::~FdLine() {
  shutdown();
  close_fds();
}

void FdLine::ignore_sigpipe() {
  struct sigaction sa {};
  if (sigaction(SIGPIPE, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}

bool FdLine::host_hung_up() const { return hangs_up_on_sighup_ && g_host_hangup; }

void FdLine::hang_up_on_sighup() {
  hangs_up_on_sighup_ = true;
  g_host_hangup = 0;
}

void FdLine::close_fds() {
  if (owns_fds()) {
    if (rfd_ >= 0) ::close(rfd_);
    if (wfd_ >= 0 && wfd_ != rfd_) ::close(wfd_);
  }
  rfd_ = wfd_ = -1;
}

void FdLine::start_telnet() {
  if (telnet_) telnet_->start();
  flush();
}

bool FdLine::make_raw(std::string* error) {
  if (!isatty(rfd_)) return true;
  if (tcgetattr(rfd_, &saved_tio_) != 0) {
    *error = std::string("cannot read terminal modes: ") + strerror(errno);
    return false;
  }
  struct termios raw = saved_tio_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (!raw_modes(raw, error)) return false;
  if (tcsetattr(rfd_, TCSANOW, &raw) != 0) {
    *error = std::string("cannot set raw mode: ") + strerror(errno);
    return false;
  }
  raw_ = true;
  if (restore_flags_) remember_shared(rfd_, &saved_tio_, saved_rfl_, wfd_, saved_wfl_);
  return true;
}

void FdLine::mark_inherited() {
  restore_flags_ = true;
  hang_up_on_sighup();
  remember_shared(rfd_, nullptr, saved_rfl_, wfd_, saved_wfl_);
}

void FdLine::shutdown() {
  deliver_pending_output();
  if (raw_ && rfd_ >= 0) {
    tcsetattr(rfd_, TCSADRAIN, &saved_tio_);
    raw_ = false;
  }
  forget_shared(rfd_);
  if (restore_flags_) {
    // stdin and stdout, or a descriptor we were handed, are shared with
    // whoever started us: leave them blocking.
    if (saved_rfl_ >= 0 && rfd_ >= 0) fcntl(rfd_, F_SETFL, saved_rfl_);
    if (saved_wfl_ >= 0 && wfd_ >= 0) fcntl(wfd_, F_SETFL, saved_wfl_);
    saved_rfl_ = saved_wfl_ = -1;
  }
}

void FdLine::deliver_pending_output() {
  // As a modem sends what it still holds after the program has let go: the
  // goodbye the door wrote last must not stay behind in the ring.
  while (connected_ && wfd_ >= 0 && !tx_.empty()) {
    flush();
    if (!connected_ || tx_.empty()) return;
    pollfd p{wfd_, POLLOUT, 0};
    if (poll(&p, 1, kCloseFlushMs) <= 0) return;  // taking nothing, or a signal
  }
}

ModemInputs FdLine::modem() const {
  ModemInputs m;
  bool open = rfd_ >= 0;
  m.dcd = open && connected_ && !host_hung_up();
  m.dsr = open;
  m.cts = !m.dcd || tx_.room() >= kMaxExpansion;
  return m;
}

void FdLine::emit(const uint8_t* data, size_t n) {
  if (telnet_)
    telnet_->send(data, n);
  else
    Line::emit(data, n);
}

void FdLine::telnet_data(void* self, const uint8_t* data, size_t n) {
  static_cast<FdLine*>(self)->deliver(data, n);
}

void FdLine::telnet_wire(void* self, const uint8_t* data, size_t n) {
  auto* line = static_cast<FdLine*>(self);
  // Negotiation answers go out even when output is backed up; the ring
  // stays bounded, a client that floods us with requests loses answers.
  line->tx_.push(data, n);
}

void FdLine::flush() {
  while (wfd_ >= 0 && !tx_.empty()) {
    size_t n;
    const uint8_t* p = tx_.front_span(&n);
    ssize_t w = write_some(p, n);
    if (w > 0) {
      tx_.drop(size_t(w));
      continue;
    }
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    hang_up();  // EPIPE, ECONNRESET, EIO: the caller is gone
    return;
  }
}

void FdLine::fds_polled(const std::vector<pollfd>& fds) {
  polled_ = true;
  ready_fds_.clear();
  for (const pollfd& p : fds)
    if (p.revents) ready_fds_.push_back(p.fd);
}

bool FdLine::ready_after_poll(int fd) const {
  return !polled_ || std::find(ready_fds_.begin(), ready_fds_.end(), fd) != ready_fds_.end();
}

void FdLine::pump() {
  bool readable = ready_after_poll(rfd_);
  polled_ = false;
  if (!connected_ || rfd_ < 0) return;
  flush();
  while (readable && connected_ && rfd_ >= 0 && rx_.room() > 0) {
    uint8_t buf[4096];
    size_t want = rx_.room() < sizeof buf ? rx_.room() : sizeof buf;
    ssize_t n = read_some(buf, want);
    if (n > 0) {
      if (telnet_)
        telnet_->receive(buf, size_t(n));
      else
        deliver(buf, size_t(n));
      if (size_t(n) < want) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    // End of file, or EIO from a terminal whose other end has closed. A
    // serial device reads 0 only once the kernel has hung it up (a USB
    // adapter unplugged): nothing more will come.
    hang_up();
    break;
  }
  if (connected_ && rfd_ >= 0) after_pump();
  if (telnet_) flush();  // negotiation answers
}

void FdLine::wait_fds(std::vector<pollfd>& fds) {
  if (!connected_ || rfd_ < 0) return;
  if (rx_.room() > 0) fds.push_back({rfd_, POLLIN, 0});
  if (!tx_.empty()) fds.push_back({wfd_, POLLOUT, 0});
}

// ---------------------------------------------------------------- stdio

StdioLine::StdioLine(int rfd, int wfd, LineOptions options) : FdLine(rfd, wfd, options, true) {
  restore_flags_ = true;
  hang_up_on_sighup();
  remember_shared(rfd_, nullptr, saved_rfl_, wfd_, saved_wfl_);
  ignore_sigpipe();
}

}  // namespace pc
