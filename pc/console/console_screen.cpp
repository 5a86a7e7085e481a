// The full screen: ncursesw shows the PC's 80x25 text cells on the
// terminal's alternate screen, with code page 437 glyphs in the 16 colours
// with blink, redrawing only the cells that changed, at most one frame
// every few milliseconds. The console draws the machine's text memory from
// the program's first draw on; wicket-attach draws what the wire brings.
#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/console/console_parts.h"
#include "pc/lines/cp437.h"

namespace pc {

namespace {

// An ESC and the key after it within this time are one Alt key.
constexpr int kEscDelayMs = 25;
// Cursor shape start line with bit 5 set (2000h) hides the cursor.
constexpr uint8_t kCursorHidden = 0x20;

// The PC's colour numbers (blue is 1, red 4) in curses' order (red 1).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// SIGWINCH: set by the handler, taken by the next service (process-wide,
// as signals are).
volatile sig_atomic_t g_resized = 0;
void on_resize(int) { g_resized = 1; }

}  // namespace

ScreenView machine_screen(Machine& m) {
  ScreenView view;
  view.cells = text_cell(m, 0, 0);
  view.cursor_row = cursor_row(m);
  view.cursor_col = cursor_col(m);
  view.cursor_shown = (bios_data(m)[BDA_CURSOR_SHAPE + 1] & kCursorHidden) == 0;
  return view;
}

bool CursesScreen::enter(const ConsoleTerminal& terminal, const ScreenView& view, Nanos now) {
  // ncursesw draws wide characters only in a UTF-8 locale.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  out_ = ::fdopen(dup(terminal.out_fd), "w");
  in_ = ::fdopen(dup(terminal.in_fd), "r");
  if (!out_ || !in_) return false;
  // Without TERM (a service manager's environment) assume an xterm, the
  // family every terminal emulator of today answers to.
  const char* term = std::getenv("TERM");
  screen_ = newterm(term && *term ? nullptr : "xterm-256color", out_, in_);
  if (!screen_) {
    fclose(out_);
    fclose(in_);
    out_ = in_ = nullptr;
    return false;
  }
  set_term(screen_);
  // What puts the terminal back, for the signal path: keypad off, cursor
  // shown, alternate screen left.
  char leave[64] = "";
  for (const char* cap : {"rmkx", "cnorm", "rmcup"}) {
    const char* seq = tigetstr(cap);
    if (seq && seq != (const char*)-1 && std::strlen(leave) + std::strlen(seq) < sizeof leave)
      std::strcat(leave, seq);
  }
  emergency_restore_leave_screen(leave);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  // Cursor keys as terminals send them outside keypad mode (and as the
  // Linux console and VT220s send Home and End), beside what terminfo says.
  static const struct {
    const char* seq;
    int key;
  } kExtraKeys[] = {
      {"\x1b[A", KEY_UP},    {"\x1b[B", KEY_DOWN}, {"\x1b[C", KEY_RIGHT},  {"\x1b[D", KEY_LEFT},
      {"\x1b[H", KEY_HOME},  {"\x1b[F", KEY_END},  {"\x1bOH", KEY_HOME},   {"\x1bOF", KEY_END},
      {"\x1b[1~", KEY_HOME}, {"\x1b[4~", KEY_END}, {"\x1b[7~", KEY_HOME},  {"\x1b[8~", KEY_END},
      {"\x1b[2~", KEY_IC},   {"\x1b[3~", KEY_DC},  {"\x1b[5~", KEY_PPAGE}, {"\x1b[6~", KEY_NPAGE},
  };
  for (const auto& k : kExtraKeys)
    if (key_defined(k.seq) == 0) define_key(k.seq, k.key);
  if (has_colors()) {
    start_color();
    colours_ = COLORS >= 16 ? 16 : 8;
  }
  // Our own resize handler (ncurses' would only report at the next key).
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_resize;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  shown_valid_ = false;
  frame(view, now);
  return true;
}

bool CursesScreen::changed(const ScreenView& view) const {
  if (!shown_valid_ || !footer_shown_) return true;
  if (view.cursor_shown != shown_cursor_) return true;
  if (view.cursor_row != shown_row_ || view.cursor_col != shown_col_) return true;
  return std::memcmp(shown_, view.cells, sizeof shown_) != 0;
}

void CursesScreen::draw_cell(int row, int col, uint8_t ch, uint8_t attr) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  attr_t a = (attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (colours_ == 16) {
    pair = short(alloc_pair(kCursesColour[fg & 7] + ((fg & 8) ? 8 : 0), kCursesColour[bg]));
  } else if (colours_ == 8) {
    pair = short(alloc_pair(kCursesColour[fg & 7], kCursesColour[bg]));
    if (fg & 8) a |= A_BOLD;
  } else if (bg != 0) {
    a |= A_REVERSE;
  }
  wchar_t text[2] = {wchar_t(console_glyph(ch)), 0};
  cchar_t cc;
  setcchar(&cc, text, a, pair < 0 ? 0 : pair, nullptr);
  mvwadd_wch(stdscr, row, col, &cc);
}

void CursesScreen::frame(const ScreenView& view, Nanos now) {
  last_frame_ = now;
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  bool small = rows < kScreenRows || cols < kScreenColumns;
  int show_rows = small ? std::min(rows - 1, kScreenRows) : kScreenRows;
  int show_cols = std::min(cols, kScreenColumns);
  const uint8_t* mem = view.cells;
  for (int row = 0; row < show_rows; ++row)
    for (int col = 0; col < show_cols; ++col) {
      const uint8_t* c = mem + (row * kScreenColumns + col) * 2;
      if (shown_valid_ && shown_[row][col][0] == c[0] && shown_[row][col][1] == c[1]) continue;
      draw_cell(row, col, c[0], c[1]);
    }
  std::memcpy(shown_, mem, sizeof shown_);
  if (small && !shown_valid_ && rows > 0) {
    char notice[160];
    std::snprintf(notice, sizeof notice,
                  "This terminal is %dx%d; the PC screen needs 80x25 and is cut off.", cols, rows);
    attrset(A_REVERSE);
    mvaddnstr(rows - 1, 0, notice, cols);
    clrtoeol();
    attrset(A_NORMAL);
  }
  if (!footer_shown_) draw_footer(rows, cols);
  shown_valid_ = true;
  shown_cursor_ = view.cursor_shown;
  shown_row_ = view.cursor_row;
  shown_col_ = view.cursor_col;
  if (shown_cursor_ && shown_row_ < show_rows && shown_col_ < show_cols) {
    curs_set(1);
    move(shown_row_, shown_col_);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesScreen::follow_resize(const ConsoleTerminal& terminal) {
  if (!g_resized) return;
  g_resized = 0;
  winsize ws;
  if (ioctl(terminal.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  erase();
  clearok(curscr, TRUE);
  shown_valid_ = false;
  footer_shown_ = false;
}

void CursesScreen::resized_by_key() {
  clearok(curscr, TRUE);
  erase();
  shown_valid_ = false;
  footer_shown_ = false;
}

void CursesScreen::set_footer(const std::string& text) {
  if (text == footer_) return;
  footer_ = text;
  footer_shown_ = false;  // the next frame draws it
}

void CursesScreen::draw_footer(int rows, int cols) {
  footer_shown_ = true;
  if (footer_.empty() || rows <= kScreenRows || cols < kScreenColumns) return;
  attrset(A_REVERSE);
  mvaddstr(kScreenRows, 0, footer_.c_str());  // at most a row's worth (the viewer sees to it)
  clrtoeol();
  attrset(A_NORMAL);
}

void CursesScreen::release() { endwin(); }

void CursesScreen::reacquire(const ScreenView& view, Nanos now) {
  clearok(curscr, TRUE);
  shown_valid_ = false;
  footer_shown_ = false;
  frame(view, now);
}

void CursesScreen::bell() { beep(); }

void CursesScreen::leave(const ScreenView& view, Nanos now, bool released) {
  if (!screen_) return;
  // The last output (a goodbye) may still be waiting for its frame.
  if (!released && changed(view)) frame(view, now);
  if (!released) endwin();
  signal(SIGWINCH, SIG_DFL);
  delscreen(screen_);
  screen_ = nullptr;
  fclose(out_);
  fclose(in_);
}

}  // namespace pc
