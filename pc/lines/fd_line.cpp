#include "pc/lines/fd_line.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace pc {

namespace {
// SIGHUP from the host: the caller of a connection it handed us is gone.
volatile std::sig_atomic_t g_host_hangup = 0;

void set_nonblocking(int fd, int* saved) {
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0) return;
  if (saved) *saved = fl;
  fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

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

void lines_hangup() { g_host_hangup = 1; }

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

FdLine::FdLine(int rfd, int wfd, FdKind kind, LineOptions options)
    : Line(options),
      rfd_(rfd),
      wfd_(wfd),
      kind_(kind),
      restore_flags_(kind == FdKind::kStdio),
      hangs_up_on_sighup_(kind == FdKind::kStdio) {
  // A socket's flags belong to its open file, which a BBS that handed it
  // over still uses after we return: sockets are read and written with
  // MSG_DONTWAIT instead of being switched to non-blocking.
  if (kind_ != FdKind::kSocket) {
    set_nonblocking(rfd_, &saved_rfl_);
    if (wfd_ != rfd_) set_nonblocking(wfd_, &saved_wfl_);
  }
  if (kind_ == FdKind::kStdio) {
    g_host_hangup = 0;
    remember_shared(rfd_, nullptr, saved_rfl_, wfd_, saved_wfl_);
  }
  if (kind_ == FdKind::kSocket) {
    int one = 1;
    setsockopt(wfd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // keys and echoes at once
  }
  if (kind_ == FdKind::kStdio || kind_ == FdKind::kPtyMaster || kind_ == FdKind::kDevice) {
    // A write to a reader who is gone must show as a hang-up, not kill us.
    struct sigaction sa {};
    if (sigaction(SIGPIPE, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  }
  if (kind_ == FdKind::kDevice) {
    int bits = 0;
    has_modem_ioctl_ = ioctl(rfd_, TIOCMGET, &bits) == 0;
    modem_bits_ = bits;
  }
  if (options.telnet) telnet_ = std::make_unique<TelnetSession>(this, telnet_data, telnet_wire);
}

FdLine::~FdLine() {
  shutdown();
  close_fds();
}

void FdLine::close_fds() {
  if (kind_ == FdKind::kStdio) {
    rfd_ = wfd_ = -1;
    return;
  }
  if (rfd_ >= 0) ::close(rfd_);
  if (wfd_ >= 0 && wfd_ != rfd_) ::close(wfd_);
  rfd_ = wfd_ = -1;
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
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
  if (kind_ == FdKind::kDevice) raw.c_cflag |= CLOCAL | CREAD;  // carrier is read, not obeyed
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (options().baud && kind_ == FdKind::kDevice) {
    static const struct {
      uint32_t baud;
      speed_t code;
    } kSpeeds[] = {{300, B300},       {1200, B1200},     {2400, B2400},     {4800, B4800},
                   {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
    bool found = false;
    for (auto& s : kSpeeds)
      if (s.baud == options().baud) {
        cfsetispeed(&raw, s.code);
        cfsetospeed(&raw, s.code);
        found = true;
      }
    if (!found) {
      *error = "the device cannot run at " + std::to_string(options().baud) + " bps";
      return false;
    }
  }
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
  hangs_up_on_sighup_ = true;
  g_host_hangup = 0;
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
  bool host_hung_up = hangs_up_on_sighup_ && g_host_hangup;
  if (kind_ == FdKind::kDevice && has_modem_ioctl_ && open) {
    m.dcd = connected_ && !host_hung_up && (modem_bits_ & TIOCM_CAR);
    m.cts = modem_bits_ & TIOCM_CTS;
    m.dsr = modem_bits_ & TIOCM_DSR;
    m.ri = modem_bits_ & TIOCM_RNG;
    return m;
  }
  m.dcd = open && connected_ && !host_hung_up;
  m.dsr = open;
  m.cts = !m.dcd || tx_.room() >= kMaxExpansion;
  return m;
}

void FdLine::set_rts(bool on) {
  if (kind_ != FdKind::kDevice || !has_modem_ioctl_ || rfd_ < 0) return;
  int bit = TIOCM_RTS;
  ioctl(rfd_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void FdLine::dtr_changed(bool on) {
  if (kind_ == FdKind::kDevice && has_modem_ioctl_) {
    // A real modem hangs up by itself when DTR drops.
    int bit = TIOCM_DTR;
    if (rfd_ >= 0) ioctl(rfd_, on ? TIOCMBIS : TIOCMBIC, &bit);
    return;
  }
  if (!on) hang_up();
}

void FdLine::hang_up() {
  Line::hang_up();
  if (kind_ == FdKind::kSocket && rfd_ >= 0) {
    ::shutdown(rfd_, SHUT_RDWR);
    close_fds();
  } else if (kind_ == FdKind::kPtyMaster) {
    close_fds();
  }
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
  for (size_t i = 0; i < n; ++i) line->tx_.push(data[i]);
}

void FdLine::flush() {
  while (wfd_ >= 0 && !tx_.empty()) {
    size_t n;
    const uint8_t* p = tx_.front_span(&n);
    ssize_t w = kind_ == FdKind::kSocket ? ::send(wfd_, p, n, MSG_NOSIGNAL | MSG_DONTWAIT)
                                         : ::write(wfd_, p, n);
    if (w > 0) {
      tx_.drop(size_t(w));
      continue;
    }
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    hang_up();  // EPIPE, ECONNRESET, EIO: the caller is gone
    return;
  }
}

void FdLine::refuse_waiting_callers() {
  if (listen_fd_ < 0) return;
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    static const char kBusy[] = "\r\nThis line is busy. Please call again later.\r\n";
    (void)!::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
  }
}

void FdLine::pump() {
  refuse_waiting_callers();
  if (!connected_ || rfd_ < 0) return;
  flush();
  while (connected_ && rfd_ >= 0 && rx_.room() > 0) {
    uint8_t buf[4096];
    size_t want = rx_.room() < sizeof buf ? rx_.room() : sizeof buf;
    ssize_t n = kind_ == FdKind::kSocket ? ::recv(rfd_, buf, want, MSG_DONTWAIT)
                                         : ::read(rfd_, buf, want);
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
  // A caller who fills the input ring and goes is gone now, not once the
  // program has read what he typed.
  if (connected_ && kind_ == FdKind::kSocket && rfd_ >= 0 && rx_.room() == 0) {
    pollfd p{rfd_, POLLRDHUP, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) hang_up();
  }
  if (telnet_) flush();  // negotiation answers
  if (connected_ && kind_ == FdKind::kDevice && has_modem_ioctl_ && rfd_ >= 0) {
    int bits = 0;
    if (ioctl(rfd_, TIOCMGET, &bits) == 0)
      modem_bits_ = bits;
    else if (errno == EIO || errno == ENODEV || errno == ENXIO)
      hang_up();  // the device is gone
  }
}

void FdLine::wait_fds(std::vector<pollfd>& fds) {
  if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
  if (!connected_ || rfd_ < 0) return;
  if (rx_.room() > 0)
    fds.push_back({rfd_, POLLIN, 0});
  else if (kind_ == FdKind::kSocket)
    fds.push_back({rfd_, POLLRDHUP, 0});
  if (!tx_.empty()) fds.push_back({wfd_, POLLOUT, 0});
}

// ---------------------------------------------------------------- sockets

namespace {
bool resolve(const std::string& host, int port, bool passive, addrinfo** out,
             std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, out);
  if (rc != 0) {
    *error = "cannot resolve \"" + host + "\": " + gai_strerror(rc);
    return false;
  }
  return true;
}
}  // namespace

int listen_socket(const std::string& addr, int port, std::string* error) {
  addrinfo* ai = nullptr;
  if (!resolve(addr, port, true, &ai, error)) return -1;
  int fd = -1;
  for (addrinfo* p = ai; p; p = p->ai_next) {
    fd = socket(p->ai_family, p->ai_socktype | SOCK_CLOEXEC, p->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, p->ai_addr, p->ai_addrlen) == 0 && listen(fd, 4) == 0) break;
    *error = "cannot listen on " + addr + ":" + std::to_string(port) + ": " + strerror(errno);
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(ai);
  return fd;
}

int listen_port(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return -1;
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

std::unique_ptr<FdLine> accept_telnet_caller(int listen_fd, LineOptions options) {
  int fd;
  do {
    fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
  if (fd < 0) return nullptr;
  set_nonblocking(listen_fd, nullptr);
  options.telnet = true;
  auto line = std::make_unique<FdLine>(fd, fd, FdKind::kSocket, options);
  line->refuse_callers_on(listen_fd);
  line->start_telnet();
  return line;
}

int connect_socket(const std::string& host, int port, std::string* error, int timeout_ms) {
  addrinfo* ai = nullptr;
  if (!resolve(host, port, false, &ai, error)) return -1;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  auto ms_left = [&] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    return spent >= timeout_ms ? 0 : int(timeout_ms - spent);
  };
  const std::string where = "cannot connect to " + host + ":" + std::to_string(port) + ": ";
  int fd = -1;
  for (addrinfo* p = ai; p; p = p->ai_next) {
    // Non-blocking, so that a host that never answers costs the time-out
    // and not the kernel's two minutes of retries.
    fd = socket(p->ai_family, p->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, p->ai_protocol);
    if (fd < 0) continue;
    int err = connect(fd, p->ai_addr, p->ai_addrlen) == 0 ? 0 : errno;
    while (err == EINPROGRESS || err == EINTR) {
      pollfd w{fd, POLLOUT, 0};
      int rc = poll(&w, 1, ms_left());
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) {
        err = ETIMEDOUT;
        break;
      }
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
    if (err == 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      break;
    }
    *error = where + (err == ETIMEDOUT ? "no answer in " + std::to_string((timeout_ms + 999) / 1000) +
                                             (timeout_ms > 1000 ? " seconds" : " second")
                                       : std::string(strerror(err)));
    ::close(fd);
    fd = -1;
    if (ms_left() == 0) break;
  }
  freeaddrinfo(ai);
  return fd;
}

}  // namespace pc
