// A level's record and a verdict within limit, for the tests of the PWRD
// rewrite and update.
#pragma once

#include "quotix/ratio.h"

inline const ratio_rec kSomeRatio{10, 5, 10, 3, 100, 0.5f, 800, 500, 20};

// Within every ratio, with `byte_left` bytes still to download.
inline verdict within(int32_t byte_left) {
  verdict v{};
  v.found = 1;
  v.byte_left = byte_left;
  return v;
}
