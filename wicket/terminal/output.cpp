// Output to both screens: every text goes to the caller through the serial
// link and, while the local display is on, to the sysop's screen.
#include <cstdarg>

#include "wicket/wicket.h"

const char* const wk_color_table[WK_COLOR_COUNT] = {
    "\x1b[0m",    "\x1b[34;40m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m",   "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m",  "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m",   "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m",  "\x1b[1;33m", "\x1b[1;37m", "\x1b[0;30;47m"};

namespace {
constexpr int16_t kDefaultColor = 7;
char cursor_seq[16];
}  // namespace

void wk_transmit_data(const char* text) {
  if (wk_carrier_lost) return;
  wk_sio_puts(text);
}

void wk_s_puts(const char* text) {
  wk_transmit_data(text);
  if (wk_display == 1) wk_local_puts(text);
}

void wk_s_putstd(const char* text) {
  wk_transmit_data(text);
  if (wk_display == 1) wk_local_putstd(text);
}

void wk_s_putc(char c) {
  wk_sio_putbyte(uint8_t(c));
  if (wk_display == 1) wk_local_putc(c);
}

void wk_s_putsn(const char* text) {
  if (wk_display != 1) return;
  for (; *text; ++text) wk_local_putc(*text);
}

void wk_s_putv(const char* text, ...) {
  va_list ap;
  va_start(ap, text);
  for (const char* t = text; t; t = va_arg(ap, const char*)) wk_s_puts(t);
  va_end(ap);
}

void wk_newline() {
  wk_s_puts("\r\n");
  wk_linenum = uint16_t(wk_linenum + 1);  // wraps
}

void wk_color(int16_t number) {
  if (!(wk_graphics & 1) || number < 0 || number >= WK_COLOR_COUNT) number = kDefaultColor;
  wk_set_attr(uint16_t(number));
  const char* seq = wk_color_table[number];
  if (wk_graphics)
    wk_s_putstd(seq);
  else
    wk_local_putstd(seq);  // the local screen keeps colour 7; the caller gets nothing
}

void wk_set_ANSI(int16_t flag) { wk_ANSI = flag; }

void wk_pos_cursor(int16_t row, int16_t col) {
  if (!wk_ANSI || row < 1 || row > WK_SCREEN_ROWS || col < 1 || col > WK_SCREEN_COLUMNS) return;
  char* p = cursor_seq;
  *p++ = '\x1b';
  *p++ = '[';
  if (row >= 10) *p++ = char('0' + row / 10);
  *p++ = char('0' + row % 10);
  *p++ = ';';
  if (col >= 10) *p++ = char('0' + col / 10);
  *p++ = char('0' + col % 10);
  *p++ = 'H';
  *p = 0;
  wk_s_putstd(cursor_seq);
}

void wk_clear_eol() {
  if (wk_ANSI) wk_s_putstd("\x1b[K");
}

void wk_clear_row(int16_t row) {
  if (!wk_ANSI) return;
  wk_pos_cursor(row, 1);
  wk_clear_eol();
}

void wk_clr_screen() {
  if (wk_DUMP_USER) return;
  if (wk_ANSI) {
    wk_s_putstd("\x1b[2J");
  } else {
    wk_transmit_data("\x0c");
    wk_local_putstd("\x1b[2J");
  }
}

void wk_back_space(int16_t count) {
  for (int16_t i = 0; i < count; ++i) wk_s_puts("\b \b");
}
