// The local screen: character cells through the BIOS in the kit's own
// attribute, text through DOS display output for the ANSI console driver,
// and the two filters on INT 10h and INT 21h that keep rows 24 and 25 out
// of every scroll and clear, whoever makes it.

#include "wicket/wicket.h"

namespace {

constexpr uint8_t kLastRow = WK_SCREEN_ROWS - 1;        // 0-based
constexpr uint8_t kLastColumn = WK_SCREEN_COLUMNS - 1;  // 0-based
constexpr uint8_t kBlankAttr = 0x07;

uint16_t video(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
               pc::Regs* out = nullptr) {
  pc::Regs r{};
  r.h.ah = ah;
  r.h.al = al;
  r.x.bx = bx;
  r.x.cx = cx;
  r.x.dx = dx;
  pc::Regs o{};
  uint16_t ax = pc::int86(0x10, &r, &o);
  if (out) *out = o;
  return ax;
}

// Cursor of page 0, 0-based.
void read_cursor(uint8_t* row, uint8_t* col) {
  pc::Regs o{};
  video(0x03, 0, 0, 0, 0, &o);
  *row = o.h.dh;
  *col = o.h.dl;
}

void set_cursor0(uint8_t row, uint8_t col) { video(0x02, 0, 0, 0, uint16_t(row << 8 | col)); }

void teletype(uint8_t c) { video(0x0E, c); }

// One line up over rows 0 .. wk_window_bottom; the new line is grey on black.
void scroll_window() {
  video(0x06, 1, uint16_t(kBlankAttr << 8), 0, uint16_t(wk_window_bottom << 8 | kLastColumn));
}

void set_window_bottom(uint8_t row) {
  uint16_t flags = pc::save_flags_cli();
  wk_window_bottom = row;
  pc::restore_flags(flags);
}

// A consumed call returns to the interrupted program with success.
void report_success(pc::Regs& r) { r.x.flags = uint16_t(r.x.flags & ~pc::FLAG_CARRY); }

void pass_video(pc::Regs& r, pc::SRegs& s) {
  if (wk_old_int10) wk_old_int10(r, s);
}

void pass_dos(pc::Regs& r, pc::SRegs& s) {
  if (wk_old_int21) wk_old_int21(r, s);
}

// Control codes the teletype acts on instead of writing a glyph.
bool advances_cursor(uint8_t c) { return c != 0x07 && c != 0x08 && c != '\r'; }

void set_cursor_below_filter(uint8_t row, uint8_t col, pc::SRegs& s) {
  pc::Regs r{};
  r.h.ah = 0x02;
  r.h.dh = row;
  r.h.dl = col;
  pass_video(r, s);
}

void dos_display_output(uint8_t c) {
  pc::Regs r{};
  r.h.ah = 0x02;
  r.h.dl = c;
  pc::Regs o{};
  pc::int86(0x21, &r, &o);
}

}  // namespace

void wk_set_r_c(int16_t row, int16_t col) { set_cursor0(uint8_t(row - 1), uint8_t(col - 1)); }

void wk_clear_screen() {
  wk_unprotect_status();
  wk_set_r_c(1, 1);
  video(0x06, 0, uint16_t(kBlankAttr << 8), 0, uint16_t(kLastRow << 8 | kLastColumn));
  wk_status_due = 1;
}

void wk_set_attr(uint16_t attr) { wk_text_attr = uint8_t(attr); }

uint16_t wk_get_attr() { return wk_text_attr; }

void wk_local_putc(char ch) {
  uint8_t c = uint8_t(ch);
  if (c < 0x20) {
    teletype(c);
    return;
  }
  video(0x09, c, wk_text_attr, 1);
  uint8_t row, col;
  read_cursor(&row, &col);
  if (col + 1 <= kLastColumn) {
    set_cursor0(row, uint8_t(col + 1));
  } else if (wk_status_busy) {
    wk_set_r_c(WK_STATUS_BOTTOM_ROW, 1);  // the bar's first row runs on into its second
  } else {
    teletype('\r');
    teletype('\n');  // scrolls through the video filter
  }
}

void wk_local_puts(const char* text) {
  for (; *text; ++text) wk_local_putc(*text);
}

void wk_local_putstd(const char* text) {
  for (; *text; ++text) dos_display_output(uint8_t(*text));
}

void wk_save_cursor(wk_cursor_rec* rec) {
  uint8_t row, col;
  read_cursor(&row, &col);
  rec->row = int16_t(row + 1);
  rec->col = int16_t(col + 1);
  rec->attr = wk_text_attr;
}

void wk_restore_cursor(const wk_cursor_rec* rec) {
  wk_set_r_c(rec->row, rec->col);
  wk_set_attr(uint16_t(rec->attr));
}

void wk_unprotect_status() {
  set_window_bottom(kLastRow);
  set_cursor0(WK_WINDOW_PROTECTED_BOTTOM, 0);
}

void wk_protect_status() {
  uint8_t row, col;
  read_cursor(&row, &col);
  if (row > WK_WINDOW_PROTECTED_BOTTOM) {
    row = WK_WINDOW_PROTECTED_BOTTOM;
    set_cursor0(row, col);
  }
  set_window_bottom(row);
}

void wk_video_hook(pc::Regs& r, pc::SRegs& s) {
  switch (r.h.ah) {
    case 0x0E: {
      uint8_t row, col;
      read_cursor(&row, &col);
      if (r.h.al == '\n') {
        if (row >= wk_window_bottom) {
          scroll_window();
          report_success(r);
          return;
        }
      } else if (wk_window_bottom < kLastRow && advances_cursor(r.h.al) && col == kLastColumn &&
                 row >= wk_window_bottom) {
        // The teletype wraps by itself onto the next row, which would be
        // the status bar: scroll the window instead, as a LF here does.
        pass_video(r, s);
        scroll_window();
        set_cursor_below_filter(wk_window_bottom, 0, s);
        return;
      }
      break;
    }
    case 0x06:
      if (r.h.dh >= wk_window_bottom) r.h.dh = wk_window_bottom;
      break;
    case 0x09:
      wk_text_attr = r.h.bl;
      break;
    case 0x02:
      if (r.h.dh <= wk_window_bottom) break;
      if (r.h.dh != wk_window_lastrow) {
        scroll_window();
        wk_window_lastrow = r.h.dh;
      }
      r.h.dh = wk_window_bottom;
      break;
  }
  pass_video(r, s);
}

void wk_dos_hook(pc::Regs& r, pc::SRegs& s) {
  if (r.h.ah == 0x02 && r.h.dl == '\n') {
    uint8_t row, col;
    read_cursor(&row, &col);
    if (row >= wk_window_bottom) {
      scroll_window();
      report_success(r);
      return;
    }
  } else if (r.h.ah == 0x40 && (r.x.bx == 1 || r.x.bx == 2)) {
    // Standard output and error reach the console byte by byte, each
    // through display output (and this filter) again.
    uint16_t count = r.x.cx;
    for (uint16_t i = 0; i < count; ++i)
      dos_display_output(*pc::far_ptr(s.ds, uint16_t(r.x.dx + i)));
    r.x.ax = count;
    report_success(r);
    return;
  }
  pass_dos(r, s);
}
