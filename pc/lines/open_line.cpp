// Line settings: what PC_COM1 ... PC_COM4 may say.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "pc/lines/fd_line.h"
#include "pc/lines/line.h"

namespace pc {

namespace {

std::vector<std::pair<std::string, LineMaker>>& added_backends() {
  static std::vector<std::pair<std::string, LineMaker>> backends;
  return backends;
}

bool parse_port(const std::string& text, int* port) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *port = std::stoi(text);
  return *port > 0 && *port < 65536;
}

// "HOST:PORT", "[V6]:PORT" or, when a default host is given, "PORT".
bool parse_host_port(const std::string& text, const char* default_host, std::string* host,
                     int* port) {
  size_t colon = text.rfind(':');
  std::string h = colon == std::string::npos ? "" : text.substr(0, colon);
  std::string p = colon == std::string::npos ? text : text.substr(colon + 1);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (h.empty()) {
    if (!default_host) return false;
    h = default_host;
  }
  *host = h;
  return parse_port(p, port);
}

std::unique_ptr<Line> open_pty(const LineOptions& options, const std::string& name,
                               std::string* error) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    *error = std::string("cannot open a pseudo-terminal: ") + strerror(errno);
    if (master >= 0) close(master);
    return nullptr;
  }
  std::string path = ptsname(master);
  // Raw on the caller's side too, so that the bytes arrive as sent; the
  // modes stay with the pty while we hold the master.
  int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    struct termios tio;
    if (tcgetattr(slave, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(slave, TCSANOW, &tio);
    }
    close(slave);
  }
  std::fprintf(stderr, "%s: waiting for a terminal on %s\n", name.c_str(), path.c_str());
  // With no terminal on the other end the master reports a hang-up.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) break;
    usleep(20000);
  }
  auto line = std::make_unique<PtyLine>(master, options);
  line->description = "pty " + path;
  return line;
}

std::unique_ptr<Line> open_device(const std::string& path, const LineOptions& options,
                                  std::string* error) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + strerror(errno);
    return nullptr;
  }
  if (!isatty(fd)) {
    close(fd);
    *error = path + " is not a serial device";
    return nullptr;
  }
  auto line = std::make_unique<DeviceLine>(fd, options);
  if (!line->make_raw(error)) return nullptr;
  line->description = path;
  return line;
}

}  // namespace

std::unique_ptr<Line> open_inherited_line(int fd, LineOptions options, std::string* error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // programs we run must not hold the caller
  std::unique_ptr<FdLine> line;
  const char* what;
  if (S_ISSOCK(st.st_mode)) {
    line = std::make_unique<SocketLine>(fd, options);
    what = options.telnet ? "telnet" : "socket";
  } else if (isatty(fd)) {
    line = std::make_unique<DeviceLine>(fd, options);
    what = "terminal";
  } else {
    line = std::make_unique<StdioLine>(fd, fd, options);
    what = "file";
  }
  line->mark_inherited();
  if (isatty(fd) && !line->make_raw(error)) return nullptr;
  line->description = std::string(what) + " on descriptor " + std::to_string(fd);
  // The host that hands the connection over has negotiated with the
  // caller's terminal already and gets the session back afterwards: the
  // door asks for nothing of its own, so the modes stay as the host agreed
  // them, and it answers whatever the caller asks.
  return line;
}

namespace {

std::unique_ptr<Line> open_inherited(const std::string& digits, const LineOptions& options,
                                     std::string* error) {
  int fd = -1;
  if (!digits.empty() && digits.size() < 6 &&
      digits.find_first_not_of("0123456789") == std::string::npos)
    fd = std::stoi(digits);
  if (fd < 0) {
    *error = "\"" + digits + "\" is not a descriptor number";
    return nullptr;
  }
  return open_inherited_line(fd, options, error);
}

}  // namespace

void add_line_backend(const char* name, LineMaker make) {
  for (auto& [added, maker] : added_backends())
    if (added == name) {
      maker = make;
      return;
    }
  added_backends().emplace_back(name, make);
}

std::unique_ptr<Line> open_line(const std::string& setting, const std::string& name,
                                std::string* error) {
  std::string backend;
  LineOptions options;
  if (!parse_line_options(setting, &backend, &options, error)) return nullptr;
  auto kind_is = [&](const char* prefix) { return backend.rfind(prefix, 0) == 0; };

  if (kind_is("listen:")) {
    std::string host;
    int port;
    if (!parse_host_port(backend.substr(7), "127.0.0.1", &host, &port)) {
      *error = "expected listen:ADDR:PORT or listen:PORT";
      return nullptr;
    }
    int fd = listen_socket(host, port, error);
    if (fd < 0) return nullptr;
    std::fprintf(stderr, "%s: waiting for a telnet caller on %s:%d\n", name.c_str(), host.c_str(),
                 port);
    auto line = accept_telnet_caller(fd, options);
    if (!line) {
      *error = std::string("no caller: ") + strerror(errno);
      close(fd);
      return nullptr;
    }
    line->description = "telnet " + host + ":" + std::to_string(port);
    return line;
  }
  if (kind_is("connect:")) {
    std::string host;
    int port;
    if (!parse_host_port(backend.substr(8), nullptr, &host, &port)) {
      *error = "expected connect:HOST:PORT";
      return nullptr;
    }
    int fd = connect_socket(host, port, error);
    if (fd < 0) return nullptr;
    auto line = std::make_unique<SocketLine>(fd, options);
    line->description = "tcp " + host + ":" + std::to_string(port);
    if (options.telnet) line->start_telnet();
    return line;
  }
  if (kind_is("fd:")) return open_inherited(backend.substr(3), options, error);
  if (backend == "stdio") {
    auto line = std::make_unique<StdioLine>(0, 1, options);
    if (!line->make_raw(error)) return nullptr;
    line->description = "stdio";
    if (options.telnet) line->start_telnet();
    return line;
  }
  if (backend == "pty") return open_pty(options, name, error);
  for (const auto& [added, make] : added_backends()) {
    if (backend != added) continue;
    auto line = make(options);
    line->description = added;
    return line;
  }
  if (!backend.empty() && backend[0] == '/') return open_device(backend, options, error);
  *error = "unknown line \"" + backend +
           "\" (use listen:ADDR:PORT, connect:HOST:PORT, fd:N, stdio, pty or a device path)";
  return nullptr;
}

}  // namespace pc
