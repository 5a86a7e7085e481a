// A line on a socket: TCP (listen, connect) or one the host handed over;
// DCD while the peer is there. And the sockets' setting up.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "pc/lines/fd_line.h"

namespace pc {

SocketLine::SocketLine(int fd, LineOptions options) : FdLine(fd, fd, options, false) {
  int one = 1;
  setsockopt(wfd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // keys and echoes at once
  hang_up_on_sighup();  // a host that hangs up its caller says so with SIGHUP
}

SocketLine::~SocketLine() { close_listener(); }

void SocketLine::close_listener() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

ssize_t SocketLine::read_some(uint8_t* buf, size_t n) { return ::recv(rfd_, buf, n, MSG_DONTWAIT); }

ssize_t SocketLine::write_some(const uint8_t* buf, size_t n) {
  return ::send(wfd_, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void SocketLine::pump() {
  // Only when poll found a caller waiting: an accept that finds none still
  // costs the kernel a socket.
  if (listen_fd_ >= 0 && polled_ && ready_after_poll(listen_fd_)) refuse_waiting_callers();
  FdLine::pump();
}

void SocketLine::after_pump() {
  // A caller who fills the input ring and goes is gone now, not once the
  // program has read what he typed.
  if (rx_.room() != 0) return;
  pollfd p{rfd_, POLLRDHUP, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) hang_up();
}

void SocketLine::wait_fds(std::vector<pollfd>& fds) {
  if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
  if (connected_ && rfd_ >= 0 && rx_.room() == 0) fds.push_back({rfd_, POLLRDHUP, 0});
  FdLine::wait_fds(fds);
}

void SocketLine::hang_up() {
  FdLine::hang_up();
  if (rfd_ < 0) return;
  ::shutdown(rfd_, SHUT_RDWR);
  close_fds();
  close_listener();
}

void SocketLine::refuse_waiting_callers() {
  if (listen_fd_ < 0) return;
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    static const char kBusy[] = "\r\nThis line is busy. Please call again later.\r\n";
    (void)!::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
  }
}

namespace {
bool resolve(const std::string& host, int port, bool passive, addrinfo** out, std::string* error) {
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

std::unique_ptr<SocketLine> accept_telnet_caller(int listen_fd, LineOptions options) {
  int fd;
  do {
    fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
  if (fd < 0) return nullptr;
  set_nonblocking(listen_fd, nullptr);
  options.telnet = true;
  auto line = std::make_unique<SocketLine>(fd, options);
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
    *error =
        where + (err == ETIMEDOUT ? "no answer in " + std::to_string((timeout_ms + 999) / 1000) +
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
