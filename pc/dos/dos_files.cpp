// DOS file handles on host descriptors, with the sharing modes of function
// 3Dh mapped to advisory locks.
//
// Sharing is kept in open-file-description locks on five bytes far beyond
// any data (so record locks of the file's own bytes never meet them). Every
// open marks what it does and what it denies with a read lock on its byte:
// reading, writing, denying read, denying write. An open then tests the
// other side's bytes: reading is refused while someone denies read, denying
// write is refused while someone writes, and so on. Marks are set before
// the test, so of two racing opens at least one sees the other. The locks
// belong to the descriptor, so they hold between processes and between two
// opens in one process alike, and go away with the descriptor.
//
// A test takes the lock it tests where it can (a descriptor open for
// writing takes a write lock and gives it back), since some network file
// systems answer a mere question wrongly. On an SMB share the sharing modes
// are not kept at all: the cifs client answers lock questions with locks of
// its own on the server, and the server keeps its own modes. An open with
// SHARE_DENY_NONE never tests, so nobody can keep it out of a file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pc/dos/dos.h"

namespace pc::dos {

namespace {

constexpr int kFirstFileHandle = 5;

using Handle = State::Handle;

constexpr off_t kShareBase = off_t(1) << 62;
enum ShareByte { kReading = 0, kWriting = 1, kDenyingRead = 2, kDenyingWrite = 3 };

bool lock_byte(int fd, ShareByte b) {
  struct flock l {};
  l.l_type = F_RDLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kShareBase + b;
  l.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Someone else holds the byte. A descriptor open for writing takes a write
// lock on it, which only another's lock refuses, and goes back to what it
// held there (its own mark, or nothing); a read-only one can only ask.
// Another open's test holds the byte for a moment too (longer when its
// process is not scheduled): a refusal counts once it has lasted over
// tries 1, 2, 4 ... 128 milliseconds apart.
bool others_hold(int fd, ShareByte b, bool writable, bool marked) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kShareBase + b;
  l.l_len = 1;
  if (!writable) {
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return false;  // no locks here: no sharing
    return l.l_type != F_UNLCK;
  }
  for (int attempt = 0;; ++attempt) {
    if (::fcntl(fd, F_OFD_SETLK, &l) == 0) break;
    if (errno != EAGAIN && errno != EACCES) return false;  // no locks here: no sharing
    if (attempt == 8) return true;
    struct timespec pause = {0, 1000000L << attempt};
    ::nanosleep(&pause, nullptr);
  }
  l.l_type = marked ? F_RDLCK : F_UNLCK;
  ::fcntl(fd, F_OFD_SETLK, &l);
  return false;
}

void unlock_all(int fd) {
  struct flock l {};
  l.l_type = F_UNLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kShareBase;
  l.l_len = 4;
  ::fcntl(fd, F_OFD_SETLK, &l);
}

// Marks this open and checks it against the others. False: sharing violation.
bool claim_sharing(int fd, bool reads, bool writes, uint8_t sharing) {
  if (fd_on_smb_share(fd)) return true;
  bool deny_read = sharing == SHARE_DENY_ALL || sharing == SHARE_DENY_READ;
  bool deny_write = sharing == SHARE_DENY_ALL || sharing == SHARE_DENY_WRITE;
  // Read locks are all we set, which any readable descriptor may hold; on a
  // file system without locks the files simply do not guard each other.
  if (reads) lock_byte(fd, kReading);
  if (writes) lock_byte(fd, kWriting);
  if (deny_read) lock_byte(fd, kDenyingRead);
  if (deny_write) lock_byte(fd, kDenyingWrite);
  if (sharing == SHARE_DENY_NONE) return true;  // opens whatever else is open
  bool conflict = (reads && others_hold(fd, kDenyingRead, writes, deny_read)) ||
                  (writes && others_hold(fd, kDenyingWrite, writes, deny_write)) ||
                  (deny_read && others_hold(fd, kReading, writes, reads)) ||
                  (deny_write && others_hold(fd, kWriting, writes, writes));
  if (conflict) unlock_all(fd);
  return !conflict;
}

int new_handle() {
  for (int h = kFirstFileHandle; h < kMaxHandles; ++h)
    if (!state().handles[h].used) return h;
  return -1;
}

Handle* lookup(int handle) {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  if (handle <= 2) {
    static Handle console[3];
    console[handle] = {true, -1, Device::kConsole, handle == 0, handle != 0};
    return &console[handle];
  }
  Handle& h = state().handles[handle];
  return h.used ? &h : nullptr;
}

long g_changes_to_death = 0;
SmbRenames g_smb_renames = SmbRenames::kOff;

// A point where a file changes: the test seam's kill comes here.
void change() {
  if (g_changes_to_death > 0 && --g_changes_to_death == 0) ::kill(::getpid(), SIGKILL);
}

bool smb_magic(const struct statfs& fs) {
  // CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC, and the old smbfs.
  return fs.f_type == 0xFF534D42 || fs.f_type == 0xFE534D42 || fs.f_type == 0x517B;
}

// File systems whose locks another machine may hold.
bool network_magic(const struct statfs& fs) {
  switch (fs.f_type) {
    case 0x6969:      // NFS
    case 0x65735546:  // FUSE (sshfs and the like)
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x5346414F:  // AFS
      return true;
    default:
      return smb_magic(fs);
  }
}

int fail_with_reason(const std::string& reason) {
  state().last_error = kErrGeneralFailure;
  state().host_reason = reason;
  return -kErrGeneralFailure;
}

}  // namespace

void die_before_change(long n) { g_changes_to_death = n; }
void pretend_smb_renames(SmbRenames how) { g_smb_renames = how; }

// A /proc/self/mountinfo line: ID PARENT MAJOR:MINOR ROOT MOUNTPOINT
// OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS. The last mount of the
// device counts (one mounted over another hides it).
std::string deferred_close_mount_in(const std::string& mountinfo, unsigned major_no,
                                    unsigned minor_no) {
  const std::string device = std::to_string(major_no) + ":" + std::to_string(minor_no);
  std::string found;
  size_t start = 0;
  while (start < mountinfo.size()) {
    size_t end = mountinfo.find('\n', start);
    if (end == std::string::npos) end = mountinfo.size();
    std::vector<std::string> fields;
    for (size_t i = start; i < end;) {
      size_t j = mountinfo.find(' ', i);
      if (j == std::string::npos || j > end) j = end;
      fields.push_back(mountinfo.substr(i, j - i));
      i = j + 1;
    }
    start = end + 1;
    if (fields.size() < 7 || fields[2] != device) continue;
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) continue;
    const std::string& type = fields[dash + 1];
    if (type != "cifs" && type != "smb3") {
      found.clear();
      continue;
    }
    // The cifs client names closetimeo only where it is not its default
    // (1 second).
    std::string seconds = "1";
    const std::string options = dash + 3 < fields.size() ? "," + fields[dash + 3] + "," : ",";
    size_t at = options.find(",closetimeo=");
    if (at != std::string::npos) {
      size_t from = at + 12;
      seconds = options.substr(from, options.find(',', from) - from);
    }
    found = seconds == "0" ? "" : fields[dash + 2] + " on " + fields[4] + " (" + type +
                                      ", closetimeo=" + seconds + ")";
  }
  return found;
}

bool on_smb_share(const std::string& host_path) {
  if (g_smb_renames == SmbRenames::kNoticed) return true;
  struct statfs fs;
  return ::statfs(host_path.c_str(), &fs) == 0 && smb_magic(fs);
}

bool fd_on_smb_share(int fd) {
  if (g_smb_renames == SmbRenames::kNoticed) return true;
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 && smb_magic(fs);
}

State::~State() {
  for (Handle& h : handles)
    if (h.used && h.fd >= 0) ::close(h.fd);
}

void set_last_error(int dos_error) {
  state().last_error = dos_error;
  if (dos_error != kErrGeneralFailure) state().host_reason.clear();
}

int fail(int dos_error) {
  set_last_error(dos_error);
  return -dos_error;
}

int error_from_errno(int err) {
  state().host_reason.clear();
  switch (err) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpenFiles;
    case EBADF:
      return kErrInvalidHandle;
    case EXDEV:
      return kErrNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EROFS:
      return kErrWriteProtect;
    case EIO:
      return kErrGeneralFailure;
    case EEXIST:
      return kErrFileExists;
    case EWOULDBLOCK:
      return kErrSharingViolation;
    case ENOLCK:
      return kErrNoLocks;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kErrAccessDenied;
    default: {
      // DOS has no code for it (a stale NFS handle, a share gone away): the
      // host's reason is said as it is, never passed off as access denied.
      std::string reason = std::strerror(err);
      if (!reason.empty()) reason[0] = char(std::tolower(uint8_t(reason[0])));
      state().host_reason = reason;
      return kErrGeneralFailure;
    }
  }
}

void enter() {
  if (machine_running()) machine().safe_point();
}

uint8_t attributes_of(const std::string& host_path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return ATTR_DIRECTORY;
  return ATTR_ARCHIVE | (::access(host_path.c_str(), W_OK) != 0 ? ATTR_READ_ONLY : 0);
}

int open_handle(const HostPath& p, uint8_t mode, unsigned how) {
  if (p.error) return fail(p.error);
  uint8_t access = mode & 0x07, sharing = mode & 0x70;
  if (access > ACCESS_READWRITE || (sharing > SHARE_DENY_NONE)) return fail(kErrInvalidAccess);
  bool reads = access != ACCESS_WRITE, writes = access != ACCESS_READ;
  int h = new_handle();
  if (h < 0) return fail(kErrTooManyOpenFiles);
  Handle& slot = state().handles[h];

  if (p.device == Device::kConsole) {
    slot = {true, -1, Device::kConsole, reads, writes};
    return h;
  }
  // Write-only opens still read the descriptor so that they can hold locks.
  int flags = O_CLOEXEC | (writes ? O_RDWR : O_RDONLY) | ((how & kCreate) ? O_CREAT : 0) |
              ((how & kAppend) ? O_APPEND : 0) |
              ((how & kCreateNew) ? O_CREAT | O_EXCL | O_NOFOLLOW : 0) |
              ((how & kNoFollow) ? O_NOFOLLOW : 0);
  if (how & (kCreate | kCreateNew | kTruncate)) change();
  int fd = ::open(p.path.c_str(), flags, 0666);
  if (fd < 0 && access == ACCESS_WRITE && errno == EACCES) {
    fd = ::open(p.path.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666);
  }
  if (fd < 0) {
    int e = errno;
    if ((how & kNoFollow) && e == ELOOP) return fail_with_reason("a symbolic link, never followed");
    return fail(e == ENOENT ? not_found_error(p.path) : error_from_errno(e));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return fail(error_from_errno(e));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(kErrAccessDenied);
  }
  if (p.device == Device::kNone && !claim_sharing(fd, reads, writes, sharing)) {
    ::close(fd);
    return fail(kErrSharingViolation);
  }
  // Truncate only once the sharing check let us in: a file another node
  // holds exclusively is never emptied under it.
  if ((how & kTruncate) && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    int e = errno;
    ::close(fd);
    return fail(error_from_errno(e));
  }
  slot = {true, fd, p.device, reads, writes};
  return h;
}

int host_fd(int handle) {
  Handle* h = lookup(handle);
  return h ? h->fd : -1;
}

bool is_console_handle(int handle) {
  Handle* h = lookup(handle);
  return h && h->device == Device::kConsole;
}

bool is_null_handle(int handle) {
  Handle* h = lookup(handle);
  return h && h->device == Device::kNull;
}

long file_read(int handle, void* buf, uint16_t count) {
  Handle* h = lookup(handle);
  if (!h) return fail(kErrInvalidHandle);
  if (!h->can_read) return fail(kErrAccessDenied);
  if (h->device == Device::kConsole) return console_read(buf, count);
  for (;;) {
    ssize_t n = ::read(h->fd, buf, count);
    if (n >= 0) return n;
    if (errno != EINTR) return fail(error_from_errno(errno));
  }
}

long file_write(int handle, const void* buf, uint16_t count) {
  Handle* h = lookup(handle);
  if (!h) return fail(kErrInvalidHandle);
  if (!h->can_write) return fail(kErrAccessDenied);
  if (h->device == Device::kConsole) {
    for (uint16_t i = 0; i < count; ++i) display_output(static_cast<const uint8_t*>(buf)[i]);
    return count;
  }
  // DOS writes what fits and reports the count; a full disk shows as less.
  change();
  const char* p = static_cast<const char*>(buf);
  long done = 0;
  while (done < count) {
    ssize_t n = ::write(h->fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (done == 0 && errno != ENOSPC) return fail(error_from_errno(errno));
      break;
    }
    done += n;
  }
  return done;
}

// DOS region locks are exclusive and fail at once when another program
// holds an overlapping one. They are classic POSIX record locks, owned by
// the process: NFS (through its lock manager, NLM or NFSv4) and SMB mounts
// carry these to the server, so doors on several hosts exclude each other;
// open-file-description locks (used for the sharing modes above) reach
// fewer network file systems. Like DOS, a lock goes when its file is
// closed; unlike DOS, closing any handle of that file drops the process's
// locks on it, so a program locks through the one handle it keeps open.
int lock_region(int handle, uint32_t offset, uint32_t length, bool lock) {
  Handle* h = lookup(handle);
  if (!h || h->device == Device::kConsole) return fail(kErrInvalidHandle);
  if (h->fd < 0 || h->device == Device::kNull) return 0;
  // A write lock needs a descriptor open for writing (NFS insists on it).
  if (lock && !h->can_write) return fail(kErrAccessDenied);
  struct flock l {};
  l.l_type = lock ? F_WRLCK : F_UNLCK;
  l.l_whence = SEEK_SET;
  l.l_start = off_t(offset);
  l.l_len = off_t(length);
  if (::fcntl(h->fd, F_SETLK, &l) == 0) return 0;
  int e = errno;
  return fail(e == EACCES || e == EAGAIN ? kErrLockViolation : error_from_errno(e));
}

int set_size(int handle, uint32_t size) {
  Handle* h = lookup(handle);
  if (!h || h->device == Device::kConsole) return fail(kErrInvalidHandle);
  if (!h->can_write) return fail(kErrAccessDenied);
  if (h->fd < 0 || h->device == Device::kNull) return 0;
  change();
  if (::ftruncate(h->fd, off_t(size)) == 0) return 0;
  return fail(error_from_errno(errno));
}

}  // namespace pc::dos

namespace pc {

using namespace dos;

int dos_open(const char* path, uint8_t mode) {
  enter();
  return open_handle(resolve_path(path), mode, kOpenExisting);
}

int dos_create(const char* path) {
  enter();
  return open_handle(resolve_path(path), ACCESS_READWRITE | SHARE_COMPAT, kCreate | kTruncate);
}

int dos_create_new(const char* path) {
  enter();
  return open_handle(resolve_path(path), ACCESS_READWRITE | SHARE_COMPAT, kCreateNew);
}

int dos_commit(int handle) {
  enter();
  Handle* h = lookup(handle);
  if (!h) return fail(kErrInvalidHandle);
  if (h->fd < 0 || h->device != dos::Device::kNone) return 0;
  change();
  // A file system that keeps nothing to flush (EINVAL) has it on disk.
  if (::fsync(h->fd) == 0 || errno == EINVAL) return 0;
  return fail(error_from_errno(errno));
}

int handle_info(int handle, HandleInfo* info) {
  enter();
  Handle* h = lookup(handle);
  if (!h || h->fd < 0 || h->device != dos::Device::kNone) return fail(kErrInvalidHandle);
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return fail(error_from_errno(errno));
  // 100 ns units from 1601-01-01, as FILETIME counts.
  constexpr uint64_t kEpochTo1601 = 11644473600ull;
  auto filetime = [&](const timespec& t) {
    return (uint64_t(t.tv_sec) + kEpochTo1601) * 10000000ull + uint64_t(t.tv_nsec) / 100;
  };
  *info = {};
  info->attributes = (st.st_mode & S_IWUSR) ? ATTR_ARCHIVE : ATTR_READ_ONLY;
  info->created = filetime(st.st_ctim);
  info->accessed = filetime(st.st_atim);
  info->written = filetime(st.st_mtim);
  info->volume = uint32_t(st.st_dev);
  info->size_high = uint32_t(uint64_t(st.st_size) >> 32);
  info->size_low = uint32_t(st.st_size);
  info->links = uint32_t(st.st_nlink);
  info->index_high = uint32_t(uint64_t(st.st_ino) >> 32);
  info->index_low = uint32_t(st.st_ino);
  return 0;
}

unsigned umask(unsigned mask) { return unsigned(::umask(mode_t(mask & 0777))); }

long dos_read(int handle, void* buf, uint16_t count) {
  enter();
  return file_read(handle, buf, count);
}

long dos_write(int handle, const void* buf, uint16_t count) {
  enter();
  if (handle == 1 || handle == 2) {
    if (!buf) return fail(kErrInvalidAccess);
    return console_write(handle, buf, count);
  }
  return file_write(handle, buf, count);
}

long dos_seek(int handle, long offset, int whence) {
  enter();
  Handle* h =
      handle < 0 || handle >= kMaxHandles || handle <= 2 ? nullptr : &state().handles[handle];
  if (!h || !h->used) return fail(kErrInvalidHandle);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
    return fail(kErrInvalidFunction);
  if (h->fd < 0) return 0;
  off_t pos = ::lseek(h->fd, offset, whence);
  if (pos < 0) return fail(error_from_errno(errno));
  return long(pos);
}

int dos_close(int handle) {
  enter();
  if (handle >= 0 && handle <= 2) return 0;  // the console stays
  if (handle < 0 || handle >= kMaxHandles || !state().handles[handle].used)
    return fail(kErrInvalidHandle);
  Handle& h = state().handles[handle];
  if (h.fd >= 0) ::close(h.fd);
  h = Handle{};
  return 0;
}

bool exists(const char* path) {
  enter();
  HostPath p = resolve_path(path);
  if (p.error || p.device != dos::Device::kNone) return false;
  struct stat st;
  return ::stat(p.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int file_attributes(const char* path) {
  enter();
  HostPath p = resolve_path(path);
  if (p.error) return fail(p.error);
  if (p.device != dos::Device::kNone) return 0;
  struct stat st;
  if (::stat(p.path.c_str(), &st) != 0) {
    int e = errno;
    return fail(e == ENOENT ? not_found_error(p.path) : error_from_errno(e));
  }
  return attributes_of(p.path, st);
}

namespace {

// A renamed file is only safe on disk once its folder is.
int sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return error_from_errno(errno);
  int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : error_from_errno(errno);
  ::close(fd);
  return err;
}

}  // namespace

int rename(const char* from, const char* to) {
  enter();
  HostPath a = resolve_path(from), b = resolve_path(to);
  if (a.error) return fail(a.error);
  if (b.error) return fail(b.error);
  change();
  struct stat over;
  if (g_smb_renames != SmbRenames::kOff && ::lstat(b.path.c_str(), &over) == 0) {
    ::unlink(b.path.c_str());  // as the cifs client does before the server refuses
    return fail(kErrAccessDenied);
  }
  if (::rename(a.path.c_str(), b.path.c_str()) != 0) {
    int e = errno;
    return fail(e == ENOENT ? not_found_error(a.path) : error_from_errno(e));
  }
  std::string into = folder_of(b.path), out_of = folder_of(a.path);
  int err = sync_folder(into);
  if (!err && out_of != into) err = sync_folder(out_of);
  return err ? fail(err) : 0;
}

int remove(const char* path) {
  enter();
  HostPath p = resolve_path(path);
  if (p.error) return fail(p.error);
  struct stat st;
  if (::lstat(p.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(kErrAccessDenied);
  change();
  if (::unlink(p.path.c_str()) == 0) return 0;
  int e = errno;
  return fail(e == ENOENT ? not_found_error(p.path) : error_from_errno(e));
}

int copy_permissions(const char* from, int handle) {
  enter();
  HostPath a = resolve_path(from);
  if (a.error) return fail(a.error);
  Handle* h = lookup(handle);
  if (!h || h->fd < 0) return fail(kErrInvalidHandle);
  struct stat src, now;
  if (::stat(a.path.c_str(), &src) != 0) return fail(not_found_error(a.path));
  // Owner and group where permitted (root), else the group alone (the
  // owner's own groups); failing both is no failure.
  if (::fchown(h->fd, src.st_uid, src.st_gid) != 0) (void)::fchown(h->fd, uid_t(-1), src.st_gid);
  if (::fstat(h->fd, &now) != 0) return fail(error_from_errno(errno));
  mode_t mode = src.st_mode & 0777;
  if (S_ISDIR(src.st_mode)) {
    // A file made in a folder: its read and write bits, less the umask.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= 0666 & ~mask;
  }
  // Group bits meant for another group would let this one in.
  if (now.st_gid != src.st_gid) mode = (mode & ~mode_t(070)) | (mode & 070 & ((mode & 007) << 3));
  if (::fchmod(h->fd, mode) != 0) return fail(error_from_errno(errno));
  return 0;
}

int dos_extended_open(const char* path, uint8_t mode, uint8_t action, int* taken) {
  enter();
  HostPath p = resolve_path(path);
  if (action & OPEN_IF_EXISTS) {
    int h = open_handle(p, mode, kOpenExisting);
    if (h >= 0 || last_error() != kErrFileNotFound || !(action & CREATE_IF_MISSING)) {
      if (h >= 0 && taken) *taken = 1;
      return h;
    }
  }
  if (!(action & CREATE_IF_MISSING)) return fail(kErrFileExists);
  // Made through a symbolic link that leads nowhere yet, as a C runtime's
  // fopen does; exclusively when the caller would fail on an existing file.
  int h = open_handle(p, mode, (action & OPEN_IF_EXISTS) ? kCreate : kCreateNew);
  if (h >= 0 && taken) *taken = 2;
  return h;
}

int dos_open_no_link(const char* path, uint8_t mode) {
  enter();
  return open_handle(resolve_path(path), mode, kOpenExisting | kNoFollow);
}

bool rename_over_open_refused(const char* path) {
  enter();
  HostPath p = resolve_path(path);
  return !p.error && p.device == dos::Device::kNone && on_smb_share(folder_of(p.path));
}

int lock_holder(int handle, long offset, long length) {
  enter();
  Handle* h = lookup(handle);
  if (!h || h->fd < 0 || h->device != dos::Device::kNone) return 0;
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = off_t(offset);
  l.l_len = off_t(length);
  if (::fcntl(h->fd, F_GETLK, &l) != 0 || l.l_type == F_UNLCK) return 0;
  // The asking process itself never holds a lock that keeps it out: the
  // cifs client answers so for a lock the server holds for someone else.
  if (l.l_pid > 0 && l.l_pid != ::getpid()) return int(l.l_pid);
  // No process of ours: an open-file lock here, or a holder the lock
  // manager of a network file system does not name.
  struct statfs fs;
  bool network = ::fstatfs(h->fd, &fs) == 0 && network_magic(fs);
  return network ? LOCK_HOLDER_ELSEWHERE : LOCK_HOLDER_HERE;
}

const char* deferred_close_mount(const char* path) {
  enter();
  HostPath p = resolve_path(path);
  struct stat st;
  if (p.error || p.device != dos::Device::kNone || ::stat(folder_of(p.path).c_str(), &st) != 0)
    return nullptr;
  FILE* f = std::fopen("/proc/self/mountinfo", "r");
  if (!f) return nullptr;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  static std::string mount;
  mount = dos::deferred_close_mount_in(text, major(st.st_dev), minor(st.st_dev));
  return mount.empty() ? nullptr : mount.c_str();
}

int lock(int handle, long offset, long length) {
  enter();
  return lock_region(handle, uint32_t(offset), uint32_t(length), true) < 0 ? -1 : 0;
}

int unlock(int handle, long offset, long length) {
  enter();
  return lock_region(handle, uint32_t(offset), uint32_t(length), false) < 0 ? -1 : 0;
}

int chsize(int handle, long size) {
  enter();
  if (size < 0) {
    fail(kErrInvalidAccess);
    return -1;
  }
  return set_size(handle, uint32_t(size)) < 0 ? -1 : 0;
}

int last_error() { return dos::state().last_error; }

const char* dos_error_text(int code) {
  switch (code) {
    case kErrInvalidFunction:
      return "invalid function";
    case kErrFileNotFound:
      return "file not found";
    case kErrPathNotFound:
      return "path not found";
    case kErrTooManyOpenFiles:
      return "too many open files";
    case kErrAccessDenied:
      return "access denied";
    case kErrInvalidHandle:
      return "invalid handle";
    case kErrInvalidAccess:
      return "invalid access";
    case kErrNotSameDevice:
      return "not the same device";
    case kErrNoMoreFiles:
      return "no more files";
    case kErrWriteProtect:
      return "write-protected";
    case kErrGeneralFailure:
      if (!dos::state().host_reason.empty()) return dos::state().host_reason.c_str();
      return "general failure (I/O error)";
    case kErrSharingViolation:
      return "sharing violation";
    case kErrLockViolation:
      return "lock violation";
    case kErrNoLocks:
      return "no locks available";
    case kErrDiskFull:
      return "disk full";
    case kErrFileExists:
      return "file exists";
    default:
      return "DOS error";
  }
}

}  // namespace pc
