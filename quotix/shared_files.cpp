// Files that every node of a board shares: QUOTIX.LOG and UPGRADE.TXT,
// appended, and PWRD, rewritten. Each change is made under a DOS region
// lock (INT 21h 5Ch, POSIX record locks underneath) that every node's door
// takes, so no node's entry lands inside another's and no update is lost.
#include <cstdio>
#include <string>

#include "pc/pc.h"
#include "quotix/failure.h"
#include "quotix/quotix.h"

unsigned lock_wait_seconds = 10;

namespace {

// Appenders lock one byte far past any log's end, so that the bytes
// themselves stay free for readers.
constexpr long kAppendLockOffset = 0x7FFFFFFF;

const char* lock_timeout_text() {
  static char text[64];
  std::snprintf(text, sizeof text, "still locked by another node after %u seconds",
                lock_wait_seconds);
  return text;
}

}  // namespace

bool take_lock_wait_setting(const char* text) {
  if (text == nullptr || *text == '\0') return true;  // the default stands
  unsigned long seconds = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    seconds = seconds * 10 + unsigned(*p - '0');
    if (seconds > kMaxLockWaitSeconds) return false;
  }
  lock_wait_seconds = unsigned(seconds);
  return true;
}

// The lock is tried again on every timer tick (1,193,182 / 65,536 a
// second) until the wait is over; waiting for the tick count to change
// costs no CPU.
const char* lock_within(int handle, long offset, long length) {
  unsigned long long ticks_left = (lock_wait_seconds * 1193182ull + 65535) / 65536;
  for (;;) {
    if (pc::lock(handle, offset, length) == 0) return nullptr;
    if (pc::last_error() != pc::DOS_LOCK_VIOLATION) return last_dos_error();
    if (ticks_left-- == 0) return lock_timeout_text();
    uint16_t tick = pc::peek(pc::BIOS_DATA_SEG, 0x6C);
    while (pc::peek(pc::BIOS_DATA_SEG, 0x6C) == tick) {
    }
  }
}

const char* append_whole(pc::File* f, const std::string& entry) {
  int handle = pc::fileno(f);
  if (const char* why = lock_within(handle, kAppendLockOffset, 1)) return why;
  const char* why = nullptr;
  long end = pc::fseek(f, 0, SEEK_END) == 0 ? pc::ftell(f) : -1;
  if (end < 0) {
    why = last_dos_error();
  } else if (pc::fwrite(entry.data(), 1, entry.size(), f) != entry.size()) {
    why = last_dos_error();
    pc::chsize(handle, end);  // a short write leaves nothing behind
  }
  pc::unlock(handle, kAppendLockOffset, 1);
  return why;
}

const char* append_entry(const char* path, const std::string& entry) {
  pc::File* f = pc::fopen(path, "a");
  if (f == nullptr) return last_dos_error();
  const char* why = append_whole(f, entry);
  if (pc::fclose(f) != 0 && why == nullptr) why = last_dos_error();
  return why;
}
