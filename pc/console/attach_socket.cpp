// The attach socket's file and who may use it: made 0600 (0660 and given
// the group with ,group=NAME) without a moment more open than that; a
// stale one of a door that is gone is replaced, a live one is never
// touched; it is removed when the PC shuts down, if it is still ours.
// A peer may attach when it runs as the PC's own user, or as a member of
// the group by the group database as it stands when it connects.
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc/boot_error.h"
#include "pc/console/console_parts.h"

namespace pc {

namespace {

constexpr int kBacklog = 8;

[[noreturn]] void fail(const std::string& problem) { throw BootError("PC_CONSOLE", problem); }

std::string errno_text() { return std::strerror(errno); }

// A socket file is stale when nothing listens on it: connecting is refused.
void check_stale(const std::string& path, const sockaddr_un& address) {
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) fail("cannot make a socket: " + errno_text());
  int rc = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int why = errno;
  ::close(probe);
  if (rc == 0) fail(path + ": another running program serves it (a door on this node?)");
  if (why != ECONNREFUSED)
    fail(path + ": cannot tell whether a program still serves it: " + std::strerror(why));
}

bool in_group(const ucred& peer, const std::string& group) {
  const ::group* g = getgrnam(group.c_str());
  if (!g) return false;
  if (peer.gid == g->gr_gid) return true;
  const passwd* user = getpwuid(peer.uid);
  if (!user) return false;
  if (user->pw_gid == g->gr_gid) return true;
  for (char** member = g->gr_mem; *member; ++member)
    if (std::strcmp(*member, user->pw_name) == 0) return true;
  return false;
}

}  // namespace

void AttachSocket::open(const std::string& where, const std::string& group_name) {
  path = where;
  group = group_name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    fail(path + ": a socket path may have at most " + std::to_string(sizeof address.sun_path - 1) +
         " characters");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  gid_t gid = 0;
  if (!group.empty()) {
    const ::group* g = getgrnam(group.c_str());
    if (!g) fail("group=" + group + ": no such group");
    gid = g->gr_gid;
  }

  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) fail(path + ": exists and is not a socket; not replaced");
    check_stale(path, address);
    if (unlink(path.c_str()) != 0)
      fail(path + ": cannot replace the stale socket: " + errno_text());
  }

  fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) fail("cannot make a socket: " + errno_text());
  // Made 0600 from the start: nobody else can connect in between.
  mode_t old_mask = umask(0177);
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int bind_errno = errno;
  umask(old_mask);
  if (bound != 0) {
    close_fd();
    fail("cannot serve the console on " + path + ": " + std::strerror(bind_errno));
  }
  if (!group.empty() &&
      (chown(path.c_str(), uid_t(-1), gid) != 0 || chmod(path.c_str(), 0660) != 0)) {
    std::string why = errno_text();
    unlink(path.c_str());
    close_fd();
    fail(path + ": cannot give it to group " + group + ": " + why);
  }
  if (listen(fd, kBacklog) != 0 || stat(path.c_str(), &st) != 0) {
    std::string why = errno_text();
    unlink(path.c_str());
    close_fd();
    fail("cannot serve the console on " + path + ": " + why);
  }
  dev = st.st_dev;
  ino = st.st_ino;
}

int AttachSocket::accept_one() const {
  int peer;
  do {
    peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  } while (peer < 0 && (errno == EINTR || errno == ECONNABORTED));
  return peer;
}

bool AttachSocket::allowed(int peer, std::string* who) const {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
    *who = "a peer whose credentials cannot be read";
    return false;
  }
  *who = "uid " + std::to_string(cred.uid) + " (pid " + std::to_string(cred.pid) + ")";
  return cred.uid == geteuid() || (!group.empty() && in_group(cred, group));
}

void AttachSocket::close_fd() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void AttachSocket::close() {
  if (fd < 0) return;
  // Only the file this PC made: a later door may have replaced it.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) unlink(path.c_str());
  close_fd();
}

}  // namespace pc
