// DOS inside the virtual PC: what the INT 21h dispatcher, the file layer,
// the path rules and the C runtime share. Programs use pc.h only.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "pc/drivers/ansi_console.h"
#include "pc/machine.h"

struct stat;

namespace pc::dos {

// DOS error codes (the AX of a failing INT 21h call).
constexpr int kErrInvalidFunction = 1;
constexpr int kErrFileNotFound = DOS_FILE_NOT_FOUND;
constexpr int kErrPathNotFound = DOS_PATH_NOT_FOUND;
constexpr int kErrTooManyOpenFiles = 4;
constexpr int kErrAccessDenied = DOS_ACCESS_DENIED;
constexpr int kErrInvalidHandle = 6;
constexpr int kErrInvalidAccess = 12;
constexpr int kErrNotSameDevice = 17;
constexpr int kErrNoMoreFiles = 18;
constexpr int kErrWriteProtect = 19;
constexpr int kErrGeneralFailure = 31;
constexpr int kErrSharingViolation = 32;
constexpr int kErrLockViolation = DOS_LOCK_VIOLATION;
constexpr int kErrNoLocks = 36;  // "sharing buffer overflow": no lock can be kept
constexpr int kErrDiskFull = DOS_DISK_FULL;
constexpr int kErrFileExists = DOS_FILE_EXISTS;

// Records the error of the last failing call (pc::last_error) and returns
// it negated, the way the runtime reports failures.
int fail(int dos_error);
void set_last_error(int dos_error);
// The DOS error for a failing host call. A host error DOS has no code for
// is general failure, and its text is the host's own reason (strerror).
int error_from_errno(int err);

// A safe point when a machine runs; the runtime also works without one.
void enter();

enum class Device { kNone, kConsole, kNull };

constexpr int kMaxHandles = 64;  // FILES=64

// DOS's state, one per machine (Machine::dos), each part used by its own
// file below.
struct State {
  struct Handle {
    bool used = false;
    int fd = -1;
    Device device = Device::kNone;
    bool can_read = false, can_write = false;
  };
  struct Search {  // find first / next: the matches a search still has
    std::vector<FindData> matches;
    size_t next = 0;
  };

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();  // closes the files still open, as DOS does when a program ends

  Handle handles[kMaxHandles];
  int last_error = 0;
  // The host's reason behind the last general failure, when DOS has no
  // code of its own for it ("stale file handle"); empty otherwise.
  std::string host_reason;
  std::map<uint32_t, Search> searches;
  uint32_t last_search = 0;
  // The disk transfer area that find first and next fill: set by 1Ah; until
  // then where a program's PSP would have it, at offset 80h.
  uint16_t dta_seg = TRANSFER_SEG - 0x10, dta_off = 0x80;
  // The drive table taken at boot; before that the settings are read from
  // the environment.
  bool drives_configured = false;
  std::string drive_root[26];
  // Handlers that have had a far address (functions 25h, 35h), by offset / 4.
  std::vector<Handler> handler_table;
  AnsiConsole ansi;  // the console driver behind display output
  // Date and time (functions 2Ah, 2Ch): the clock's local second last
  // taken apart, and its parts.
  int64_t time_seconds = INT64_MIN;
  struct tm time_of_day {};
  // Standard error on its way to the host (stderr_relay.cpp): the line
  // being written, and the lines waiting for the terminal.
  std::string stderr_partial;
  std::vector<std::string> stderr_held;
};

// The machine's DOS; a program that uses the runtime's files with no PC
// booted (a tool, a test) gets a DOS of its own.
State& state();

// ---- paths (dos_paths.cpp)
struct HostPath {
  std::string path;  // host path, resolved case-insensitively
  Device device = Device::kNone;
  int error = 0;  // a DOS error when the path cannot be mapped
};
HostPath resolve_path(const char* dos_path);
// Checks the PC_DRIVE_x settings and takes them as the drive table; throws
// BootError for a setting that names no folder.
void configure_drives(const Machine& m);
// The DOS error for a failed open of `path`: 3 when its folder is missing.
int not_found_error(const std::string& host_path);
// The folder part of a host path ("." for a bare name).
std::string folder_of(const std::string& host_path);

// ---- handles (dos_files.cpp)
// The DOS attributes of a host file (stat'ed as `st`): directory, or
// archive and read-only when this process may not write it.
uint8_t attributes_of(const std::string& host_path, const struct stat& st);
// Opens a resolved host path with DOS access and sharing modes.
// kCreateNew: the name must be free (no file, no symbolic link).
// kNoFollow: a symbolic link at the name is refused, never followed.
enum OpenHow : unsigned {
  kOpenExisting = 0,
  kCreate = 1,
  kTruncate = 2,
  kAppend = 4,
  kCreateNew = 8,
  kNoFollow = 16
};
int open_handle(const HostPath& p, uint8_t mode, unsigned how);
// The host descriptor behind a DOS file handle, or -1.
int host_fd(int handle);
bool is_console_handle(int handle);
bool is_null_handle(int handle);
// Console handles write through INT 21h 40h; these go straight to the
// device, for the INT 21h handler itself.
long file_read(int handle, void* buf, uint16_t count);
long file_write(int handle, const void* buf, uint16_t count);
// INT 21h 5Ch on a handle: lock or unlock a region (see dos_files.cpp).
int lock_region(int handle, uint32_t offset, uint32_t length, bool lock);
// Cuts or extends the file to `size` bytes, as a write of nothing there does.
int set_size(int handle, uint32_t size);

// ---- network shares (dos_files.cpp)
// An SMB share (the cifs client): renaming over a file that is open fails
// there, and the client may have removed the target first; locks that test
// without taking cannot be trusted; the server keeps its own sharing modes.
bool on_smb_share(const std::string& host_path);
bool fd_on_smb_share(int fd);
// The mount of `mountinfo` (as /proc/self/mountinfo reads) that holds the
// device MAJOR:MINOR, described "//server/board on /mnt/board (cifs,
// closetimeo=1)", when it is an SMB mount whose client keeps a closed
// file's handle open a while; "" otherwise (closetimeo=0, not SMB).
std::string deferred_close_mount_in(const std::string& mountinfo, unsigned major_no,
                                    unsigned minor_no);

// ---- test seams (dos_files.cpp), for tests that run the real file code in
// processes of their own. Each holds for the process and its children.
// The process is killed (SIGKILL) just before the n-th change to a file
// from now on: a create, a write, a size change, a commit, a rename or a
// removal. 0 (the default) never.
void die_before_change(long n);
// Makes every folder behave as an SMB share does for renames: a rename over
// an existing file removes that file and then fails (access denied), as the
// cifs client does over a file that is open. `noticed`: on_smb_share says
// so too (as statfs tells it); otherwise the door only learns it from the
// rename's result.
enum class SmbRenames { kOff, kNoticed, kUnnoticed };
void pretend_smb_renames(SmbRenames how);

// ---- find first / next (dos_find.cpp)
int find_first(const char* pattern, uint8_t attrib, FindData* f);
int find_next(FindData* f);

// ---- the console (dos_int21.cpp)
// One byte of display output, as function 02h does it after the filters.
void display_output(uint8_t c);
// Reads console input for handle 0 (a line, with echo).
long console_read(void* buf, uint16_t count);
// Writes bytes to handle 1 or 2 through INT 21h function 40h with DS:DX in
// conventional memory, so a DOS filter sees them.
long console_write(int handle, const void* buf, size_t count);

void install_int21(Machine& m);

// ---- environment (dos_env.cpp)
// Puts COMSPEC into the host environment when it is missing.
void provide_comspec();

// ---- far addresses for handlers (dos_int21.cpp)
// A C++ handler cannot live in a far pointer, so functions 25h and 35h
// speak of handlers as table entries: segment kHandlerSeg, offset 4 * the
// entry's index. 35h enters whatever handler the vector holds; 25h takes
// any address 35h gave out (or pc::handler_address) and sets the vector to
// that entry's handler.
constexpr uint16_t kHandlerSeg = 0xF100;

}  // namespace pc::dos

namespace pc {

// DOS as boot puts it in place (pc/services.h): its state, the drives,
// COMSPEC and INT 21h.
void install_dos(Machine& m);

}  // namespace pc
