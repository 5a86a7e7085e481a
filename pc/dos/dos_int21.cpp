// INT 21h: the DOS functions the door and its runtime use. Console output
// (02h, 06h, 09h, and 40h on the console handles) goes to the ANSI console
// driver one byte at a time; what the runtime writes to handle 2 also
// reaches the host's standard error (stderr_relay.cpp). Files go to the
// handle layer.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/drivers/ansi_console.h"
#include "pc/host_console.h"

namespace pc {

namespace {

std::vector<Handler>& handler_table() { return dos::state().handler_table; }

void set_carry(Regs& r, bool on) {
  r.x.flags = uint16_t(on ? (r.x.flags | FLAG_CARRY) : (r.x.flags & ~FLAG_CARRY));
}

void succeed(Regs& r, uint16_t ax) {
  r.x.ax = ax;
  set_carry(r, false);
}

void report(Regs& r, long result) {
  if (result < 0) {
    r.x.ax = uint16_t(-result);
    set_carry(r, true);
  } else {
    succeed(r, uint16_t(result));
  }
}

// An ASCIZ name at seg:off, at most a DOS path's length.
std::string asciz(uint16_t seg, uint16_t off) {
  std::string s;
  for (uint16_t i = 0; i < 128; ++i) {
    char c = char(*far_ptr(seg, uint16_t(off + i)));
    if (!c) break;
    s += c;
  }
  return s;
}

// The date and time of day, taken apart once per second of the clock: a
// program asks at every key poll.
struct tm local_time(Nanos* now_out) {
  Machine& m = machine();
  Nanos now = m.clock().now();
  int64_t seconds = m.clock().local_seconds(now);
  dos::State& dos = dos::state();
  if (seconds != dos.time_seconds) {
    time_t t = time_t(seconds);
    dos.time_of_day = {};
    gmtime_r(&t, &dos.time_of_day);  // the seconds already count local time
    dos.time_seconds = seconds;
  }
  if (now_out) *now_out = now;
  return dos.time_of_day;
}

uint8_t read_key_if_any(bool* got) {
  Regs r{};
  r.h.ah = 0x01;
  int86(0x16, &r, &r);
  *got = (r.x.flags & FLAG_ZERO) == 0;
  if (!*got) return 0;
  r.h.ah = 0x00;
  int86(0x16, &r, &r);
  return r.h.al;
}

// A buffer at DS:DX is CX bytes of one segment: the offset wraps at 64K
// as the 8086's does, and nothing is touched beyond the 1 MiB.
std::vector<uint8_t> copy_from(uint16_t seg, uint16_t off, uint16_t count) {
  std::vector<uint8_t> bytes(count);
  for (uint16_t i = 0; i < count; ++i) bytes[i] = *far_ptr(seg, uint16_t(off + i));
  return bytes;
}

void copy_to(uint16_t seg, uint16_t off, const uint8_t* bytes, long count) {
  for (long i = 0; i < count; ++i) *far_ptr(seg, uint16_t(off + i)) = bytes[i];
}

void read_handle(Regs& r, SRegs& s) {
  std::vector<uint8_t> bytes(r.x.cx);
  long n = dos::file_read(r.x.bx, bytes.data(), r.x.cx);
  if (n > 0) copy_to(s.ds, r.x.dx, bytes.data(), n);
  report(r, n);
}

void write_handle(Regs& r, SRegs& s) {
  int h = r.x.bx;
  uint16_t n = r.x.cx;
  if (dos::is_console_handle(h)) {
    for (uint16_t i = 0; i < n; ++i) dos::display_output(*far_ptr(s.ds, uint16_t(r.x.dx + i)));
    succeed(r, n);
    return;
  }
  int fd = dos::host_fd(h);
  if (n == 0 && fd >= 0) {  // a write of nothing cuts the file here
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    report(r, pos >= 0 ? dos::set_size(h, uint32_t(pos)) : dos::fail(dos::error_from_errno(errno)));
    return;
  }
  report(r, dos::file_write(h, copy_from(s.ds, r.x.dx, n).data(), n));
}

// IOCTL 00h, device information, as DX. Standard input is the console
// only while someone can type on it; without a keyboard it is the NUL
// device, as after CTTY NUL.
constexpr uint16_t kInfoConsole = 0x80D3;  // character device: console in and out
constexpr uint16_t kInfoNul = 0x8084;      // character device: NUL
constexpr uint16_t kInfoFileOnC = 0x0002;  // a disk file, drive C:

void device_information(Regs& r) {
  int h = r.x.bx;
  if (dos::host_fd(h) < 0 && !dos::is_console_handle(h)) {
    report(r, -dos::kErrInvalidHandle);
    return;
  }
  uint16_t info = kInfoFileOnC;
  if (dos::is_console_handle(h)) {
    info = h == 0 && !keyboard_present() ? kInfoNul : kInfoConsole;
  } else if (dos::is_null_handle(h)) {
    info = kInfoNul;
  }
  r.x.dx = info;
  succeed(r, info);
}

void find_into_dta(Regs& r, long result, const FindData& found) {
  const dos::State& dos = dos::state();
  if (result >= 0) std::memcpy(far_ptr(dos.dta_seg, dos.dta_off), &found, sizeof found);
  report(r, result);
}

[[gnu::noinline]] void other_dos_call(Machine& m, Regs& r, SRegs& s);

// Display output, the call a program makes for every character, stays a
// small function of its own; every other call goes on to the full switch.
void int21(Regs& r, SRegs& s) {
  Machine& m = machine();
  if (r.h.ah == 0x02) [[likely]] {
    uint8_t c = r.h.dl;
    m.dos->ansi.put(c);
    r.h.al = c;
    return;
  }
  other_dos_call(m, r, s);
}

void other_dos_call(Machine& m, Regs& r, SRegs& s) {
  switch (r.h.ah) {
    case 0x06:  // direct console I/O
      if (r.h.dl != 0xFF) {
        dos::display_output(r.h.dl);
        r.h.al = r.h.dl;
      } else {
        bool got;
        r.h.al = read_key_if_any(&got);
        r.x.flags = uint16_t(got ? (r.x.flags & ~FLAG_ZERO) : (r.x.flags | FLAG_ZERO));
      }
      return;
    case 0x09: {  // display string ending in '$'
      for (uint16_t i = 0; i < 0xFFFF; ++i) {
        uint8_t c = *far_ptr(s.ds, uint16_t(r.x.dx + i));
        if (c == '$') break;
        dos::display_output(c);
      }
      r.h.al = '$';
      return;
    }
    case 0x25: {  // set interrupt vector from DS:DX
      auto& table = handler_table();
      if (s.ds == 0 && r.x.dx == 0) {
        m.set_vector(r.h.al, nullptr);
      } else if (s.ds == dos::kHandlerSeg && r.x.dx % 4 == 0 && r.x.dx / 4u < table.size()) {
        m.set_vector(r.h.al, table[r.x.dx / 4]);
      }  // an address no handler has is not something this PC can jump to
      return;
    }
    case 0x35: {  // get interrupt vector into ES:BX
      uint32_t a = handler_address(m.vector(r.h.al));
      s.es = uint16_t(a >> 16);
      r.x.bx = uint16_t(a);
      return;
    }
    case 0x1A:  // set disk transfer area to DS:DX
      dos::state().dta_seg = s.ds;
      dos::state().dta_off = r.x.dx;
      return;
    case 0x2F:  // get disk transfer area into ES:BX
      s.es = dos::state().dta_seg;
      r.x.bx = dos::state().dta_off;
      return;
    case 0x2A: {  // get date
      struct tm tm = local_time(nullptr);
      r.x.cx = uint16_t(tm.tm_year + 1900);
      r.h.dh = uint8_t(tm.tm_mon + 1);
      r.h.dl = uint8_t(tm.tm_mday);
      r.h.al = uint8_t(tm.tm_wday);
      return;
    }
    case 0x2C: {  // get time
      Nanos now;
      struct tm tm = local_time(&now);
      r.h.ch = uint8_t(tm.tm_hour);
      r.h.cl = uint8_t(tm.tm_min);
      r.h.dh = uint8_t(tm.tm_sec);
      r.h.dl = uint8_t((now % kSecond) / (kSecond / 100));
      return;
    }
    case 0x30:  // DOS 6.22
      r.h.al = 6;
      r.h.ah = 22;
      r.x.bx = 0;
      r.x.cx = 0;
      return;
    case 0x3C:  // create
      report(r, dos::open_handle(dos::resolve_path(asciz(s.ds, r.x.dx).c_str()),
                                 ACCESS_READWRITE | SHARE_COMPAT, dos::kCreate | dos::kTruncate));
      return;
    case 0x3D:  // open
      report(r, dos::open_handle(dos::resolve_path(asciz(s.ds, r.x.dx).c_str()), r.h.al,
                                 dos::kOpenExisting));
      return;
    case 0x3E:  // close
      report(r, dos_close(r.x.bx));
      return;
    case 0x3F:  // read
      read_handle(r, s);
      return;
    case 0x40:  // write
      write_handle(r, s);
      return;
    case 0x41:  // delete
      report(r, remove(asciz(s.ds, r.x.dx).c_str()));
      return;
    case 0x42: {  // seek: CX:DX from the origin in AL; DX:AX the new position
      long off = long(int32_t(uint32_t(r.x.cx) << 16 | r.x.dx));
      long pos = dos_seek(r.x.bx, off, r.h.al);
      if (pos < 0) {
        report(r, pos);
      } else {
        succeed(r, uint16_t(pos));
        r.x.dx = uint16_t(uint32_t(pos) >> 16);
      }
      return;
    }
    case 0x44:  // IOCTL: device information (00h) only
      if (r.h.al == 0x00) {
        device_information(r);
      } else {
        report(r, -dos::kErrInvalidFunction);
      }
      return;
    case 0x5C: {  // lock (AL 0) or unlock (AL 1) CX:DX offset, SI:DI length of handle BX
      if (r.h.al > 1) {
        report(r, -dos::kErrInvalidFunction);
        return;
      }
      uint32_t off = uint32_t(r.x.cx) << 16 | r.x.dx, len = uint32_t(r.x.si) << 16 | r.x.di;
      report(r, dos::lock_region(r.x.bx, off, len, r.h.al == 0));
      return;
    }
    case 0x4E: {  // find first matching DS:DX with attributes CX
      FindData found{};
      long result = dos::find_first(asciz(s.ds, r.x.dx).c_str(), r.h.cl, &found);
      find_into_dta(r, result, found);
      return;
    }
    case 0x4F: {  // find next, from the search in the DTA
      FindData found;
      std::memcpy(&found, far_ptr(dos::state().dta_seg, dos::state().dta_off), sizeof found);
      find_into_dta(r, dos::find_next(&found), found);
      return;
    }
    case 0x5B:  // create a new file: fails when the name exists
      report(r, dos::open_handle(dos::resolve_path(asciz(s.ds, r.x.dx).c_str()),
                                 ACCESS_READWRITE | SHARE_COMPAT, dos::kCreateNew));
      return;
    case 0x60: {  // true name of DS:SI into ES:DI (128 bytes)
      char name[128];
      if (truename(asciz(s.ds, r.x.si).c_str(), name, sizeof name) != 0) {
        report(r, -last_error());
        return;
      }
      copy_to(s.es, r.x.di, reinterpret_cast<const uint8_t*>(name), long(std::strlen(name) + 1));
      succeed(r, 0);
      return;
    }
    case 0x71:  // long-name functions: 71A6h, what the file behind handle BX is, to DS:DX
      if (r.h.al == 0xA6) {
        HandleInfo info;
        long result = handle_info(r.x.bx, &info);
        if (result == 0)
          copy_to(s.ds, r.x.dx, reinterpret_cast<const uint8_t*>(&info), long(sizeof info));
        report(r, result);
      } else {
        report(r, -dos::kErrInvalidFunction);
      }
      return;
    case 0x68:  // commit file BX
      report(r, dos_commit(r.x.bx));
      return;
    case 0x4C:  // terminate with a return code
      pc::exit(r.h.al);
    default:
      report(r, -dos::kErrInvalidFunction);
      return;
  }
}

}  // namespace

uint32_t handler_address(Handler h) {
  if (!h) return 0;
  auto& table = handler_table();
  size_t i = 0;
  while (i < table.size() && table[i] != h) ++i;
  if (i == table.size()) table.push_back(h);
  return uint32_t(dos::kHandlerSeg) << 16 | uint32_t(i * 4);
}

namespace dos {

void display_output(uint8_t c) { state().ansi.put(c); }

long console_write(int handle, const void* buf, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  if (!machine_running()) {  // no PC yet: straight to the host's stream
    ssize_t n = ::write(handle == 2 ? 2 : 1, p, count);
    return n < 0 ? fail(error_from_errno(errno)) : long(n);
  }
  size_t done = 0;
  while (done < count) {
    uint16_t n = uint16_t(std::min<size_t>(count - done, 0xFFFF));
    std::memcpy(far_ptr(TRANSFER_SEG, 0), p + done, n);
    Regs r{};
    SRegs s{};
    r.h.ah = 0x40;
    r.x.bx = uint16_t(handle);
    r.x.cx = n;
    r.x.dx = 0;
    s.ds = TRANSFER_SEG;
    HostConsole* host = handle == 2 ? host_console() : nullptr;
    if (host) host->stderr_writing(true);
    int86x(0x21, &r, &r, &s);
    if (host) host->stderr_writing(false);
    if (r.x.cflag) return done ? long(done) : fail(r.x.ax);
    // Taken here, not in the DOS function itself: a program's DOS filter
    // (the door kit's status-row guard) may write the bytes to the screen
    // itself and never pass the call on.
    if (host) host->stderr_write(p + done, r.x.ax);
    done += r.x.ax;
    if (r.x.ax < n) break;
  }
  return long(done);
}

// Line input from the keyboard, echoed, as DOS reads its standard input:
// the line ends with Enter and comes back with CR LF.
long console_read(void* buf, uint16_t count) {
  if (!machine_running()) {
    ssize_t n = ::read(0, buf, count);
    return n < 0 ? fail(error_from_errno(errno)) : long(n);
  }
  if (!keyboard_present()) return 0;  // standard input is NUL: at its end
  std::string line;
  for (;;) {
    Regs r{};
    r.h.ah = 0x00;
    int86(0x16, &r, &r);
    uint8_t c = r.h.al;
    if (c == '\r') break;
    if (c == 0x08) {
      if (!line.empty()) {
        line.pop_back();
        for (uint8_t e : {uint8_t(0x08), uint8_t(' '), uint8_t(0x08)}) display_output(e);
      }
      continue;
    }
    if (c == 0 || line.size() >= 126) continue;  // extended keys are not text
    line += char(c);
    display_output(c);
  }
  display_output('\r');
  display_output('\n');
  line += "\r\n";
  size_t n = std::min<size_t>(line.size(), count);
  std::memcpy(buf, line.data(), n);
  return long(n);
}

void install_int21(Machine& m) { m.set_vector(0x21, int21); }

}  // namespace dos

}  // namespace pc
