// The statistics screen and the door's output to the caller.
#pragma once

#include <cstdint>

#include "quotix/ratio.h"

// Where the statistics screen goes. The run binds these to the kit's
// wk_clear_screen, wk_color and wk_s_puts; tests bind recorders.
struct screen_ops {
  void (*clear)();
  void (*color)(int16_t number);
  void (*puts)(const char* text);
};
extern screen_ops screen;

// Door printf: formats into an 82-byte buffer (longer output is cut) and
// sends it through screen.puts.
void s_printf(const char* s_format, ...) __attribute__((format(printf, 1, 2)));
// A byte count with commas between millions, thousands and units.
void byte_type(int32_t value);

// Rows of the statistics screen up to the colour of the Enter prompt.
// `r` is the level's record, or all zero when none matched.
void show_stats(const counters& c, const ratio_rec& r, const verdict& v);
