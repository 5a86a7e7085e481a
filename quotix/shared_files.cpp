// Files that every node of a board shares: QUOTIX.LOG and UPGRADE.TXT,
// appended, and PWRD, rewritten. Each change is made under a DOS region
// lock (INT 21h 5Ch, POSIX record locks underneath) that every node's door
// takes, so no node's entry lands inside another's and no update is lost.
#include <algorithm>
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

// Who keeps the lock, as far as the host can tell, and how long the door
// waited: "still locked by process 4711 after 10 seconds".
const char* lock_timeout_text(int handle, long offset, long length) {
  static std::string text;
  int holder = pc::lock_holder(handle, offset, length);
  text = holder > 0                            ? "still locked by process " + std::to_string(holder)
         : holder == pc::LOCK_HOLDER_ELSEWHERE ? std::string("still locked on another machine")
                                               : std::string("still locked by another program");
  text += " after " + std::to_string(lock_wait_seconds) + " second" +
          (lock_wait_seconds == 1 ? "" : "s");
  return text.c_str();
}

// Writes all of `bytes` at the handle's position, in one write where DOS
// takes it whole (up to 64 KiB less a byte); less than all is a full disk.
const char* write_all(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    uint16_t n = uint16_t(std::min<size_t>(bytes.size(), 0xFFFF));
    long done = pc::dos_write(handle, bytes.data(), n);
    if (done < 0) return last_dos_error();
    if (done < n) return pc::dos_error_text(pc::DOS_DISK_FULL);
    bytes.remove_prefix(n);
  }
  return nullptr;
}

// Text as a text stream puts it on disk: "\n" as CR LF.
std::string on_disk(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

void wait_one_tick() {
  uint16_t tick = pc::peek(pc::BIOS_DATA_SEG, 0x6C);
  while (pc::peek(pc::BIOS_DATA_SEG, 0x6C) == tick) {
  }
}

const char* retry_racing_rename(const std::function<const char*()>& attempt) {
  const char* why = attempt();
  for (int retry = 0; why != nullptr && retry < kRaceRetries; ++retry) {
    int error = pc::last_error();
    if (error != pc::DOS_FILE_NOT_FOUND && error != pc::DOS_GENERAL_FAILURE) break;
    wait_one_tick();
    why = attempt();
  }
  return why;
}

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
    if (ticks_left-- == 0) return lock_timeout_text(handle, offset, length);
    wait_one_tick();
  }
}

// The end is taken after the lock, from the file itself (on a network
// share the size another machine's entry gave it, not one kept here), and
// the entry is on disk before the lock goes, so the next node's entry,
// from whatever machine, lands after it.
const char* append_whole(pc::File* f, const std::string& entry) {
  int handle = pc::fileno(f);
  if (const char* why = lock_within(handle, kAppendLockOffset, 1)) return why;
  const char* why = nullptr;
  long end = pc::dos_seek(handle, 0, SEEK_END);
  if (end < 0) {
    why = last_dos_error();
  } else if ((why = write_all(handle, on_disk(entry))) != nullptr) {
    pc::chsize(handle, end);  // a short write leaves nothing behind
  } else if (pc::dos_commit(handle) != 0) {
    why = last_dos_error();
  }
  pc::unlock(handle, kAppendLockOffset, 1);
  return why;
}

pc::File* open_for_appending(const char* path) {
  int taken = 0;
  unsigned old_mask = pc::umask(077);
  int h = pc::dos_extended_open(path, pc::ACCESS_READWRITE | pc::SHARE_DENY_NONE,
                                pc::OPEN_IF_EXISTS | pc::CREATE_IF_MISSING, &taken);
  pc::umask(old_mask);
  if (h < 0) return nullptr;
  if (taken == 2) {
    // Made private; now the bits its folder gives (where a link led, the
    // folder of the file it led to).
    char real[1024];
    std::string folder, name;
    if (pc::truename(path, real, sizeof real) == 0) split_path(real, &folder, &name);
    if (pc::copy_permissions((folder + ".").c_str(), h) != 0) {
      pc::dos_close(h);
      return nullptr;
    }
  }
  pc::File* f = pc::fdopen(h, "a");
  if (f == nullptr) pc::dos_close(h);
  return f;
}

const char* append_entry(const char* path, const std::string& entry) {
  pc::File* f = open_for_appending(path);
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

// Opens the lock file, never through a symbolic link (a link planted there
// is refused), making it when it is not there yet with PWRD's owner and
// mode: nobody who may not touch PWRD gets more of its lock file.
const char* open_lock_file(const std::string& path, const char* pwrd, int* handle) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    *handle = pc::dos_open_no_link(path.c_str(), pc::ACCESS_READWRITE | pc::SHARE_DENY_NONE);
    if (*handle >= 0) return nullptr;
    if (pc::last_error() != pc::DOS_FILE_NOT_FOUND) break;
    unsigned old_mask = pc::umask(077);
    *handle = pc::dos_create_new(path.c_str());
    pc::umask(old_mask);
    if (*handle >= 0) {
      // With PWRD gone (a killed update on a share), its folder's bits.
      std::string folder, name;
      split_path(path, &folder, &name);
      if (pc::copy_permissions(pwrd, *handle) == 0 ||
          (pc::last_error() == pc::DOS_FILE_NOT_FOUND &&
           pc::copy_permissions((folder + ".").c_str(), *handle) == 0))
        return nullptr;
      const char* why = last_dos_error();
      pc::dos_close(*handle);
      pc::remove(path.c_str());
      return why;
    }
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
// nullptr, or why PWRD cannot be read (the copy then stays as it was); a
// copy that cannot be written is said and the update goes on.
const char* refresh_copy(const char* copy_path, const char* target) {
  replacement copy;
  const char* why_copy = copy.begin(copy_path, false, target);
  // Read to the end in any case: that is what tells whether PWRD can be
  // rewritten.
  const char* unreadable = stream_file(target, "rb", [&](std::string_view piece) {
    if (why_copy == nullptr) why_copy = copy.write(piece);
    return static_cast<const char*>(nullptr);
  });
  if (unreadable != nullptr) return copy.finish(unreadable);
  if (const char* why = copy.finish(why_copy)) say_failure(copy_path, why);
  return nullptr;
}

// The new PWRD, rewritten from PWRD as it is now, line by line as the lines
// come, into a file beside it, on disk and closed: nullptr and its name,
// or the reason (and no file).
const char* write_new_pwrd(const char* target, uint16_t level, const ratio_rec& r, const verdict& v,
                           std::string* temp) {
  int out = -1;
  if (const char* why = create_temp_file(target, target, temp, &out)) return why;
  pwrd_rewriter rewriter(level, r, v);
  std::string lines;
  const char* why = stream_file(target, "r", [&](std::string_view piece) {
    lines.clear();
    rewriter.feed(piece, &lines);
    return write_all(out, on_disk(lines));
  });
  if (why == nullptr) {
    lines.clear();
    rewriter.finish(&lines);
    why = write_all(out, on_disk(lines));
  }
  if (why == nullptr && pc::dos_commit(out) != 0) why = last_dos_error();
  if (pc::dos_close(out) != 0 && why == nullptr) why = last_dos_error();
  if (why != nullptr) pc::remove(temp->c_str());
  return why;
}

// Rewrites `target` in place with the bytes of `from` (the journal, read
// never through a symbolic link: one planted there would pour another
// file into PWRD), made anew when it is missing: for a share where it
// cannot be renamed over. `touched` tells whether the target may have
// changed.
const char* rewrite_in_place(const std::string& from, const char* target, bool* touched) {
  *touched = false;
  int in = pc::dos_open_no_link(from.c_str(), pc::ACCESS_READ | pc::SHARE_DENY_NONE);
  if (in < 0) return last_dos_error();
  int out = pc::dos_open(target, pc::ACCESS_READWRITE | pc::SHARE_DENY_NONE);
  if (out < 0 && pc::last_error() == pc::DOS_FILE_NOT_FOUND) {
    *touched = true;
    unsigned old_mask = pc::umask(077);
    out = pc::dos_create_new(target);
    pc::umask(old_mask);
    if (out >= 0 && pc::copy_permissions(from.c_str(), out) != 0) {
      const char* why = last_dos_error();
      pc::dos_close(out);
      pc::dos_close(in);
      return why;
    }
  }
  if (out < 0) {
    const char* why = last_dos_error();
    pc::dos_close(in);
    return why;
  }
  *touched = true;
  static char buf[32 * 1024];
  long size = 0, n = 0;
  const char* why = nullptr;
  while (why == nullptr && (n = pc::dos_read(in, buf, sizeof buf)) > 0) {
    size += n;
    why = write_all(out, std::string_view(buf, size_t(n)));
  }
  if (why == nullptr && n < 0) why = last_dos_error();
  if (why == nullptr && pc::chsize(out, size) != 0) why = last_dos_error();
  if (why == nullptr && pc::dos_commit(out) != 0) why = last_dos_error();
  if (pc::dos_close(out) != 0 && why == nullptr) why = last_dos_error();
  pc::dos_close(in);
  return why;
}

std::string kept_in(const std::string& journal) {
  return "; the whole new PWRD is kept in " + journal + " and put in place by the next update";
}

// The new PWRD a door killed part-way left where PWRD is gone: its
// temporary file, renamed over PWRD on a share whose client removed PWRD
// and then refused. Only one that is whole and on disk is ever renamed
// over PWRD, so with PWRD gone it is that one.
std::string orphaned_new_pwrd(const std::string& target) {
  std::string folder, name;
  split_path(target, &folder, &name);
  std::string base = temp_base(name);
  pc::FindData f;
  for (int r = pc::findfirst((folder + base + ".Q??").c_str(), &f, 0); r == 0; r = pc::findnext(&f))
    if (is_temp_name(base, f.name)) return folder + f.name;
  return "";
}

// A journal that a door killed while rewriting PWRD in place left: the new
// PWRD it made under the lock, whole and on disk, goes in first.
bool recover_from_journal(const std::string& journal, const char* target, const char* pwrd_path) {
  if (!pc::exists(journal.c_str())) {
    if (pc::exists(target)) return true;
    std::string orphan = orphaned_new_pwrd(target);
    if (orphan.empty()) return true;  // PWRD is missing: the read says so
    if (pc::rename(orphan.c_str(), journal.c_str()) != 0) {
      say_failure(pwrd_path, (std::string(last_dos_error()) + kept_in(orphan)).c_str());
      return false;
    }
  }
  bool touched;
  const char* why = rewrite_in_place(journal, target, &touched);
  if (why == nullptr && pc::remove(journal.c_str()) != 0) why = last_dos_error();
  if (why == nullptr) return true;
  if (touched)
    say_failure(pwrd_path, (why + kept_in(journal)).c_str());
  else  // the journal (a link planted there, say) or PWRD could not be opened
    say_failure(journal.c_str(), (std::string(why) + "; PWRD left as it was").c_str());
  return false;
}

// Puts the new PWRD (`temp`, whole and on disk) in place. Where PWRD can
// be renamed over, a rename does it; where that is refused (an SMB share,
// known beforehand or from the rename's result, whose client may even have
// removed PWRD first), the new file becomes the journal and PWRD is
// rewritten in place from it, the journal staying until PWRD is whole. So
// PWRD is never gone while its new text is on disk only in the door's file.
// `kept`: the reason says where the new PWRD waits.
const char* put_in_place(const std::string& temp, const char* target, bool* kept) {
  *kept = false;
  if (!pc::rename_over_open_refused(target) && pc::rename(temp.c_str(), target) == 0)
    return nullptr;
  const std::string journal = journal_name(target);
  const std::string* source = &journal;
  if (pc::rename(temp.c_str(), journal.c_str()) != 0) {
    const char* why = last_dos_error();
    if (pc::exists(target)) {
      pc::remove(temp.c_str());
      return why;
    }
    source = &temp;  // PWRD is gone: the new file is all there is, and stays
  }
  bool touched;
  if (const char* why = rewrite_in_place(*source, target, &touched)) {
    if (touched || !pc::exists(target)) {
      *kept = true;
      static std::string text;
      text = why + kept_in(*source);
      return text.c_str();
    }
    pc::remove(source->c_str());  // PWRD untouched: no update to finish
    return why;
  }
  if (pc::remove(source->c_str()) != 0) say_failure(source->c_str(), last_dos_error());
  return nullptr;
}

// On an SMB mount whose client reopens a handle it keeps after a close,
// PWRD read under the lock can be the file another machine just replaced,
// and its update would undo theirs; the door cannot tell, so it says so.
// A warning only: the update goes ahead as it would anyway.
void warn_of_deferred_close(const char* pwrd_path, const char* target) {
  const char* mount = pc::deferred_close_mount(target);
  if (mount == nullptr) return;
  std::string line = std::string("quotix: ") + pwrd_path + ": warning: on the SMB mount " + mount +
                     ", whose client may read another machine's new " + pwrd_path +
                     " as the old one and undo it; mount the share with closetimeo=0\n";
  pc::fputs(line.c_str(), pc::stderr_stream());
}

}  // namespace

bool update_pwrd_file(const char* copy_path, const char* pwrd_path, uint16_t level,
                      const ratio_rec& r, const verdict& v) {
  char target[1024];
  if (pc::truename(pwrd_path, target, sizeof target) != 0) {
    say_left_alone(pwrd_path, last_dos_error());
    return false;
  }
  warn_of_deferred_close(pwrd_path, target);
  std::string folder, name;
  split_path(target, &folder, &name);
  std::string lock_path = folder + temp_base(name) + ".LCK";
  int lock = -1;
  if (const char* why = open_lock_file(lock_path, target, &lock)) {
    say_failure(lock_path.c_str(), (std::string(why) + "; PWRD left as it was").c_str());
    return false;
  }
  if (const char* why = lock_within(lock, kPwrdLockOffset, 1)) {
    say_left_alone(pwrd_path, why);
    pc::dos_close(lock);
    return false;
  }

  bool ok = recover_from_journal(journal_name(target), target, pwrd_path);
  if (ok) {
    std::string copy_folder, copy_name;
    split_path(copy_path, &copy_folder, &copy_name);
    remove_leftovers(folder, name);
    remove_leftovers(copy_folder, copy_name);

    // PWRD as it is now: the sysop's edits and the other nodes' updates
    // made while this caller was on are kept. A read that meets another
    // machine's rename of PWRD is made again.
    std::string temp;
    const char* why = retry_racing_rename([&] {
      const char* failed = refresh_copy(copy_path, target);
      return failed ? failed : write_new_pwrd(target, level, r, v, &temp);
    });
    if (why != nullptr) {
      say_left_alone(pwrd_path, why);
      ok = false;
    } else if (bool kept; (why = put_in_place(temp, target, &kept)) != nullptr) {
      if (kept)
        say_failure(pwrd_path, why);
      else
        say_left_alone(pwrd_path, why);
      ok = false;
    }
  }
  pc::unlock(lock, kPwrdLockOffset, 1);
  pc::dos_close(lock);
  return ok;
}
