// The caller's counters as the door user file USERS.SYS holds them, and
// the diagnostic snapshot of the users files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {
struct File;
}

// Read from the door user file USERS.SYS at fixed offsets, little-endian.
struct counters {
  uint16_t level = 0;   // 145
  uint16_t t_call = 0;  // 147
  uint16_t upload = 0;  // 150
  uint16_t dnload = 0;  // 152
  int32_t dlbyte = 0;   // 228
  int32_t upbyte = 0;   // 232
  int32_t t_msg = 0;    // 254
};
constexpr size_t USERS_SYS_SPAN = 258;  // bytes up to the end of the last counter

// Counters from an image of the file's first bytes; bytes past `size` read 0.
counters counters_from_bytes(const uint8_t* data, size_t size);
// Reads the counters from an open USERS.SYS, field by field in the door's
// reading order; what cannot be read counts as 0. The file is not changed.
counters read_counters(pc::File* fp);
// The same, checked: nullptr, or why USERS.SYS could not be read. A file
// that ends early reads 0 past its end.
const char* read_counters(pc::File* fp, counters* out);
// True when a byte or message count has its top bit set.
bool counters_look_damaged(const counters& c);
// Copies users.sys of the two BBS directories to u1.sys and u2.sys in the
// snapshot directory (QUOTIX_SNAPSHOT_DIR1, _DIR2, _DEST); off while unset.
void take_diagnostic_snapshot();
