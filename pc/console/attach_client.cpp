// wicket-attach's connection to a PC's attach socket: connecting, with a
// reason a sysop can act on when it fails, and the PC's greeting (HELLO,
// ROLE, STATUS). A PC that refuses the peer sends no byte and closes.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "pc/console/console_parts.h"
#include "pc/lines/cp437.h"

namespace pc {

namespace {

std::string connect_error(const std::string& path, int error) {
  // Connecting to a folder or a plain file is refused like a socket nobody
  // serves: say what is there instead.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
    if (S_ISDIR(st.st_mode))
      return path + ": a folder, not a door's socket (wicket-attach --list " + path +
             " shows the sockets in it)";
    if (S_ISREG(st.st_mode)) return path + ": a plain file, not a door's socket";
    return path + ": not a socket";
  }
  switch (error) {
    case ENOENT:
      return path + ": no such socket; is a door running on that node?";
    case ECONNREFUSED:
      return path + ": nothing serves it; the door that made it has ended";
    case EACCES:
    case EPERM:
      return path + ": permission denied; the door's user or its group may attach";
    case ENOTSOCK:
      return path + ": not a socket";
    default:
      return path + ": " + std::strerror(error);
  }
}

}  // namespace

AttachConnection::~AttachConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool AttachConnection::open(const std::string& path, int timeout_ms, std::string* error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    *error = path + ": too long for a socket path";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    *error = connect_error(path, errno);
    return false;
  }
  bool hello = false;
  for (;;) {
    uint8_t type;
    std::string payload;
    attach::Reader::Got got;
    while ((got = reader_.next(&type, &payload)) == attach::Reader::kMessage) {
      const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
      if (hello) {
        attach::Picture::Change change = picture.take(type, payload);
        if (change == attach::Picture::kBadMessage) break;
        if (change == attach::Picture::kStatusChanged) return true;  // ROLE came before it
        continue;
      }
      if (type != attach::kHello || payload.size() != 3) break;
      if (p[0] != attach::kVersion || p[1] != kScreenRows || p[2] != kScreenColumns) {
        *error = path + ": the door speaks another version of the attach wire (" +
                 std::to_string(p[0]) + ")";
        return false;
      }
      hello = true;
    }
    if (got != attach::Reader::kNothing) {
      *error = path + ": not a door's console; it sent something else";
      return false;
    }
    Received got_more = receive(timeout_ms);
    if (got_more == kTimeout) {
      *error = path + ": the door does not answer; it may still wait for its caller";
      return false;
    }
    if (got_more == kClosed) {
      // A peer the door may not let in gets no byte.
      *error = hello ? path + ": the door closed the connection"
                     : path + ": refused; the door lets in its own user and its group, 8 at a time";
      return false;
    }
  }
}

AttachConnection::Received AttachConnection::receive(int timeout_ms) {
  pollfd wait{fd_, POLLIN, 0};
  int ready = poll(&wait, 1, timeout_ms);
  if (ready < 0 && errno == EINTR) return kData;  // a signal: the caller looks at it
  if (ready == 0) return kTimeout;
  uint8_t bytes[8192];
  ssize_t n = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return kData;
  if (n <= 0) return kClosed;
  reader_.feed(bytes, size_t(n));
  return kData;
}

std::string glyph_text(const std::string& cp437) {
  std::string text;
  for (char c : cp437) {
    uint8_t utf8[4];
    text.append(reinterpret_cast<char*>(utf8), utf8_encode(console_glyph(uint8_t(c)), utf8));
  }
  return text;
}

}  // namespace pc
