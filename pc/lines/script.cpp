#include "pc/lines/script.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/lines/fd_line.h"

namespace pc {

ScriptLine::ScriptLine(LineOptions options) : Line(options) {}

void add_script_backend() {
  add_line_backend("script", [](const LineOptions& options) -> std::unique_ptr<Line> {
    return std::make_unique<ScriptLine>(options);
  });
}

void ScriptLine::send(std::string_view bytes) {
  for (char c : bytes) to_pc_.push_back(uint8_t(c));
  pump();
}

std::string ScriptLine::take_sent() {
  pump();
  std::string out;
  out.swap(sent_);
  return out;
}

ModemInputs ScriptLine::modem() const {
  ModemInputs m;
  m.dcd = carrier_ && connected_;
  m.dsr = true;
  m.cts = !cts_held_ && tx_.room() >= kMaxExpansion;
  return m;
}

void ScriptLine::hang_up() {
  Line::hang_up();
  carrier_ = false;
  ++hangups_;
}

void ScriptLine::pump() {
  if (carrier_) {
    while (!to_pc_.empty() && rx_.room() > 0) {
      uint8_t b = to_pc_.front();
      to_pc_.pop_front();
      deliver(&b, 1);
    }
  } else {
    connected_ = false;
  }
  if (!cts_held_)
    while (!tx_.empty()) sent_.push_back(char(tx_.pop()));
}

// ------------------------------------------------------------ ScriptPeer

ScriptPeer::ScriptPeer(int fd, bool telnet) : fd_(fd) {
  struct stat st;
  socket_ = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  if (telnet) telnet_ = std::make_unique<TelnetSession>(this, on_data, on_wire);
}

ScriptPeer::~ScriptPeer() { hang_up(); }

std::unique_ptr<ScriptPeer> ScriptPeer::connect(const std::string& host, int port, bool telnet) {
  std::string error;
  int fd = connect_socket(host, port, &error);
  if (fd < 0) return nullptr;
  return std::make_unique<ScriptPeer>(fd, telnet);
}

void ScriptPeer::on_data(void* self, const uint8_t* data, size_t n) {
  static_cast<ScriptPeer*>(self)->received_.append(reinterpret_cast<const char*>(data), n);
}

void ScriptPeer::on_wire(void* self, const uint8_t* data, size_t n) {
  auto* peer = static_cast<ScriptPeer*>(self);
  while (n > 0 && peer->fd_ >= 0) {
    ssize_t w =
        peer->socket_ ? ::send(peer->fd_, data, n, MSG_NOSIGNAL) : ::write(peer->fd_, data, n);
    if (w <= 0) return;
    data += w;
    n -= size_t(w);
  }
}

bool ScriptPeer::send(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (telnet_) {
    telnet_->send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  } else {
    on_wire(this, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  return fd_ >= 0;
}

bool ScriptPeer::read_some(int timeout_ms) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  uint8_t buf[4096];
  ssize_t n = socket_ ? ::recv(fd_, buf, sizeof buf, 0) : ::read(fd_, buf, sizeof buf);
  if (n <= 0) return false;
  if (telnet_)
    telnet_->receive(buf, size_t(n));
  else
    on_data(this, buf, size_t(n));
  return true;
}

bool ScriptPeer::read_until(std::string_view text, int timeout_ms) {
  while (received_.find(text) == std::string::npos)
    if (!read_some(timeout_ms)) return false;
  return true;
}

std::string ScriptPeer::take_received() {
  while (read_some(0)) {
  }
  std::string out;
  out.swap(received_);
  return out;
}

void ScriptPeer::hang_up() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace pc
