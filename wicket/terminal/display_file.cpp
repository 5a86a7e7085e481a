// Shows a text file (ANSI art, a bulletin) to the caller and the sysop,
// page by page, in chunks that keep the key poll going, until its end, a
// No at the More prompt or the caller's Ctrl-K.
#include <cstdlib>

#include "wicket/wicket.h"

namespace {

constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLF = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint16_t kChunkMax = 254;  // bytes per send
constexpr uint16_t kLineWidth = 81;  // a line is counted when the column count passes this

struct Display {
  uint16_t saved_attr;
  int handle = -1;
};

void finish(Display& d) {
  if (d.handle >= 0) pc::dos_close(d.handle);
  wk_set_attr(d.saved_attr);
  wk_cmdline[0] = 0;
  wk_CtrlK_OFF();
}

}  // namespace

uint16_t wk_display_file(const char* path) {
  wk_newline();
  Display d;
  d.saved_attr = wk_get_attr();
  bool paging = true;
  if (wk_get_nextpar() && wk_par[0] == 'N' && wk_par[1] == 'S') paging = false;

  d.handle = pc::dos_open(path, pc::ACCESS_READ | pc::SHARE_DENY_NONE);
  if (d.handle < 0) {
    wk_s_puts(wk_error_msg11);
    finish(d);
    return 1;
  }
  if (!wk_file_buffer) wk_file_buffer = static_cast<char*>(malloc(WK_FILE_BUFFER_SIZE));
  if (!wk_file_buffer) {
    finish(d);
    return 0;
  }
  if (wk_page_length == 0) paging = false;

  char line[kChunkMax + 1];
  uint16_t fill = 0;         // bytes in the line buffer
  uint16_t chunk_start = 0;  // first byte not sent yet
  uint16_t lines = 0;
  uint16_t columns = 0;
  wk_CtrlK_ON();

  for (;;) {
    long got = pc::dos_read(d.handle, wk_file_buffer, WK_FILE_BLOCK);
    if (got <= 0) break;  // end of file, or a read error
    for (long i = 0; i < got; ++i) {
      if (wk_DUMP_USER == 1 || wk_abort_flag == 1) {
        finish(d);
        return 0;
      }
      uint8_t c = uint8_t(wk_file_buffer[i]);
      if (c == kTab) c = ' ';
      if (c == kCtrlZ) c = 0;  // the send stops here
      line[fill++] = char(c);
      ++columns;
      if (c == kLF || columns > kLineWidth) {
        ++lines;
        columns = 0;
      }
      bool last_of_block = i == got - 1;
      bool page_done = paging && lines >= wk_page_length;
      if (!page_done && !last_of_block && fill < kChunkMax) continue;

      line[fill] = 0;
      wk_s_putstd(line + chunk_start);
      if (fill >= kChunkMax) fill = 0;
      chunk_start = fill;
      wk_kybd_reset();
      if (wk_check_CTRL_K()) {
        wk_abort_flag = 1;
        finish(d);
        return 0;
      }
      if (page_done) {
        lines = 0;
        int16_t answer = wk_nomore();
        if (answer == WK_MORE_NONSTOP) {
          paging = false;
        } else if (answer == WK_MORE_STOP) {
          finish(d);
          return 0;
        }
      } else if (last_of_block || paging) {
        wk_status_due = 0;  // no status redraw while the file runs
      } else {
        lines = 0;
      }
    }
  }
  finish(d);
  return 0;
}
