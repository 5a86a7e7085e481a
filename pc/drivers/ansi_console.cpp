#include "pc/drivers/ansi_console.h"

#include <algorithm>

#include "pc/hardware.h"
#include "pc/pc.h"

namespace pc {

namespace {

constexpr uint8_t kEsc = 0x1B;

// ---- the BIOS video calls the driver draws with (page 0)
[[gnu::always_inline]] inline void set_cursor(int row, int column) {
  Regs r{};
  r.h.ah = 0x02;
  r.h.bh = 0;
  r.h.dh = uint8_t(row);
  r.h.dl = uint8_t(column);
  int86(0x10, &r, &r);
}

// Where the BIOS keeps page 0's cursor (column, then row): read there, as
// a console driver does, rather than through a video call per character.
void get_cursor(int* row, int* column) {
  const uint8_t* pos = far_ptr(BIOS_DATA_SEG, BDA_CURSOR_POS);
  *column = pos[0];
  *row = pos[1];
}

[[gnu::always_inline]] inline void write_cells(uint8_t c, uint8_t attr, uint16_t count) {
  Regs r{};
  r.h.ah = 0x09;
  r.h.al = c;
  r.h.bh = 0;
  r.h.bl = attr;
  r.x.cx = count;
  int86(0x10, &r, &r);
}

void teletype(uint8_t c) {
  Regs r{};
  r.h.ah = 0x0E;
  r.h.al = c;
  r.h.bh = 0;
  int86(0x10, &r, &r);
}

void clear_screen(uint8_t attr) {
  Regs r{};
  r.h.ah = 0x06;
  r.h.al = 0;  // blank the whole area
  r.h.bh = attr;
  r.x.cx = 0;
  r.h.dh = AnsiConsole::kRows - 1;
  r.h.dl = AnsiConsole::kColumns - 1;
  int86(0x10, &r, &r);
}

}  // namespace

void AnsiConsole::reset() { *this = AnsiConsole(); }

uint8_t AnsiConsole::rendition_attribute() const {
  uint8_t fg = foreground_, bg = background_;
  if (reverse_) std::swap(fg, bg);
  if (concealed_) fg = bg;  // the text is there, in the background's colour
  return uint8_t((blink_ ? 0x80 : 0) | (bg << 4) | (bold_ && !concealed_ ? 0x08 : 0) | fg);
}

void AnsiConsole::put(uint8_t c) {
  switch (state_) {
    case State::kText:
      if (c == kEsc) {
        state_ = State::kEscape;
      } else {
        text(c);
      }
      return;
    case State::kEscape:
      if (c == '[') {
        state_ = State::kSequence;
        nparams_ = 0;
        params_[0] = -1;
        private_ = false;
        return;
      }
      state_ = State::kText;
      put(c);  // a lone ESC is dropped; the byte after it is text
      return;
    case State::kSequence:
      if (c >= '0' && c <= '9') {
        if (nparams_ == 0) nparams_ = 1;
        int& p = params_[nparams_ - 1];
        p = std::min((p < 0 ? 0 : p) * 10 + (c - '0'), 9999);
      } else if (c == ';') {
        if (nparams_ == 0) nparams_ = 1;
        if (nparams_ < kMaxParams) params_[nparams_++] = -1;
      } else if (c == '=' || c == '?' || (c >= 0x20 && c <= 0x2F) || c == '<' || c == '>') {
        private_ = true;
      } else if (c >= 0x40 && c <= 0x7E) {
        state_ = State::kText;
        if (!private_) sequence(c);
      } else if (c == kEsc) {
        state_ = State::kEscape;  // a new sequence starts; the broken one is dropped
      } else {
        state_ = State::kText;  // a control byte breaks the sequence and is shown
        text(c);
      }
      return;
  }
}

int AnsiConsole::param(int i, int fallback) const {
  if (i >= nparams_ || params_[i] < 0) return fallback;
  return params_[i];
}

inline void AnsiConsole::text(uint8_t c) {
  switch (c) {
    case 0x07:
    case 0x08:
    case '\r':
    case '\n':
      teletype(c);  // the BIOS rings, backs up, returns, and feeds (scrolling at the bottom)
      return;
    case '\t': {
      int row, column;
      get_cursor(&row, &column);
      do cell(' ');
      while (++column % 8 != 0 && column < kColumns);
      return;
    }
    default:
      cell(c);
  }
}

// A character cell at the cursor, then the cursor moves on, wrapping to
// the next line after the last column.
inline void AnsiConsole::cell(uint8_t c) {
  write_cells(c, attribute(), 1);
  int row, column;
  get_cursor(&row, &column);
  if (column + 1 < kColumns) {
    set_cursor(row, column + 1);
  } else {
    teletype('\r');
    teletype('\n');
  }
}

void AnsiConsole::move_by(int rows, int columns) {
  int row, column;
  get_cursor(&row, &column);
  row = std::clamp(row + rows, 0, kRows - 1);
  column = std::clamp(column + columns, 0, kColumns - 1);
  set_cursor(row, column);
}

void AnsiConsole::sequence(uint8_t final) {
  switch (final) {
    case 'm':
      select_graphic_rendition();
      return;
    case 'H':
    case 'f':
      set_cursor(std::clamp(param(0, 1), 1, kRows) - 1, std::clamp(param(1, 1), 1, kColumns) - 1);
      return;
    case 'A':
      move_by(-std::max(param(0, 1), 1), 0);
      return;
    case 'B':
      move_by(std::max(param(0, 1), 1), 0);
      return;
    case 'C':
      move_by(0, std::max(param(0, 1), 1));
      return;
    case 'D':
      move_by(0, -std::max(param(0, 1), 1));
      return;
    case 'J':
      if (param(0, 0) == 2) {
        clear_screen(attribute());
        set_cursor(0, 0);
      }
      return;
    case 'K': {
      int row, column;
      get_cursor(&row, &column);
      write_cells(' ', attribute(), uint16_t(kColumns - column));
      return;
    }
    case 's': {
      int row, column;
      get_cursor(&row, &column);
      saved_row_ = uint8_t(row);
      saved_column_ = uint8_t(column);
      return;
    }
    case 'u':
      set_cursor(saved_row_, saved_column_);
      return;
    default:
      return;  // not ours: dropped
  }
}

void AnsiConsole::select_graphic_rendition() {
  int n = std::max(nparams_, 1);
  for (int i = 0; i < n; ++i) {
    int p = param(i, 0);
    switch (p) {
      case 0:
        foreground_ = 7;
        background_ = 0;
        bold_ = blink_ = reverse_ = concealed_ = false;
        break;
      case 1:
        bold_ = true;
        break;
      case 5:
        blink_ = true;
        break;
      case 7:
        reverse_ = true;
        break;
      case 8:
        concealed_ = true;
        break;
      default:
        // The PC's colour order is BGR where ANSI's is RGB.
        static constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        if (p >= 30 && p <= 37) foreground_ = kPcColour[p - 30];
        if (p >= 40 && p <= 47) background_ = kPcColour[p - 40];
        break;  // 4 (underline) and the rest change nothing on a colour screen
    }
  }
  attribute_ = rendition_attribute();
}

}  // namespace pc
