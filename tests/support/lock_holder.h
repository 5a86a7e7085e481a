// Another process holding a lock on a file, as another node's door (or a
// neighbour) does, until it is released: killed, its lock goes with it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

class LockHolder {
 public:
  // `type` F_RDLCK or F_WRLCK on `len` bytes at `offset`, taken with `cmd`
  // (F_SETLK for a record lock, F_OFD_SETLK for an open-file one).
  LockHolder(const char* file, short type, off_t offset, off_t len = 1, int cmd = F_SETLK) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(file, type == F_RDLCK ? O_RDONLY : O_RDWR);
      struct flock l {};
      l.l_type = type;
      l.l_whence = SEEK_SET;
      l.l_start = offset;
      l.l_len = len;
      (void)!write(ready[1], fd >= 0 && fcntl(fd, cmd, &l) == 0 ? "y" : "n", 1);
      pause();
      _exit(0);
    }
    char c = 0;
    holds_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { release(); }

  bool holds() const { return holds_; }
  pid_t pid() const { return pid_; }
  void release() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

}  // namespace test_support
