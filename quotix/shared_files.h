// Locks and appends on the files that the nodes of a board share
// (QUOTIX.LOG, UPGRADE.TXT, PWRD).
#pragma once

#include <functional>
#include <string>

namespace pc {
struct File;
}

// Functions that can fail return nullptr on success, else the reason, for
// say_failure (quotix/failure.h).

// How long a door waits for a lock another node holds: QUOTIX_LOCK_WAIT,
// whole seconds from 1 to kMaxLockWaitSeconds, default 10. Not 0: nodes
// appending at the same moment hold the log's lock for an instant, and a
// door that never waited would drop its entry.
extern unsigned lock_wait_seconds;
constexpr unsigned kMaxLockWaitSeconds = 3600;
// Takes the setting's text (null or empty keeps the default); false when
// it is not such a number.
bool take_lock_wait_setting(const char* text);
// Locks a region of an open handle, waiting up to lock_wait_seconds while
// another node holds it.
const char* lock_within(int handle, long offset, long length);
// Appends `entry` to an open stream as one write under the appenders'
// lock, so nodes sharing the file never interleave inside an entry; a
// write cut short (disk full) is undone, leaving whole entries only.
const char* append_whole(pc::File* f, const std::string& entry);
// The same for a file opened (and created) for the one entry.
const char* append_entry(const char* path, const std::string& entry);

// ------------------------------------------- shared files on a network share
// What a door needs to meet files another machine changes too: reads that
// race a rename, opens nobody else can refuse, PWRD put in place also
// where a rename over an open file is refused.

// A read racing another machine's rename fails for a moment (file not
// found, a stale handle: DOS general failure); `attempt` runs again a timer
// tick later, at most kRaceRetries times more, while it fails that way.
// nullptr, or its last reason.
constexpr int kRaceRetries = 5;
const char* retry_racing_rename(const std::function<const char*()>& attempt);
// Waits, without using the CPU, until the next timer tick.
void wait_one_tick();
// QUOTIX.LOG or UPGRADE.TXT open for append_whole, whatever other programs
// have open; a new one gets its folder's read and write bits less the
// umask (0644 in a 0755 folder). nullptr, with the DOS error set.
pc::File* open_for_appending(const char* path);
// The journal beside PWRD (PWRD.Q$$): the whole new PWRD while PWRD is
// rewritten in place; one found by an update is put in place first.
std::string journal_name(const std::string& target);
