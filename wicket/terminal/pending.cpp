// Entry points of the caller terminal whose bodies are still being written.
// Each moves to its own file as it is filled in.
#include "wicket/terminal/terminal.h"

uint16_t wk_linenum = 0;
uint16_t wk_key_source = 0;
uint16_t wk_scan_code = 0;
uint16_t wk_last_key = 0;
uint16_t wk_ext_key = 0;
uint16_t wk_DOTS = 0;
char wk_cmdline[WK_CMDLINE_SIZE] = {};
char wk_par[WK_PAR_SIZE] = {};
int16_t wk_par_started = 0;
char* wk_file_buffer = nullptr;
uint8_t wk_text_attr = 0x07;
uint8_t wk_window_bottom = 22;
uint8_t wk_window_lastrow = 0;
pc::Handler wk_old_int10 = nullptr;
pc::Handler wk_old_int21 = nullptr;
int16_t wk_status_mode = WK_STATUS_USER;
int16_t wk_status_busy = 0;
int16_t wk_sysop_request = 2;
__attribute__((weak)) char progname[21] = "";
int16_t wk_chatmode = 0;
int16_t wk_silent = 0;

const char* const wk_color_table[WK_COLOR_COUNT] = {
    "\x1b[0m",    "\x1b[34;40m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m",  "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m",  "\x1b[1;33m", "\x1b[1;37m", "\x1b[0;30;47m"};

void wk_s_puts(const char*) {}
void wk_s_putstd(const char*) {}
void wk_s_putc(char) {}
void wk_s_putsn(const char*) {}
void wk_s_putv(const char*, ...) {}
void wk_transmit_data(const char*) {}
void wk_newline() {}
void wk_color(int16_t) {}
void wk_set_ANSI(int16_t) {}
void wk_pos_cursor(int16_t, int16_t) {}
void wk_clear_row(int16_t) {}
void wk_clr_screen() {}
void wk_clear_eol() {}
void wk_back_space(int16_t) {}
uint16_t wk_keystat() { return 0; }
uint16_t wk_inkey() { return 0; }
uint16_t wk_getkey() { return 0; }
void wk_input(char* buffer, int16_t) { buffer[0] = 0; }
void wk_purge_buffer(char*, uint16_t) {}
uint16_t wk_check_keypress(uint16_t) { return 0; }
uint16_t wk_check_CR() { return 0; }
uint16_t wk_wait_keypress() { return 1; }
uint16_t wk_check_CTRL_K() { return 0; }
void wk_CtrlK_ON() {}
void wk_CtrlK_OFF() {}
void wk_get_cmdline() {}
void wk_get_cmdline_raw(int16_t) {}
int16_t wk_get_nextpar() { return 0; }
void wk_prompt_def(const char*, const char*) {}
void wk_get_def(const char*, const char*) {}
void wk_get_defn(const char*, const char*) {}
void wk_get_defen(const char*) {}
void wk_get_defyn(const char*, int16_t) {}
int16_t wk_nomore() { return 1; }
void wk_force_enter() {}
uint16_t wk_display_file(const char*) { return 1; }
void wk_set_r_c(int16_t, int16_t) {}
void wk_clear_screen() {}
void wk_set_attr(uint16_t) {}
uint16_t wk_get_attr() { return 0; }
void wk_local_putc(char) {}
void wk_local_puts(const char*) {}
void wk_local_putstd(const char*) {}
void wk_save_cursor(wk_cursor_rec*) {}
void wk_restore_cursor(const wk_cursor_rec*) {}
void wk_unprotect_status() {}
void wk_protect_status() {}
void wk_video_hook(pc::Regs& r, pc::SRegs& s) {
  if (wk_old_int10) wk_old_int10(r, s);
}
void wk_dos_hook(pc::Regs& r, pc::SRegs& s) {
  if (wk_old_int21) wk_old_int21(r, s);
}
void wk_status_draw() {}
void wk_status_refresh() {}
void wk_status_clear() {}
void wk_status_next() {}
void wk_sysop_flag(int16_t) {}
int16_t wk_sysop_key(uint16_t) { return 0; }
int16_t wk_dos_shell(const char*, const char*) { return -1; }
void wk_shell_enter() {}
void wk_shell_leave() {}
