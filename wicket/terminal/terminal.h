// The caller terminal: output to the caller and the local screen, the
// merged key stream and the line editor, command stacking and prompts,
// file display, the local screen driver with its protected status rows,
// the status bar, and the sysop's function keys with chat and DOS shell.
#pragma once

#include <cstdint>

#include "pc/pc.h"

// ------------------------------------------------------------ output
// Colour numbers 0-16; any other number counts as 7.
constexpr int16_t WK_COLOR_COUNT = 17;
extern const char* const wk_color_table[WK_COLOR_COUNT];

void wk_s_puts(const char* text);         // caller + local screen (BIOS writer)
void wk_s_putstd(const char* text);       // caller + local screen (DOS output, ANSI rendered)
void wk_s_putc(char c);                   // one byte to caller + local screen
void wk_s_putsn(const char* text);        // local screen only, byte by byte
void wk_s_putv(const char* text, ...);    // texts through wk_s_puts, ended by nullptr
void wk_transmit_data(const char* text);  // caller only, unless the carrier is gone
void wk_newline();
void wk_color(int16_t number);
void wk_set_ANSI(int16_t flag);
void wk_pos_cursor(int16_t row, int16_t col);  // 1-based, 1..25 x 1..80 (WK_SCREEN_...)
void wk_clear_row(int16_t row);
void wk_clr_screen();
void wk_clear_eol();
void wk_back_space(int16_t count);

// ------------------------------------------------------------- input
// Key values: an ordinary key is its character code, a local extended key
// its BIOS scan code times 256.
constexpr uint16_t WK_KEY_NONE = 0;
constexpr uint16_t WK_KEY_SOURCE_NONE = 0;
constexpr uint16_t WK_KEY_SOURCE_LOCAL = 1;
constexpr uint16_t WK_KEY_SOURCE_CALLER = 2;

uint16_t wk_keystat();  // 0 none / sysop key taken, 1 ordinary, 2 extended
uint16_t wk_inkey();    // next key from either keyboard, or 0
uint16_t wk_getkey();   // next key from the local keyboard only, or 0
// 1 when someone can type on the local keyboard: DOS has the console as
// standard input (IOCTL device information of handle 0), not NUL or a file.
uint16_t wk_local_keyboard();
void wk_input(char* buffer, int16_t max);
void wk_purge_buffer(char* buffer, uint16_t count);
uint16_t wk_check_keypress(uint16_t key);
uint16_t wk_check_CR();
uint16_t wk_wait_keypress();  // 1 when the caller is being put off line
uint16_t wk_check_CTRL_K();
void wk_CtrlK_ON();
void wk_CtrlK_OFF();

// ------------------------------------------- command stack and prompts
constexpr int16_t WK_CMDLINE_SIZE = 128;
constexpr int16_t WK_PAR_SIZE = 129;

void wk_get_cmdline();
void wk_get_cmdline_raw(int16_t extra);
int16_t wk_get_nextpar();  // 1 and the word in wk_par, or 0
void wk_prompt_def(const char* question, const char* hint);
void wk_get_def(const char* question, const char* hint);
void wk_get_defn(const char* question, const char* hint);
void wk_get_defen(const char* question);
void wk_get_defyn(const char* question, int16_t default_yes);
constexpr int16_t WK_MORE_NONSTOP = 0;
constexpr int16_t WK_MORE_CONTINUE = 1;
constexpr int16_t WK_MORE_STOP = 2;
int16_t wk_nomore();
void wk_force_enter();

// ------------------------------------------------------- file display
constexpr uint16_t WK_FILE_BUFFER_SIZE = 2048;
constexpr uint16_t WK_FILE_BLOCK = 2000;
uint16_t wk_display_file(const char* path);  // 0 opened, 1 could not open

// -------------------------------------------------------- local screen
// The local screen is 80 by 25 cells. Its two bottom rows hold the status
// bar, so the door's own output scrolls in the rows above them. Rows and
// columns are counted from 1 unless a name says 0-based.
constexpr int16_t WK_SCREEN_COLUMNS = 80;
constexpr int16_t WK_SCREEN_ROWS = 25;
constexpr int16_t WK_STATUS_TOP_ROW = 24;     // the bar's first row
constexpr int16_t WK_STATUS_BOTTOM_ROW = 25;  // and its second, the screen's last
// 0-based last row of the scroll window while the bar is protected.
constexpr uint8_t WK_WINDOW_PROTECTED_BOTTOM = WK_STATUS_TOP_ROW - 2;

struct wk_cursor_rec {
  int16_t row;   // 1-based
  int16_t col;   // 1-based
  int16_t attr;  // wk_text_attr
};

void wk_set_r_c(int16_t row, int16_t col);  // 1-based, no range check
void wk_clear_screen();
void wk_set_attr(uint16_t attr);
uint16_t wk_get_attr();
void wk_local_putc(char c);
void wk_local_puts(const char* text);
void wk_local_putstd(const char* text);
void wk_save_cursor(wk_cursor_rec* rec);
void wk_restore_cursor(const wk_cursor_rec* rec);
void wk_unprotect_status();
void wk_protect_status();
void wk_video_hook(pc::Regs& r, pc::SRegs& s);
void wk_dos_hook(pc::Regs& r, pc::SRegs& s);

// ---------------------------------------------------------- status bar
constexpr int16_t WK_STATUS_USER = 1;
constexpr int16_t WK_STATUS_HELP = 2;
constexpr int16_t WK_STATUS_PORT = 3;
constexpr int16_t WK_STATUS_SYSOP_FLAG = 5;
constexpr int16_t WK_STATUS_BLANK = 6;
constexpr uint8_t WK_ATTR_BAR = 0x70;
constexpr uint8_t WK_ATTR_NODE = 0x0B;
constexpr uint8_t WK_ATTR_FLAG = 0xF0;

// The application's display name, shown at the right end of the bar. An
// application defines its own; the kit's stands in when it does not.
constexpr int WK_PROGNAME_SIZE = 21;  // 20 characters and the terminator
extern char progname[WK_PROGNAME_SIZE];

void wk_status_draw();
void wk_status_refresh();
void wk_status_clear();
void wk_status_next();
void wk_sysop_flag(int16_t which);  // 0 N, 1 X

// --------------------------------------------------- sysop keys, shell
constexpr uint16_t WK_KEY_ALT_H = 0x2300;
constexpr uint16_t WK_KEY_ALT_X = 0x2D00;
constexpr uint16_t WK_KEY_ALT_N = 0x3100;
constexpr uint16_t WK_KEY_F1 = 0x3B00;
constexpr uint16_t WK_KEY_F3 = 0x3D00;
constexpr uint16_t WK_KEY_F4 = 0x3E00;
constexpr uint16_t WK_KEY_F5 = 0x3F00;
constexpr uint16_t WK_KEY_F7 = 0x4100;
constexpr uint16_t WK_KEY_F8 = 0x4200;
constexpr uint16_t WK_KEY_F9 = 0x4300;
constexpr uint16_t WK_KEY_F10 = 0x4400;

int16_t wk_sysop_key(uint16_t key);  // 1 taken (and used up), 0 not taken
// Tells the PC's console who is on line (the caller's name and the minutes
// left), for a sysop who attaches from elsewhere; only what changed.
void wk_tell_console(int16_t minutes_left);
int16_t wk_dos_shell(const char* program, const char* argument);
void wk_shell_enter();
void wk_shell_leave();

// ------------------------------------------------------ the terminal's state
// Everything the terminal keeps between calls, with its program-start value;
// each member is reachable by its wk_ name below.
struct wk_terminal_state {
  uint16_t linenum = 0;  // newlines sent with wk_newline (wraps)

  uint16_t key_source = WK_KEY_SOURCE_NONE;  // where the last key came from
  uint16_t scan_code = 0;                    // last extended key: scan code in the high byte
  uint16_t last_key = 0;                     // last local key (character code or whole key word)
  uint16_t ext_key = 0;  // 1: the last local key was extended and not a sysop key
  uint16_t DOTS = 0;     // echo byte for hidden input (low byte); 0 echoes the key

  char cmdline[WK_CMDLINE_SIZE] = {};  // the typed line, upper-cased
  char par[WK_PAR_SIZE] = {};          // the last word taken from it
  int16_t par_started = 0;             // 0: tokenise wk_cmdline from its start

  // The file-display buffer, allocated by the door opening (or on first use).
  char* file_buffer = nullptr;

  uint8_t text_attr = 0x07;    // current local attribute
  // 0-based last row of the scroll window: WK_WINDOW_PROTECTED_BOTTOM, or
  // the screen's last row while the bar is being drawn.
  uint8_t window_bottom = WK_WINDOW_PROTECTED_BOTTOM;
  uint8_t window_lastrow = 0;  // last below-window row the video filter redirected
  // The previous INT 10h and INT 21h handlers. The driver installation saves
  // them (get_vector) before putting wk_video_hook and wk_dos_hook in place;
  // the filters chain to them, and the removal puts them back.
  pc::Handler old_int10 = nullptr;
  pc::Handler old_int21 = nullptr;

  int16_t status_mode = WK_STATUS_USER;  // 1 user line, 2 help, 3 port status, 5 flag, 6 blank
  int16_t status_busy = 0;               // 1 while the bar is being drawn
  int16_t sysop_request = 2;             // requested sysop-next flag: 0 N, 1 X, 2 none

  int16_t chatmode = 0;  // 1 once the sysop chatted or shelled; never cleared
  int16_t silent = 0;    // 1: the kit's local warning beeps stay silent

  // What the PC's console was last told (wk_tell_console).
  char told_name[26] = {};
  int16_t told_minutes = int16_t(pc::CONSOLE_MINUTES_UNKNOWN);
};

extern wk_terminal_state wk_terminal;

inline constexpr auto& wk_linenum = wk_terminal.linenum;
inline constexpr auto& wk_key_source = wk_terminal.key_source;
inline constexpr auto& wk_scan_code = wk_terminal.scan_code;
inline constexpr auto& wk_last_key = wk_terminal.last_key;
inline constexpr auto& wk_ext_key = wk_terminal.ext_key;
inline constexpr auto& wk_DOTS = wk_terminal.DOTS;
inline constexpr auto& wk_cmdline = wk_terminal.cmdline;
inline constexpr auto& wk_par = wk_terminal.par;
inline constexpr auto& wk_par_started = wk_terminal.par_started;
inline constexpr auto& wk_file_buffer = wk_terminal.file_buffer;
inline constexpr auto& wk_text_attr = wk_terminal.text_attr;
inline constexpr auto& wk_window_bottom = wk_terminal.window_bottom;
inline constexpr auto& wk_window_lastrow = wk_terminal.window_lastrow;
inline constexpr auto& wk_old_int10 = wk_terminal.old_int10;
inline constexpr auto& wk_old_int21 = wk_terminal.old_int21;
inline constexpr auto& wk_status_mode = wk_terminal.status_mode;
inline constexpr auto& wk_status_busy = wk_terminal.status_busy;
inline constexpr auto& wk_sysop_request = wk_terminal.sysop_request;
inline constexpr auto& wk_chatmode = wk_terminal.chatmode;
inline constexpr auto& wk_silent = wk_terminal.silent;
