// The sysop's function keys, offered every local extended key by the
// keyboard poll: status-bar modes, the flags that go back to the BBS, the
// local screen switch, chat, the DOS shell and the return to the board.
#include <cstring>

#include "wicket/wicket.h"

namespace {

constexpr uint16_t kCR = 0x0D;
constexpr uint16_t kLF = 0x0A;
constexpr uint16_t kESC = 0x1B;

uint16_t shell_saved_attr = 0x07;

const char* gen_msg(int index) { return wk_gen_msgs[index]; }

// Flips a flag and, after PCBOARD.SYS, writes it into its image as its
// row says ("-1" or " 0").
void toggle(int16_t& flag, wk_pcbsys field) {
  flag = flag ? 0 : 1;
  wk_pcbsys_store(field);
}

void chat_echo(uint16_t c) {
  wk_s_putc(char(c));
  if (c == kCR) wk_s_putc(char(kLF));
}

void chat() {
  wk_chatmode = 1;
  wk_clr_screen();
  wk_s_putstd(gen_msg(WK_MSG_CHAT_START));
  wk_newline();
  while (wk_DUMP_USER != 1) {
    uint16_t from_caller = uint16_t(wk_sio_getbyte());
    if (from_caller) chat_echo(uint8_t(from_caller));
    uint16_t key = wk_getkey();
    if (key == 0 || key > 0xFF) continue;  // nothing, or an extended key
    if (key == kESC) break;
    chat_echo(key);
  }
  wk_clr_screen();
  wk_s_putstd(gen_msg(WK_MSG_CHAT_END));
}

// The loader's result: the exit code, or -1 when the program did not run.
int16_t run_program(const char* program, const char* argument) {
  if (!program) return -1;  // nothing named, nothing to run
  const char* argv[3] = {program, argument, nullptr};
  return int16_t(pc::spawn(program, argv));
}

void screen_display_key() {
  toggle(wk_display, wk_pcbsys::display);
  if (!wk_display) {
    wk_clear_screen();
    return;
  }
  wk_set_r_c(1, 1);
  wk_local_putstd(gen_msg(WK_MSG_SCREEN_ON));
  wk_status_clear();
  wk_status_refresh();
}

void shell_key() {
  wk_newline();
  wk_s_putstd(gen_msg(WK_MSG_SHELL_START));
  wk_shell_enter();
  run_program(pc::getenv("COMSPEC"), nullptr);  // the result does not matter here
  wk_shell_leave();
  wk_s_putstd(gen_msg(WK_MSG_SHELL_END));
  wk_newline();
}

}  // namespace

void wk_shell_enter() {
  wk_newline();
  uint16_t flags = pc::save_flags_cli();
  wk_chatmode = 1;
  wk_timer_busy = 1;  // the timer tick does no work while the sysop is away
  pc::restore_flags(flags);
  wk_unprotect_status();
  shell_saved_attr = wk_get_attr();
}

void wk_shell_leave() {
  wk_set_attr(shell_saved_attr);
  if (wk_port_open && !wk_FOSSIL && !wk_Digiboard) {
    // The shell's programs may have touched the UART.
    uint16_t flags = pc::save_flags_cli();
    wk_uart_init();
    pc::restore_flags(flags);
  }
  wk_timer_busy = 0;
  wk_status_clear();
  wk_status_refresh();
  wk_newline();
}

int16_t wk_dos_shell(const char* program, const char* argument) {
  wk_shell_enter();
  int16_t result = run_program(program, argument);
  wk_shell_leave();
  return result;
}

int16_t wk_sysop_key(uint16_t key) {
  wk_sysop_request = 2;
  if (key == WK_KEY_ALT_H) {
    wk_status_next();
    return 1;
  }
  if (wk_NO_FKEYS == 1) return 0;
  switch (key) {
    case WK_KEY_F5:
      shell_key();
      return 1;
    case WK_KEY_F8:
      wk_option = WK_OPTION_SYSOP_RETURN;
      wk_DUMP_USER = 1;
      return 1;
    case WK_KEY_F9:
      screen_display_key();
      return 1;
    case WK_KEY_F10:
      chat();
      return 1;
  }
  if (wk_GAP == 1 || wk_WILDCAT == 1) return 0;
  switch (key) {
    case WK_KEY_ALT_X:
      wk_sysop_flag(1);
      return 1;
    case WK_KEY_ALT_N:
      wk_sysop_flag(0);
      return 1;
    case WK_KEY_F3:
      toggle(wk_printer, wk_pcbsys::printer);
      wk_status_refresh();
      return 1;
    case WK_KEY_F7:
      toggle(wk_callalarm, wk_pcbsys::callalarm);
      wk_silent = wk_callalarm;
      wk_status_refresh();
      return 1;
    case WK_KEY_F4:
      toggle(wk_pagebell, wk_pcbsys::pagebell);
      wk_status_refresh();
      return 1;
  }
  return 0;
}
