// INT 10h, the video service on the 80x25 colour text screen at B800h.
// Only page 0 is shown; the teletype scrolls through INT 10h 06h so that a
// filter on the video interrupt sees its scrolls.
#include <algorithm>
#include <cstring>

#include "pc/bios/bios.h"
#include "pc/host_console.h"

namespace pc {

namespace {

// The sysop's console, while it follows the text call by call.
HostConsole* follower(Machine& m) { return m.host && m.host->follows_text ? m.host : nullptr; }

void set_cursor(Machine& m, int page, int row, int col) {
  bios_data(m)[BDA_CURSOR_POS + page * 2] = uint8_t(col);
  bios_data(m)[BDA_CURSOR_POS + page * 2 + 1] = uint8_t(row);
  if (HostConsole* h = follower(m); h && page == 0) h->cursor(row, col);
}

void scroll(Machine& m, bool up, int lines, uint8_t attr, int top, int left, int bottom,
            int right) {
  bottom = std::min(bottom, kScreenRows - 1);
  right = std::min(right, kScreenColumns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;  // 0 clears the area
  int width = (right - left + 1) * 2;
  for (int i = 0; i < height - lines; ++i) {
    int to = up ? top + i : bottom - i;
    int from = up ? to + lines : to - lines;
    std::copy_n(text_cell(m, from, left), width, text_cell(m, to, left));
  }
  for (int i = 0; i < lines; ++i) {
    int row = up ? bottom - i : top + i;
    for (int col = left; col <= right; ++col) {
      text_cell(m, row, col)[0] = ' ';
      text_cell(m, row, col)[1] = attr;
    }
  }
}

// The teletype's line feed at the bottom row: a scroll of the whole screen
// through the video interrupt, blank line in the attribute under the cursor.
void teletype_scroll(Machine& m, int row, int col) {
  Regs r{};
  SRegs s{};
  r.h.ah = 0x06;
  r.h.al = 1;
  r.h.bh = text_cell(m, row, col)[1];
  r.x.cx = 0x0000;
  r.x.dx = uint16_t(((kScreenRows - 1) << 8) | (kScreenColumns - 1));
  m.bios->teletype_scroll = true;
  m.interrupt(0x10, r, s);
  m.bios->teletype_scroll = false;
}

void teletype(Machine& m, uint8_t ch) {
  int row = cursor_row(m), col = cursor_col(m);
  if (HostConsole* h = follower(m)) h->teletype(ch, row, col);
  switch (ch) {
    case 0x07:
      host_bell();
      return;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      if (row < kScreenRows - 1) {
        ++row;
      } else {
        teletype_scroll(m, row, col);
      }
      break;
    default:
      text_cell(m, row, col)[0] = ch;
      if (++col >= kScreenColumns) {
        col = 0;
        if (row < kScreenRows - 1) {
          ++row;
        } else {
          teletype_scroll(m, row, 0);
        }
      }
  }
  bios_data(m)[BDA_CURSOR_POS] = uint8_t(col);
  bios_data(m)[BDA_CURSOR_POS + 1] = uint8_t(row);
}

void write_cells(Machine& m, Regs& r, bool with_attr) {
  int page = r.h.bh & 7;
  int row = bios_data(m)[BDA_CURSOR_POS + page * 2 + 1];
  int col = bios_data(m)[BDA_CURSOR_POS + page * 2];
  if (page != 0 || row >= kScreenRows || col >= kScreenColumns) return;
  // The count runs on through the following rows, to the end of the page.
  int start = row * kScreenColumns + col;
  int count = std::min<int>(r.x.cx, kScreenRows * kScreenColumns - start);
  uint8_t* cell = text_cell(m, row, col);
  for (int i = 0; i < count; ++i) {
    cell[2 * i] = r.h.al;
    if (with_attr) cell[2 * i + 1] = r.h.bl;
  }
  if (HostConsole* h = follower(m)) h->cells(r.h.al, row, col, count);
  m.note_activity(Activity::kWork);
}

// The sysop's console, told of one cell or a cursor move. Out of line, so
// that the call per character stays a leaf without a frame of its own.
[[gnu::noinline]] void follow_cell(HostConsole* h, uint8_t c, int row, int col) {
  h->cells(c, row, col, 1);
}
[[gnu::noinline]] void follow_cursor(HostConsole* h, int row, int col) { h->cursor(row, col); }

// The calls a console driver makes for every character: one cell at the
// cursor of page 0, and the cursor moved on.
[[gnu::always_inline]] inline bool one_cell_or_cursor(Machine& m, Regs& r) {
  if ((r.h.bh & 7) != 0) return false;
  uint8_t* cursor = bios_data(m) + BDA_CURSOR_POS;
  if (r.h.ah == 0x09 && r.x.cx == 1) {
    int row = cursor[1], col = cursor[0];
    if (row >= kScreenRows || col >= kScreenColumns) return false;
    // Character and attribute in one store: the cell is a word.
    const uint8_t cell[2] = {r.h.al, r.h.bl};
    std::memcpy(text_cell(m, row, col), cell, 2);
    if (HostConsole* h = follower(m)) [[unlikely]]
      follow_cell(h, r.h.al, row, col);
  } else if (r.h.ah == 0x02) {
    cursor[0] = r.h.dl;
    cursor[1] = r.h.dh;
    if (HostConsole* h = follower(m)) [[unlikely]]
      follow_cursor(h, r.h.dh, r.h.dl);
  } else {
    return false;
  }
  m.note_activity(Activity::kWork);
  return true;
}

[[gnu::noinline]] void other_video_call(Machine& m, Regs& r);

void video_service(Regs& r, SRegs&) {
  Machine& m = machine();
  if (!one_cell_or_cursor(m, r)) [[unlikely]]
    other_video_call(m, r);
}

void other_video_call(Machine& m, Regs& r) {
  switch (r.h.ah) {
    case 0x00:  // set mode: every mode is 80x25 colour text here
      if (!(r.h.al & 0x80)) scroll(m, true, 0, 0x07, 0, 0, kScreenRows - 1, kScreenColumns - 1);
      bios_data(m)[BDA_VIDEO_MODE] = 0x03;
      set_cursor(m, 0, 0, 0);
      if (HostConsole* h = follower(m))
        h->scroll(0, 0, 0, kScreenRows - 1, kScreenColumns - 1, false);
      m.note_activity(Activity::kWork);
      break;
    case 0x01:
      bios_data(m)[BDA_CURSOR_SHAPE] = r.h.cl;
      bios_data(m)[BDA_CURSOR_SHAPE + 1] = r.h.ch;
      break;
    case 0x02:
      set_cursor(m, r.h.bh & 7, r.h.dh, r.h.dl);
      m.note_activity(Activity::kWork);
      break;
    case 0x03: {
      int page = r.h.bh & 7;
      r.h.dl = bios_data(m)[BDA_CURSOR_POS + page * 2];
      r.h.dh = bios_data(m)[BDA_CURSOR_POS + page * 2 + 1];
      r.h.cl = bios_data(m)[BDA_CURSOR_SHAPE];
      r.h.ch = bios_data(m)[BDA_CURSOR_SHAPE + 1];
      break;
    }
    case 0x05:
      bios_data(m)[BDA_ACTIVE_PAGE] = r.h.al & 7;
      break;
    case 0x06:
    case 0x07:
      scroll(m, r.h.ah == 0x06, r.h.al, r.h.bh, r.h.ch, r.h.cl, r.h.dh, r.h.dl);
      if (HostConsole* h = follower(m))
        h->scroll(r.h.al, r.h.ch, r.h.cl, r.h.dh, r.h.dl, m.bios->teletype_scroll);
      m.note_activity(Activity::kWork);
      break;
    case 0x08: {
      int row = cursor_row(m), col = cursor_col(m);
      if (row < kScreenRows && col < kScreenColumns) {
        r.h.al = text_cell(m, row, col)[0];
        r.h.ah = text_cell(m, row, col)[1];
      }
      break;
    }
    case 0x09:
      write_cells(m, r, true);
      break;
    case 0x0A:
      write_cells(m, r, false);
      break;
    case 0x0E:
      teletype(m, r.h.al);
      m.note_activity(Activity::kWork);
      break;
    case 0x0F:
      r.h.al = bios_data(m)[BDA_VIDEO_MODE];
      r.h.ah = kScreenColumns;
      r.h.bh = bios_data(m)[BDA_ACTIVE_PAGE];
      break;
    default:
      break;
  }
}

}  // namespace

void install_bios_video(Machine& m) {
  uint8_t* d = bios_data(m);
  d[BDA_VIDEO_MODE] = 0x03;
  d[BDA_COLUMNS] = kScreenColumns;
  d[BDA_PAGE_SIZE] = 0x00;
  d[BDA_PAGE_SIZE + 1] = 0x10;
  d[BDA_CURSOR_SHAPE] = 0x07;
  d[BDA_CURSOR_SHAPE + 1] = 0x06;
  d[BDA_CRTC_PORT] = 0xD4;
  d[BDA_CRTC_PORT + 1] = 0x03;
  d[BDA_ROWS] = kScreenRows - 1;
  for (int row = 0; row < kScreenRows; ++row)
    for (int col = 0; col < kScreenColumns; ++col) {
      text_cell(m, row, col)[0] = ' ';
      text_cell(m, row, col)[1] = 0x07;
    }
  m.set_vector(0x10, video_service);
}

}  // namespace pc
