// Line mode: until the program first draws (positions the cursor, writes
// a cell away from where the text stands, clears the screen), what the
// BIOS writes as a stream is echoed to the terminal as plain UTF-8 text in
// its normal screen, so a usage screen stays readable like any command's
// output.
#include <algorithm>

#include "pc/console/console_parts.h"
#include "pc/lines/cp437.h"

namespace pc {

void LineEcho::glyph(uint8_t ch) const {
  uint8_t utf8[4];
  size_t n = utf8_encode(console_glyph(ch), utf8);
  write(reinterpret_cast<char*>(utf8), n);
}

void LineEcho::flush_pending() {
  if (!pending_) return;
  pending_ = false;
  for (int i = 0; i < pending_count_; ++i) glyph(pending_ch_);
  wrap_ = pending_col_ + pending_count_ >= kScreenColumns ? Wrap::kAtEdge : Wrap::kNone;
}

void LineEcho::teletype(uint8_t ch, int row, int col) {
  bool writes = ch != 0x07 && ch != 0x08 && ch != 0x0D && ch != 0x0A;
  if (writes && pending_ && pending_row_ == row && pending_col_ == col) {
    pending_ = false;  // the teletype writes over the cell left at the cursor
  } else {
    flush_pending();
  }
  Wrap wrap = wrap_;
  wrap_ = Wrap::kNone;
  switch (ch) {
    case 0x07:
      break;  // the bell rings through console_bell
    case 0x08:
      write("\b", 1);
      if (col > 0) --col;
      break;
    case 0x0D:
      if (wrap == Wrap::kAtEdge)
        wrap_ = Wrap::kReturned;  // the line goes on: a wrap, not a line end
      else
        write("\r", 1);
      col = 0;
      break;
    case 0x0A:
      if (wrap != Wrap::kReturned) write("\n", 1);
      row = std::min(row + 1, kScreenRows - 1);
      break;
    default:
      glyph(ch);
      if (++col == kScreenColumns) {
        col = 0;
        row = std::min(row + 1, kScreenRows - 1);
      }
  }
  row_ = row;
  col_ = col;
}

bool LineEcho::cells(uint8_t ch, int row, int col, int count) {
  if (pending_ && pending_row_ == row && pending_col_ == col) {
    pending_ch_ = ch;  // written over before the cursor moved
    pending_count_ = count;
    return true;
  }
  flush_pending();
  if (row != row_ || col != col_ || count != 1) return false;
  pending_ = true;
  pending_row_ = row;
  pending_col_ = col;
  pending_ch_ = ch;
  pending_count_ = count;
  return true;
}

bool LineEcho::cursor(int row, int col) {
  if (pending_ && row == pending_row_ && col == pending_col_ + pending_count_) {
    flush_pending();  // the cursor moved on past the text: it stands
  } else if (row == row_ && col == col_) {
    return true;
  } else if (row == row_ && col == 0) {
    flush_pending();
    write("\r", 1);
  } else {
    return false;
  }
  row_ = row;
  col_ = col;
  return true;
}

bool LineEcho::scroll_area(int lines, int top, int left, int bottom, int right, bool teletype) {
  bool whole = top == 0 && left == 0 && bottom >= kScreenRows - 1 && right >= kScreenColumns - 1;
  if (teletype) return true;  // the teletype's line feed, echoed already
  if (whole && lines > 0 && lines < kScreenRows) {
    flush_pending();
    for (int i = 0; i < lines; ++i) write("\n", 1);
    return true;
  }
  return false;
}

}  // namespace pc
