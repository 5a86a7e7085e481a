// Ratio arithmetic: the QUOTIX.CNF records read one by one, and a
// level's record evaluated against the caller's counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "quotix/counters.h"

// A level's record of QUOTIX.CNF, as the door holds it.
struct ratio_rec {
  int16_t f_lev = 0;
  int16_t f_ratio = 0;
  int16_t b_ratio = 0;
  int16_t f_free = 0;
  int16_t b_free = 0;   // thousands of bytes
  float m_ratio = 0;    // IEEE single, as the sysop's decimal rounds to it
  int32_t b_daily = 0;  // thousands of bytes
  int32_t b_limit = 0;  // thousands of bytes
  uint16_t d_lev = 0;
};

// QUOTIX.CNF text read record by record, the way the lookup reads it (the
// run and --check share it). Reading stops for good at the end or at
// anything that is not a number; an incomplete record at the end is no
// record.
struct ratio_cursor {
  const char* text;  // the start, for line numbers
  const char* pos;   // where reading goes on; once stopped, what stopped it
  const char* end;
  const char* record;  // where the record read last (or being read) began
  int numbers;         // numbers of the record reading stopped in; 0 between records
};
ratio_cursor ratio_records(const char* text, size_t size);
// The next record; false once reading has stopped.
bool next_ratio_record(ratio_cursor& in, ratio_rec* out);
// The line, from 1, of a place in the text.
int line_of(const ratio_cursor& in, const char* place);
// Once reading has stopped: what keeps records from being read ("line 3:
// reading stops at ..."), or "" when it stopped at the clean end.
std::string ratio_stop_problem(const ratio_cursor& in);

// Finds the first record for `level`. Returns false when no record matched;
// `stopped`, when given, then tells where reading stopped.
bool find_ratio_record(const char* text, size_t size, uint16_t level, ratio_rec* out,
                       ratio_cursor* stopped = nullptr);

// What a record makes of the caller's counters.
struct verdict {
  int16_t limit;
  int16_t f_left;
  int32_t byte_limit;
  int32_t byte_left;
  int32_t msg_limit;
  int16_t overlimit_f;
  int16_t overlimit_b;
  int16_t overlimit_m;
  int16_t found;
  bool upgrade;  // uploads passed the level's threshold: report the caller
};

// Evaluates one record against the counters with the door's exact widths:
// file values wrap at 16 bits, byte values at 32 bits.
verdict evaluate(const counters& c, const ratio_rec& r);
bool ratio_exceeded(const verdict& v);
