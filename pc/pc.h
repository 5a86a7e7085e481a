// The virtual PC as a DOS program sees it: registers and software
// interrupts, I/O ports, the interrupt flag, the vector table, conventional
// memory, and the DOS C runtime. Everything a door does to the machine goes
// through these calls; each of them is a safe point at which pending
// hardware interrupts are delivered (when the interrupt flag is set).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace pc {

// ---------------------------------------------------------------- registers
// The layout of a DOS compiler's REGS union: r.x.ax or r.h.ah.
struct WordRegs {
  uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct ByteRegs {
  uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union Regs {
  WordRegs x;
  ByteRegs h;
};
struct SRegs {
  uint16_t es, cs, ss, ds;
};

constexpr uint16_t FLAG_CARRY = 0x0001;
constexpr uint16_t FLAG_ZERO = 0x0040;
constexpr uint16_t FLAG_INTERRUPT = 0x0200;

// ------------------------------------------------------------- interrupts
// A vector holds a handler. A software interrupt handler reads its
// arguments from r and s and leaves its results there (carry and zero in
// r.x.flags). A hardware interrupt handler is called with zeroed registers.
// Handlers chain by calling the handler they replaced with the same r, s.
using Handler = void (*)(Regs& r, SRegs& s);

Handler get_vector(uint8_t n);
void set_vector(uint8_t n, Handler h);
// The far address (segment << 16 | offset) that stands for a handler in
// DOS functions 25h (DS:DX) and 35h (ES:BX); 0 for no handler.
uint32_t handler_address(Handler h);

// INT n. The handler runs with the interrupt flag clear; the flag is put
// back as it was when the handler returns (IRET). out.x.cflag is set from
// the carry flag the handler left. Returns out.x.ax. Inline, with the
// port bus, below.

// The interrupt flag: cli, sti, interrupts_enabled, and PUSHF/CLI and
// POPF for code that may already run with interrupts off
// (save_flags_cli, restore_flags). Inline, with the port bus, below.

// ------------------------------------------------ the PC's line service
// A vendor extension on the multiplex interrupt (INT 2Fh, AH =
// LINE_SERVICE_ID), as a resident driver offers one: a program puts a COM
// port that has nothing on its line onto a connection that the host handed
// it as an open handle (the handle a DOOR32.SYS names). The PC's own COM
// ports stay as their PC_COMn settings wired them; a port with a line is
// never changed.
//   AL = 00h  installation check: AL = FFh and BX = LINE_SERVICE_SIGNATURE
//             when the service is there.
//   AL = 01h  wire COM port DX (0 = COM1, as INT 14h counts them) to host
//             handle BX: a socket, or a terminal (raw mode, its modem
//             lines). CL = LINE_WIRE_TELNET: the connection speaks telnet,
//             which the PC then handles unless PC_COMn_TELNET is 0;
//             LINE_WIRE_SOCKET or LINE_WIRE_SERIAL: the handle must be a
//             socket, or a terminal that is not the sysop's console.
//             Handles 0 to 2 are the program's own standard input, output
//             and error, never a caller's line (PC_COMn=stdio says that).
//             Carry clear: wired. Carry set: AX is a LINE_ERR_ code.
//   AL = 02h  what is on COM port DX's line: carry clear and AX =
//             LINE_HAS_MODEM for a serial device with its own modem lines,
//             whose carrier may drop and come back; AX = 0 for a socket,
//             pipe or terminal, where the host's hang-up is final at once.
//             Carry set, AX = LINE_ERR_NO_PORT: no such port, or nothing
//             on its line.
//   AL = 03h  COM port DX: AX = 1 when it has a line (also one that waits
//             for its caller), 2 when its line belongs to the resident
//             INT 14h driver (PC_FOSSIL, PC_DIGIBOARD), not to the UART, 0
//             when nothing is on it; carry set and AX = LINE_ERR_NO_PORT for
//             no such port.
//   AL = 04h  COM port DX: a line that waits for its caller (Callers::
//             kWhenAsked) waits for him now. Carry clear: the port has its
//             line, or never waited. Carry set: AX = LINE_ERR_NO_CALLER,
//             and the PC has said why on standard error (PC_COMn: ...).
// Other AH values go on to the handler the service replaced.
constexpr uint8_t LINE_SERVICE_ID = 0xD7;
constexpr uint16_t LINE_SERVICE_SIGNATURE = 0x4C57;  // "WL"
constexpr uint8_t LINE_SERVICE_CHECK = 0x00;
constexpr uint8_t LINE_SERVICE_WIRE = 0x01;
constexpr uint8_t LINE_SERVICE_STATUS = 0x02;
constexpr uint8_t LINE_SERVICE_STATE = 0x03;
constexpr uint8_t LINE_SERVICE_TAKE_CALLER = 0x04;
constexpr uint8_t LINE_WIRE_TELNET = 0x01;
constexpr uint8_t LINE_WIRE_SOCKET = 0x02;
constexpr uint8_t LINE_WIRE_SERIAL = 0x04;
constexpr uint16_t LINE_HAS_MODEM = 0x0001;
constexpr uint16_t LINE_ERR_NO_PORT = 1;     // DX names no COM port of this PC
constexpr uint16_t LINE_ERR_HAS_LINE = 2;    // the port has a line already (PC_COMn)
constexpr uint16_t LINE_ERR_NOT_OPEN = 3;    // no handle BX was handed to the program
constexpr uint16_t LINE_ERR_NOT_A_LINE = 4;  // handle BX is neither a socket nor a terminal
constexpr uint16_t LINE_ERR_SETUP = 5;       // the terminal's modes cannot be set
constexpr uint16_t LINE_ERR_STDIO = 6;       // handle BX is standard input, output or error
constexpr uint16_t LINE_ERR_NOT_SOCKET = 7;  // LINE_WIRE_SOCKET, but BX is no socket
constexpr uint16_t LINE_ERR_NOT_SERIAL = 8;  // LINE_WIRE_SERIAL, but BX is no terminal
constexpr uint16_t LINE_ERR_CONSOLE = 9;     // handle BX is the sysop's own terminal
constexpr uint16_t LINE_ERR_NO_CALLER = 10;  // the line that waited got no caller

// ---------------------------------------------- the PC's console service
// A vendor extension on the multiplex interrupt (INT 2Fh, AH =
// CONSOLE_SERVICE_ID): a program tells the sysop's console who is on line,
// for a sysop who attaches to a headless PC from elsewhere
// (PC_CONSOLE=attach:PATH) and for the list of nodes.
//   AL = 00h  installation check: AL = FFh and BX = CONSOLE_SERVICE_SIGNATURE.
//   AL = 01h  the caller: DS:SI his name, ASCIZ in code page 437 (the first
//             CONSOLE_NAME_MAX bytes count), CX the minutes he has left
//             (signed; CONSOLE_MINUTES_UNKNOWN: not known).
// Other AH values go on to the handler the service replaced.
constexpr uint8_t CONSOLE_SERVICE_ID = 0xD8;
constexpr uint16_t CONSOLE_SERVICE_SIGNATURE = 0x4357;  // "WC"
constexpr uint8_t CONSOLE_SERVICE_CHECK = 0x00;
constexpr uint8_t CONSOLE_SERVICE_CALLER = 0x01;
constexpr size_t CONSOLE_NAME_MAX = 40;
constexpr uint16_t CONSOLE_MINUTES_UNKNOWN = 0x8000;
// The runtime's way to make that call (the name goes through its transfer
// buffer, as its DOS calls' texts do).
void tell_console_caller(const char* name, int16_t minutes_left);

// ------------------------------------------------------------------ ports
// inp and outp are inline: a port access costs a count-down and a call of
// the register's handler (see detail::Bus below).
inline uint8_t inp(uint16_t port);
inline void outp(uint16_t port, uint8_t value);
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);

// ----------------------------------------------------------------- memory
// 1 MiB of conventional memory addressed as segment:offset.
constexpr uint16_t BIOS_DATA_SEG = 0x0040;  // tick count at 006Ch
constexpr uint16_t TEXT_SEG = 0xB800;       // 80x25 colour text, page 0
constexpr uint16_t TRANSFER_SEG = 0x9000;   // runtime's buffer for DOS calls

uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peek(uint16_t seg, uint16_t off);
void poke(uint16_t seg, uint16_t off, uint16_t value);
// Direct access for bulk copies (no safe point). Wraps at 1 MiB.
uint8_t* far_ptr(uint16_t seg, uint16_t off);

// --------------------------------------------------------- the C runtime
// Streams as a DOS compiler's runtime gives them. Text mode (the default,
// or "t") writes "\n" as CR LF and stops reading at Ctrl-Z; "b" is binary.
// Paths are DOS paths (drive letters, backslashes, any case) or host paths.
struct File;

File* fopen(const char* path, const char* mode);
int fclose(File* f);
size_t fread(void* buf, size_t size, size_t count, File* f);
size_t fwrite(const void* buf, size_t size, size_t count, File* f);
char* fgets(char* buf, int size, File* f);
int fgetc(File* f);
int fputc(int c, File* f);
int fputs(const char* s, File* f);
int fprintf(File* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(File* f, const char* fmt, va_list ap);
int fseek(File* f, long offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END
long ftell(File* f);
int feof(File* f);
int ferror(File* f);
int fflush(File* f);
int fsync(File* f);  // flush and make durable on disk
void rewind(File* f);

// The standard output and error streams (text mode): their writes go
// through INT 21h function 40h on handles 1 and 2. Each line written to
// handle 2 also reaches the host's standard error (pc/console/stderr_relay.cpp).
File* stdout_stream();
File* stderr_stream();

// Console output through INT 21h function 40h on handle 1 (so a DOS
// filter sees it).
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int vprintf(const char* fmt, va_list ap);
int puts(const char* s);

// DOS error codes, as last_error() and the negative results below give them.
constexpr int DOS_FILE_NOT_FOUND = 2;
constexpr int DOS_PATH_NOT_FOUND = 3;
constexpr int DOS_ACCESS_DENIED = 5;
constexpr int DOS_LOCK_VIOLATION = 33;
constexpr int DOS_DISK_FULL = 39;
constexpr int DOS_FILE_EXISTS = 80;
// Also every host error DOS has no code for; its text is then the host's
// own reason ("stale file handle").
constexpr int DOS_GENERAL_FAILURE = 31;

// Low-level handles, INT 21h style. mode = access | sharing, as AL of
// function 3Dh. Handles 0-2 are the console. Results below 0 are the
// negated DOS error code (2 not found, 3 path not found, 4 too many open
// files, 5 access denied, 6 invalid handle, 32 sharing violation).
constexpr uint8_t ACCESS_READ = 0x00;
constexpr uint8_t ACCESS_WRITE = 0x01;
constexpr uint8_t ACCESS_READWRITE = 0x02;
constexpr uint8_t SHARE_COMPAT = 0x00;
constexpr uint8_t SHARE_DENY_ALL = 0x10;  // exclusive
constexpr uint8_t SHARE_DENY_WRITE = 0x20;
constexpr uint8_t SHARE_DENY_READ = 0x30;
constexpr uint8_t SHARE_DENY_NONE = 0x40;

int dos_open(const char* path, uint8_t mode);
int dos_create(const char* path);  // create or truncate, read/write
// INT 21h 5Bh: creates a file that does not exist yet, read/write; error
// 80 when the name is taken, also by a symbolic link, which is never
// followed.
int dos_create_new(const char* path);
// INT 21h 6Ch, extended open: `action` says what to do when the file
// exists (OPEN_IF_EXISTS, or 0 to fail) and when it does not
// (CREATE_IF_MISSING, or 0 to fail); `taken` gets 1 when it was opened, 2
// when it was made. A new file gets 0666 less the umask.
constexpr uint8_t OPEN_IF_EXISTS = 0x01;
constexpr uint8_t CREATE_IF_MISSING = 0x10;
int dos_extended_open(const char* path, uint8_t mode, uint8_t action, int* taken);
// dos_open that refuses a symbolic link at `path` instead of following it
// (general failure, "a symbolic link, never followed").
int dos_open_no_link(const char* path, uint8_t mode);
long dos_read(int handle, void* buf, uint16_t count);
long dos_write(int handle, const void* buf, uint16_t count);
long dos_seek(int handle, long offset, int whence);
int dos_commit(int handle);  // INT 21h 68h: the file's data and size on disk
int dos_close(int handle);
// INT 21h 71A6h, as Windows 95's DOS has it: what the file behind a handle
// is now (BY_HANDLE_FILE_INFORMATION). Times count 100 ns from 1601; the
// volume and index name the file itself, and `links` is 0 once no folder
// holds it any more (removed, or another file put in its place).
struct __attribute__((packed)) HandleInfo {
  uint32_t attributes;
  uint64_t created, accessed, written;
  uint32_t volume;
  uint32_t size_high, size_low;
  uint32_t links;
  uint32_t index_high, index_low;
};
static_assert(sizeof(HandleInfo) == 52);
int handle_info(int handle, HandleInfo* info);  // 0, or the negated DOS error
File* fdopen(int handle, const char* mode);     // a stream on an open handle

// Permission bits that files created from now on do not get (the host's
// file mode creation mask, as the runtime's umask); returns the old mask.
unsigned umask(unsigned mask);
// Gives the file behind `handle` the owner, group and mode bits of the file
// at `from`, as far as this process may set them; when the group cannot be
// made the same, the file's group gets no more than everyone else has.
// From a folder it takes the folder's read and write bits (never execute),
// less the umask. 0, or the negated DOS error.
int copy_permissions(const char* from, int handle);

// Region locks, INT 21h 5Ch: exclusive, refused at once (DOS error 33)
// while another program holds an overlapping one; 0 or -1. Only a handle
// open for writing can lock. They hold across processes and hosts (POSIX
// record locks); closing any handle of the file releases them.
int lock(int handle, long offset, long length);
int unlock(int handle, long offset, long length);
// Who holds a lock that keeps `handle` from locking the region, as far as
// the host can tell: a process of this machine (its id, above 0),
// LOCK_HOLDER_HERE (a program of this machine the host does not name),
// LOCK_HOLDER_ELSEWHERE (another machine, on a network file system whose
// lock manager names no process, or names the asking process itself, as
// the cifs client does), or 0 when nobody holds it now.
constexpr int LOCK_HOLDER_HERE = -1;
constexpr int LOCK_HOLDER_ELSEWHERE = -2;
int lock_holder(int handle, long offset, long length);
int chsize(int handle, long size);  // cuts (or extends) the file; 0 or -1
int fileno(File* f);                // the DOS handle behind a stream

bool exists(const char* path);  // an existing file (not a directory)
// The attributes DOS function 4300h reports for a file or folder, or the
// negated DOS error (2 not found, 3 path not found).
constexpr uint8_t ATTR_READ_ONLY = 0x01;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_ARCHIVE = 0x20;
int file_attributes(const char* path);
// Replaces `to` atomically, and the folder is on disk with the new entry
// when it returns 0.
int rename(const char* from, const char* to);
int remove(const char* path);  // a symbolic link goes itself, never its target
// Whether the folder of `path` is on a file system that refuses to rename
// a file over one that is open (an SMB share): there a file is rewritten
// in place instead.
bool rename_over_open_refused(const char* path);
// Where the folder of `path` is on an SMB mount whose client keeps a closed
// file's handle open a while and opens it again by name (cifs's deferred
// close, mount option closetimeo, 1 second unless set): a file another
// machine renamed in meanwhile reads as the old one there. The mount, as
// "//server/board on /mnt/board (cifs, closetimeo=1)", or nullptr.
const char* deferred_close_mount(const char* path);
// INT 21h 60h: the canonical full path of a file, through every symbolic
// link (the way DOS resolves SUBST and JOIN); the file itself need not
// exist, its folder must. 0, or -1 (also when `size` is too small).
int truename(const char* path, char* out, size_t size);

// Find first / find next (INT 21h 4Eh, 4Fh): names in a folder matching a
// DOS pattern ("PWRD.Q??", "*.*"), without regard to case. Only names of
// DOS form (8.3) are seen, as on a DOS without long names.
struct __attribute__((packed)) FindData {  // the disk transfer area's 43 bytes
  uint8_t reserved[21];                    // where the search stands
  uint8_t attrib;
  uint16_t time, date;  // DOS packed
  uint32_t size;
  char name[13];
};
static_assert(sizeof(FindData) == 43);
// 0 for a match, -1 when none (more) matched; directories only with
// ATTR_DIRECTORY in `attrib`.
int findfirst(const char* pattern, FindData* f, uint8_t attrib);
int findnext(FindData* f);
int last_error();                      // DOS error code of the last failing call
const char* dos_error_text(int code);  // "access denied", "disk full", ...

// --------------------------------------------------- environment, programs
const char* getenv(const char* name);  // COMSPEC is always present
// Runs a program and waits for it; the sysop's terminal is handed over for
// the time it runs and the screen is redrawn afterwards. Returns its exit
// code, or -1 when it could not be run. argv ends with nullptr.
int spawn(const char* program, const char* const argv[]);

// Ends the program: the console and the lines are restored first.
[[noreturn]] void exit(int code);

// The exit status of a program that a setting stopped before it started:
// sysexits' EX_CONFIG, clear of the small codes programs give themselves.
constexpr int EXIT_BAD_SETTING = 78;

// Boots the PC from the environment (PC_* settings), runs the program and
// shuts the PC down; returns the program's exit code. A setting that
// cannot be used ends here with a message and EXIT_BAD_SETTING.
int run(int argc, char** argv, int (*program)(int argc, char** argv));

// When a COM line that waits for its caller (listen:, pty) waits: at boot,
// or only when the program asks for the caller through the line service
// (AL = 04h), so that a program that checks its setup first keeps nobody
// waiting on a run it refuses.
enum class Callers { kAtBoot, kWhenAsked };
int run(int argc, char** argv, int (*program)(int argc, char** argv), Callers callers);

// ------------------------------------------------------ the port bus inside
// What inp and outp reach inline. Each port has a pair of plain handlers,
// one per register of a chip, as a PC's address decoder selects the
// register. `countdown` counts the safe points left before the machine
// looks at signals, its clock and its devices (reads and the flag's
// restores count; writes only look); the machine sets it to 0 whenever an
// interrupt request may have come in, so that it is still delivered at the
// next safe point. The machine owns the bus (pc/machine.h).
namespace detail {
struct PortHandler {
  uint8_t (*in)(void* chip, uint16_t port);
  void (*out)(void* chip, uint16_t port, uint8_t value);
  void* chip;
  // A register may show the bus where its chip keeps its value (reg) and
  // which bits of a write it takes. The bus then stores a write there itself
  // when that is all the chip would do with it: while the chip says the
  // register is plain memory for now (*plain_now: an interrupt enable
  // register with no cause pending), or, for a register without that say,
  // when the write leaves the value as it is (a modem control register,
  // whose chip does nothing then). Drivers write both for every byte.
  uint8_t* reg = nullptr;
  uint8_t takes = 0xFF;
  const bool* plain_now = nullptr;
};
// The tables sit in the bus itself, so that an access reaches its handler
// in as few dependent loads as possible. The machine makes it on zeroed
// pages and fills in what is not 0.
constexpr int kBusHandlers = 256;
struct Bus {
  int32_t countdown;
  // The CPU's interrupt flag, and whether a hardware interrupt may be
  // waiting for it: set by every IRQ line change and controller write,
  // cleared when a delivery finds nothing.
  bool interrupt_flag;
  bool irq_maybe;
  Handler vectors[256];                // the interrupt vector table
  PortHandler handlers[kBusHandlers];  // entry 0 is the empty bus
  uint8_t port_map[65536];             // the handler each port has
};
extern Bus* current_bus;
uint8_t inp_at_safe_point(uint16_t port);
void outp_at_safe_point(uint16_t port, uint8_t value);
void deliver_waiting_interrupts();
void flags_at_safe_point();
void int_at_safe_point();
}  // namespace detail

[[gnu::always_inline]] inline uint8_t inp(uint16_t port) {
  detail::Bus& b = *detail::current_bus;
  if (--b.countdown <= 0) [[unlikely]]
    return detail::inp_at_safe_point(port);
  const detail::PortHandler& h = b.handlers[b.port_map[port]];
  return h.in(h.chip, port);
}

// A write does not count down: a program that waits polls (reads), and
// its writes come between them. One that may be due for the full safe
// point still takes it.
[[gnu::always_inline]] inline void outp(uint16_t port, uint8_t value) {
  detail::Bus& b = *detail::current_bus;
  if (b.countdown <= 0) [[unlikely]] {
    detail::outp_at_safe_point(port, value);
    return;
  }
  const detail::PortHandler& h = b.handlers[b.port_map[port]];
  if (h.reg) {
    uint8_t v = uint8_t(value & h.takes);
    if (h.plain_now ? *h.plain_now : v == *h.reg) {
      *h.reg = v;  // nothing else changes
      return;
    }
  }
  h.out(h.chip, port, value);
  // An end of interrupt, an unmasking or a chip's new request lets a
  // pending interrupt in at once.
  if (b.countdown <= 0) [[unlikely]]
    detail::deliver_waiting_interrupts();
}

inline bool interrupts_enabled() { return detail::current_bus->interrupt_flag; }
inline void cli() { detail::current_bus->interrupt_flag = false; }
inline uint16_t save_flags_cli() {
  detail::Bus& b = *detail::current_bus;
  uint16_t f = b.interrupt_flag ? FLAG_INTERRUPT : 0;
  b.interrupt_flag = false;
  return f;
}
// Setting the flag is a safe point and lets a request in that waited
// while it was clear.
[[gnu::always_inline]] inline void restore_flags(uint16_t flags) {
  detail::Bus& b = *detail::current_bus;
  b.interrupt_flag = (flags & FLAG_INTERRUPT) != 0;
  if (--b.countdown <= 0 || (b.interrupt_flag && b.irq_maybe)) [[unlikely]]
    detail::flags_at_safe_point();
}
inline void sti() { restore_flags(FLAG_INTERRUPT); }

// A software interrupt is a safe point; only one made with the interrupt
// flag set can let a hardware interrupt in afterwards: the calls a handler
// makes (a console driver's INT 10h) run with it clear and check nothing.
// Inline at every call, so that the program's loops around it (a
// character at a time to the local screen) keep the handler call their
// only one.
[[gnu::always_inline]] inline uint16_t int86x(uint8_t n, const Regs* in, Regs* out, SRegs* s) {
  detail::Bus& b = *detail::current_bus;
  if (--b.countdown <= 0) [[unlikely]]
    detail::int_at_safe_point();
  // The handler works on out; a caller may pass the same block for both.
  if (in != out) *out = *in;
  bool saved_if = b.interrupt_flag;
  out->x.flags = saved_if ? FLAG_INTERRUPT : 0;
  b.interrupt_flag = false;
  if (Handler h = b.vectors[n]) h(*out, *s);
  b.interrupt_flag = saved_if;  // IRET
  out->x.cflag = out->x.flags & FLAG_CARRY;
  if (saved_if && b.irq_maybe) [[unlikely]]
    detail::deliver_waiting_interrupts();
  return out->x.ax;
}
[[gnu::always_inline]] inline uint16_t int86(uint8_t n, const Regs* in, Regs* out) {
  SRegs s{};
  return int86x(n, in, out, &s);
}

}  // namespace pc
