// Files that every node of a board shares: QUOTIX.LOG and UPGRADE.TXT,
// appended, and PWRD, rewritten. Each change is made under a DOS region
// lock (INT 21h 5Ch, POSIX record locks underneath) that every node's door
// takes, so no node's entry lands inside another's and no update is lost.
#include <cstdio>
#include <string>
#include <string_view>

#include "pc/pc.h"
#include "quotix/failure.h"
#include "quotix/files.h"
#include "quotix/pwrd.h"
#include "quotix/ratio.h"
#include "quotix/shared_files.h"

unsigned lock_wait_seconds = 10;

namespace {

// Appenders lock one byte far past any log's end, so that the bytes
// themselves stay free for readers.
constexpr long kAppendLockOffset = 0x7FFFFFFF;

const char* lock_timeout_text() {
  static char text[64];
  std::snprintf(text, sizeof text, "still locked by another node after %u second%s",
                lock_wait_seconds, lock_wait_seconds == 1 ? "" : "s");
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
  if (seconds == 0) return false;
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

namespace {

// The lock that PWRD's updates take: one byte of PWRD.LCK beside it (the
// true file, when PWRD is a link). A lock on PWRD itself would not do: the
// rename gives PWRD a new inode, and a door that opened the new one would
// not meet a lock still held on the old. The lock file is never renamed
// nor removed; it stays, empty.
constexpr long kPwrdLockOffset = 0;

// Opens the lock file, making it (with the usual permissions, so every
// node's user can lock it) when it is not there yet.
const char* open_lock_file(const std::string& path, int* handle) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    *handle = pc::dos_open(path.c_str(), pc::ACCESS_READWRITE | pc::SHARE_DENY_NONE);
    if (*handle >= 0) return nullptr;
    if (pc::last_error() != pc::DOS_FILE_NOT_FOUND) break;
    *handle = pc::dos_create_new(path.c_str());
    if (*handle >= 0) return nullptr;
    if (pc::last_error() != pc::DOS_FILE_EXISTS) break;  // else another node made it first
  }
  return last_dos_error();
}

// Temporary files of a run that was killed before its rename. Only a door
// holding the lock writes them, so under the lock every one is a leftover.
void remove_leftovers(const std::string& folder, const std::string& name) {
  std::string base = temp_base(name);
  std::string pattern = folder + base + ".Q??";
  pc::FindData f;
  for (int r = pc::findfirst(pattern.c_str(), &f, 0); r == 0; r = pc::findnext(&f)) {
    if (!is_temp_name(base, f.name)) continue;
    std::string leftover = folder + f.name;
    if (pc::remove(leftover.c_str()) != 0) say_failure(leftover.c_str(), last_dos_error());
  }
}

void say_left_alone(const char* pwrd_path, const char* why) {
  say_failure(pwrd_path, (std::string(why) + "; left as it was").c_str());
}

// Makes the working copy afresh from PWRD (`target`, the true file).
// False when PWRD cannot be read, which is said, and the copy stays as it
// was; a copy that cannot be written is said and the update goes on.
bool refresh_copy(const char* copy_path, const char* target, const char* pwrd_path) {
  replacement copy;
  const char* why_copy = copy.begin(copy_path, false, target);
  // Read to the end in any case: that is what tells whether PWRD can be
  // rewritten.
  const char* unreadable = stream_file(target, "rb", [&](std::string_view piece) {
    if (why_copy == nullptr) why_copy = copy.write(piece);
    return static_cast<const char*>(nullptr);
  });
  if (unreadable != nullptr) {
    copy.finish(unreadable);
    say_left_alone(pwrd_path, unreadable);
    return false;
  }
  if (const char* why = copy.finish(why_copy)) say_failure(copy_path, why);
  return true;
}

}  // namespace

bool update_pwrd_file(const char* copy_path, const char* pwrd_path, uint16_t level,
                      const ratio_rec& r, const verdict& v) {
  char target[1024];
  if (pc::truename(pwrd_path, target, sizeof target) != 0) {
    say_left_alone(pwrd_path, last_dos_error());
    return false;
  }
  std::string folder, name;
  split_path(target, &folder, &name);
  std::string lock_path = folder + temp_base(name) + ".LCK";
  int lock = -1;
  if (const char* why = open_lock_file(lock_path, &lock)) {
    say_failure(lock_path.c_str(), (std::string(why) + "; PWRD left as it was").c_str());
    return false;
  }
  if (const char* why = lock_within(lock, kPwrdLockOffset, 1)) {
    say_left_alone(pwrd_path, why);
    pc::dos_close(lock);
    return false;
  }

  std::string copy_folder, copy_name;
  split_path(copy_path, &copy_folder, &copy_name);
  remove_leftovers(folder, name);
  remove_leftovers(copy_folder, copy_name);

  // PWRD as it is now: the sysop's edits and the other nodes' updates made
  // while this caller was on are kept. It is read piece by piece, however
  // long, and the new one is written line by line as the lines come.
  bool ok = refresh_copy(copy_path, target, pwrd_path);
  if (ok) {
    replacement out;
    pwrd_rewriter rewriter(level, r, v);
    std::string lines;
    const char* why = out.begin(target, true, target);
    if (why == nullptr) {
      const char* failed = stream_file(target, "r", [&](std::string_view piece) {
        lines.clear();
        rewriter.feed(piece, &lines);
        return out.write(lines);
      });
      if (failed == nullptr) {
        lines.clear();
        rewriter.finish(&lines);
        failed = out.write(lines);
      }
      why = out.finish(failed);
    }
    if (why != nullptr) say_left_alone(pwrd_path, why);
    ok = why == nullptr;
  }
  pc::unlock(lock, kPwrdLockOffset, 1);
  pc::dos_close(lock);
  return ok;
}
