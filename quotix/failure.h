// How the door says a failure that a sysop can meet: one line
// "quotix: WHAT: WHY" on standard error (DOS handle 2; the PC hands it to
// the host's standard error, also when headless) and, while QUOTIX.LOG is
// open, the same line in the log as one whole entry of its own.
#pragma once

namespace pc {
struct File;
}

// WHAT names the file or setting, WHY the reason ("disk full").
void say_failure(const char* what, const char* why);
// The open log that say_failure also writes to; nullptr for none.
void set_failure_log(pc::File* log);
// The reason the last failing DOS call gave, as a WHY.
const char* last_dos_error();
// Why `path` cannot be read as a file ("file not found", "a folder, not a
// file", "access denied"), or nullptr when it can.
const char* unreadable_reason(const char* path);
