// Locks and appends on the files that the nodes of a board share
// (QUOTIX.LOG, UPGRADE.TXT, PWRD).
#pragma once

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
