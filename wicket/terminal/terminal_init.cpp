#include <cstring>

#include "wicket/wicket.h"

void wk_terminal_init(void) {
  wk_linenum = 0;
  wk_key_source = WK_KEY_SOURCE_NONE;
  wk_scan_code = 0;
  wk_last_key = 0;
  wk_ext_key = 0;
  wk_DOTS = 0;
  memset(wk_cmdline, 0, sizeof wk_cmdline);
  memset(wk_par, 0, sizeof wk_par);
  wk_par_started = 0;
  wk_text_attr = 0x07;
  wk_window_bottom = 22;
  wk_window_lastrow = 0;
  wk_status_mode = WK_STATUS_USER;
  wk_status_busy = 0;
  wk_sysop_request = 2;
  wk_chatmode = 0;
  wk_silent = 0;
}
