// The door's stdio: streams over DOS handles. Text streams write "\n" as
// CR LF, read CR LF as "\n" and end at Ctrl-Z; binary streams are raw.
// Reads are buffered. Every write call reaches the file in one write
// before it returns, so nothing waits in memory and lines appended by
// several nodes to one log never mix inside a line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/dos/dos.h"

namespace pc {

struct File {
  int handle = -1;
  int fd = -1;           // host descriptor; -1 for the console
  bool console = false;  // CON: output goes through INT 21h 40h
  bool text = true;
  bool append = false;
  bool can_read = false, can_write = false;
  bool eof = false, error = false;
  char rbuf[4096];
  size_t rpos = 0, rlen = 0;
};

namespace {

constexpr uint8_t kCtrlZ = 0x1A;

// Parses an fopen mode into DOS access and how to open.
bool parse_mode(const char* mode, uint8_t* access, unsigned* how, bool* text, bool* append) {
  if (!mode) return false;
  char kind = mode[0];
  bool plus = false;
  *text = true;
  for (const char* m = mode + 1; *m; ++m) {
    if (*m == '+')
      plus = true;
    else if (*m == 'b')
      *text = false;
    else if (*m == 't')
      *text = true;
    else
      return false;
  }
  *append = false;
  switch (kind) {
    case 'r':
      *access = plus ? ACCESS_READWRITE : ACCESS_READ;
      *how = dos::kOpenExisting;
      break;
    case 'w':
      *access = plus ? ACCESS_READWRITE : ACCESS_WRITE;
      *how = dos::kCreate | dos::kTruncate;
      break;
    case 'a':
      *access = plus ? ACCESS_READWRITE : ACCESS_WRITE;
      *how = dos::kCreate | dos::kAppend;
      *append = true;
      break;
    default:
      return false;
  }
  return true;
}

// A DOS editor may have left a Ctrl-Z at the end of a text file; text
// written after it would be invisible to every DOS reader, so appending
// starts where the Ctrl-Z was.
void drop_trailing_ctrl_z(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
  uint8_t last = 0;
  if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last == kCtrlZ)
    (void)::ftruncate(fd, st.st_size - 1);
}

// Gives back read-ahead, so the descriptor is where the program thinks.
void drop_read_buffer(File* f) {
  if (f->rpos < f->rlen && f->fd >= 0 && !f->append)
    ::lseek(f->fd, -off_t(f->rlen - f->rpos), SEEK_CUR);
  f->rpos = f->rlen = 0;
}

bool fill(File* f) {
  if (f->rpos < f->rlen) return true;
  f->rpos = f->rlen = 0;
  long n;
  if (f->console) {
    n = dos_read(f->handle, f->rbuf, sizeof f->rbuf);
  } else {
    do n = ::read(f->fd, f->rbuf, sizeof f->rbuf);
    while (n < 0 && errno == EINTR);
    if (n < 0) dos::set_last_error(dos::error_from_errno(errno));
  }
  if (n < 0) {
    f->error = true;
    return false;
  }
  if (n == 0) {
    f->eof = true;
    return false;
  }
  f->rlen = size_t(n);
  return true;
}

// One byte of the stream as the program reads it, or EOF.
int get(File* f) {
  if (!f->can_read || f->eof) {
    if (!f->can_read) f->error = true;
    return EOF;
  }
  if (!fill(f)) return EOF;
  uint8_t c = uint8_t(f->rbuf[f->rpos]);
  if (f->text) {
    if (c == kCtrlZ) {  // the end of a text file; the Ctrl-Z stays unread
      f->eof = true;
      return EOF;
    }
    if (c == '\r') {
      ++f->rpos;
      if (fill(f) && f->rbuf[f->rpos] == '\n') {
        ++f->rpos;
        return '\n';
      }
      f->eof = false;  // a CR at the very end is just a CR
      return '\r';
    }
  }
  ++f->rpos;
  return c;
}

// Writes the bytes of one call, translated, in a single write.
bool put(File* f, const void* data, size_t n) {
  if (!f->can_write) {
    f->error = true;
    dos::set_last_error(dos::kErrAccessDenied);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  std::string text;
  if (f->text && std::memchr(p, '\n', n)) {
    text.reserve(n + n / 8);
    for (size_t i = 0; i < n; ++i) {
      if (p[i] == '\n') text += '\r';
      text += p[i];
    }
    p = text.data();
    n = text.size();
  }
  drop_read_buffer(f);
  if (f->console) {
    long done = dos::console_write(f->handle, p, n);
    if (done < long(n)) f->error = true;
    return !f->error;
  }
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(f->fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      dos::set_last_error(w < 0 ? dos::error_from_errno(errno) : dos::kErrDiskFull);
      f->error = true;
      return false;
    }
    done += size_t(w);
  }
  return true;
}

File* console_stream(int handle) {
  static File streams[3];
  File* f = &streams[handle];
  if (f->handle < 0) {
    f->handle = handle;
    f->console = true;
    f->can_read = handle == 0;
    f->can_write = handle != 0;
  }
  return f;
}

File* stream_on(int handle, uint8_t access, bool text, bool append) {
  File* f = new File;
  f->handle = handle;
  f->fd = dos::host_fd(handle);
  f->console = dos::is_console_handle(handle);
  f->text = text;
  f->append = append;
  f->can_read = access != ACCESS_WRITE;
  f->can_write = access != ACCESS_READ;
  if (append && text && f->fd >= 0) drop_trailing_ctrl_z(f->fd);
  return f;
}

}  // namespace

File* stdout_stream() { return console_stream(1); }
File* stderr_stream() { return console_stream(2); }

File* fopen(const char* path, const char* mode) {
  dos::enter();
  uint8_t access;
  unsigned how;
  bool text, append;
  if (!parse_mode(mode, &access, &how, &text, &append)) {
    dos::set_last_error(dos::kErrInvalidAccess);
    return nullptr;
  }
  int h = dos::open_handle(dos::resolve_path(path), access | SHARE_COMPAT, how);
  if (h < 0) return nullptr;
  return stream_on(h, access, text, append);
}

File* fdopen(int handle, const char* mode) {
  dos::enter();
  uint8_t access;
  unsigned how;
  bool text, append;
  if (handle <= 2 || dos::host_fd(handle) < 0) {  // a file's handle, not the console's
    dos::set_last_error(dos::kErrInvalidHandle);
    return nullptr;
  }
  if (!parse_mode(mode, &access, &how, &text, &append)) {
    dos::set_last_error(dos::kErrInvalidAccess);
    return nullptr;
  }
  return stream_on(handle, access, text, append);
}

int fclose(File* f) {
  dos::enter();
  if (!f) return EOF;
  if (f->handle <= 2) return 0;  // the standard streams stay open
  int h = f->handle;
  delete f;
  return dos_close(h) == 0 ? 0 : EOF;
}

size_t fread(void* buf, size_t size, size_t count, File* f) {
  dos::enter();
  if (!f || size == 0 || count == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buf);
  size_t want = size * count, got = 0;
  if (!f->text) {
    if (!f->can_read) {
      f->error = true;
      return 0;
    }
    while (got < want && !f->eof) {
      if (!fill(f)) break;
      size_t n = std::min(want - got, f->rlen - f->rpos);
      std::memcpy(out + got, f->rbuf + f->rpos, n);
      f->rpos += n;
      got += n;
    }
    return got / size;
  }
  while (got < want) {
    int c = get(f);
    if (c == EOF) break;
    out[got++] = uint8_t(c);
  }
  return got / size;
}

size_t fwrite(const void* buf, size_t size, size_t count, File* f) {
  dos::enter();
  if (!f || size == 0 || count == 0) return 0;
  return put(f, buf, size * count) ? count : 0;
}

char* fgets(char* buf, int size, File* f) {
  dos::enter();
  if (!f || !buf || size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = get(f);
    if (c == EOF) break;
    buf[n++] = char(c);
    if (c == '\n') break;
  }
  if (n == 0 && size > 1) return nullptr;
  buf[n] = '\0';
  return buf;
}

int fgetc(File* f) {
  dos::enter();
  return f ? get(f) : EOF;
}

int fputc(int c, File* f) {
  dos::enter();
  char b = char(c);
  return f && put(f, &b, 1) ? uint8_t(b) : EOF;
}

int fputs(const char* s, File* f) {
  dos::enter();
  return f && s && put(f, s, std::strlen(s)) ? 0 : EOF;
}

int vfprintf(File* f, const char* fmt, va_list ap) {
  dos::enter();
  if (!f || !fmt) return -1;
  char small[512];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return -1;
  if (size_t(n) < sizeof small) return put(f, small, size_t(n)) ? n : -1;
  std::string big(size_t(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  return put(f, big.data(), size_t(n)) ? n : -1;
}

int fprintf(File* f, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vfprintf(f, fmt, ap);
  va_end(ap);
  return n;
}

int fseek(File* f, long offset, int whence) {
  dos::enter();
  if (!f || (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)) return -1;
  if (f->console) return 0;
  if (whence == SEEK_CUR) offset -= long(f->rlen - f->rpos);
  f->rpos = f->rlen = 0;
  if (::lseek(f->fd, offset, whence) < 0) {
    dos::set_last_error(dos::error_from_errno(errno));  // as INT 21h 42h says it
    return -1;
  }
  f->eof = false;
  return 0;
}

long ftell(File* f) {
  dos::enter();
  if (!f) return -1;
  if (f->console) return 0;
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0) return -1;
  return long(pos) - long(f->rlen - f->rpos);
}

int fileno(File* f) { return f ? f->handle : -1; }

int feof(File* f) { return f && f->eof ? 1 : 0; }
int ferror(File* f) { return f && f->error ? 1 : 0; }
int fflush(File* f) {
  (void)f;  // writes never wait in a buffer
  return 0;
}

int fsync(File* f) {
  if (!f) return EOF;
  if (f->console) return 0;
  return dos_commit(f->handle) == 0 ? 0 : EOF;
}

void rewind(File* f) {
  if (!f) return;
  fseek(f, 0, SEEK_SET);
  f->error = false;
}

int vprintf(const char* fmt, va_list ap) { return vfprintf(console_stream(1), fmt, ap); }

int printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vprintf(fmt, ap);
  va_end(ap);
  return n;
}

int puts(const char* s) {
  File* out = console_stream(1);
  if (!s) return EOF;
  std::string line = std::string(s) + "\n";
  return put(out, line.data(), line.size()) ? 0 : EOF;
}

}  // namespace pc
