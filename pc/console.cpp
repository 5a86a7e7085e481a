#include "pc/console.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/bios.h"
#include "pc/boot.h"
#include "pc/keys.h"
#include "pc/lines/cp437.h"
#include "pc/services.h"
#include "pc/stderr_relay.h"

namespace pc {

namespace {

// No more than one frame in this time: output is batched.
constexpr Nanos kFrameInterval = 5'000'000;
// An ESC and the key after it within this time are one Alt key.
constexpr int kEscDelayMs = 25;

// The glyphs of code page 437's control range (and 7Fh), as the PC's
// character generator draws them.
constexpr uint16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

uint32_t glyph(uint8_t ch) {
  if (ch < 0x20) return kLowGlyphs[ch];
  if (ch == 0x7F) return 0x2302;
  return cp437_to_unicode(ch);
}

// The PC's colour numbers (blue is 1, red 4) in curses' order (red 1).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Mode {
  kHeadless,  // nothing shown, keys only from tests
  kLine,      // text echoed to the terminal as it is written
  kFull,      // the text screen drawn with ncursesw
  kQuiet,     // the program drew, but there is no terminal to draw on
};

class Console : public Device {
 public:
  Machine* m = nullptr;
  Mode mode = Mode::kHeadless;
  int in_fd = -1;   // keys; -1 when none
  int out_fd = -1;  // the screen
  bool own_fd = false;
  bool terminal = false;  // in_fd and out_fd are one terminal's
  termios saved{};
  bool saved_valid = false;
  bool released = false;
  bool test_keys = false;  // a test presses the keys
  uint64_t bells = 0;

  // Full screen.
  SCREEN* screen = nullptr;
  FILE* screen_out = nullptr;
  FILE* screen_in = nullptr;
  uint8_t shown[kScreenRows][kScreenColumns][2];
  bool shown_valid = false;
  int shown_row = -1, shown_col = -1;
  uint8_t shown_shape = 0;
  Nanos last_frame = -kFrameInterval;
  int colours = 0;
  bool escape_pending = false;

  // Line mode: where the echoed text stands, and a cell written at the
  // cursor that shows once the cursor moves on past it.
  int echo_row = 0, echo_col = 0;
  bool pending = false;
  int pending_row = 0, pending_col = 0, pending_count = 0;
  uint8_t pending_ch = 0;

  void service(Nanos now) override;
  void wait_fds(std::vector<pollfd>& fds) override {
    if (in_fd >= 0 && !released && mode != Mode::kHeadless) fds.push_back({in_fd, POLLIN, 0});
  }
  Nanos next_deadline() override {
    if (mode != Mode::kFull || released || !screen_changed()) return kNever;
    return last_frame + kFrameInterval;
  }
  void shutdown() override;

  // ---- terminal modes
  void set_program_modes();
  void restore_modes();

  // ---- line mode
  void write_out(const char* data, size_t n);
  void echo_glyph(uint8_t ch);
  void flush_pending();
  void draw();  // the program drew: leave line mode

  // ---- full screen
  bool enter_full_screen();
  bool screen_changed() const;
  void frame();
  void draw_cell(int row, int col, uint8_t ch, uint8_t attr);
  void read_keys();
  void read_line_mode_keys();
  void key(uint32_t code, bool function_key);
};

Console* g_console = nullptr;
volatile sig_atomic_t g_resized = 0;

void on_resize(int) { g_resized = 1; }

// Terminal state kept for the signal path, where nothing may allocate.
int g_emergency_fd = -1;
termios g_emergency_modes;
char g_leave_screen[64];

void Console::set_program_modes() {
  if (!terminal || !saved_valid) return;
  termios t = saved;
  // Keys one by one, unechoed, Ctrl-C as a key; output as the terminal
  // had it, so a "\n" still returns the carriage in line mode.
  t.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(in_fd, TCSADRAIN, &t);
}

void Console::restore_modes() {
  if (terminal && saved_valid) tcsetattr(in_fd, TCSADRAIN, &saved);
}

void Console::write_out(const char* data, size_t n) {
  if (mode != Mode::kLine || released || out_fd < 0) return;
  while (n > 0) {
    ssize_t w = ::write(out_fd, data, n);
    if (w <= 0) return;  // a terminal gone is not the program's problem
    data += w;
    n -= size_t(w);
  }
}

void Console::echo_glyph(uint8_t ch) {
  uint8_t utf8[4];
  size_t n = utf8_encode(glyph(ch), utf8);
  write_out(reinterpret_cast<char*>(utf8), n);
}

void Console::flush_pending() {
  if (!pending) return;
  pending = false;
  for (int i = 0; i < pending_count; ++i) echo_glyph(pending_ch);
}

void Console::draw() {
  if (mode != Mode::kLine) return;
  flush_pending();
  if (!terminal || !enter_full_screen()) mode = Mode::kQuiet;
}

bool Console::enter_full_screen() {
  // ncursesw draws wide characters only in a UTF-8 locale.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  screen_out = ::fdopen(dup(out_fd), "w");
  screen_in = ::fdopen(dup(in_fd), "r");
  if (!screen_out || !screen_in) return false;
  // Without TERM (a service manager's environment) assume an xterm, the
  // family every terminal emulator of today answers to.
  const char* term = std::getenv("TERM");
  screen = newterm(term && *term ? nullptr : "xterm-256color", screen_out, screen_in);
  if (!screen) {
    fclose(screen_out);
    fclose(screen_in);
    screen_out = screen_in = nullptr;
    return false;
  }
  set_term(screen);
  // What puts the terminal back, for the signal path: keypad off, cursor
  // shown, alternate screen left.
  g_leave_screen[0] = 0;
  for (const char* cap : {"rmkx", "cnorm", "rmcup"}) {
    const char* seq = tigetstr(cap);
    if (seq && seq != (const char*)-1 &&
        std::strlen(g_leave_screen) + std::strlen(seq) < sizeof g_leave_screen)
      std::strcat(g_leave_screen, seq);
  }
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
    colours = COLORS >= 16 ? 16 : 8;
  }
  // Our own resize handler (ncurses' would only report at the next key).
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_resize;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  mode = Mode::kFull;
  shown_valid = false;
  frame();
  return true;
}

bool Console::screen_changed() const {
  if (!shown_valid) return true;
  if (bios_data(*m)[BDA_CURSOR_SHAPE + 1] != shown_shape) return true;
  if (cursor_row(*m) != shown_row || cursor_col(*m) != shown_col) return true;
  return std::memcmp(shown, text_cell(*m, 0, 0), sizeof shown) != 0;
}

void Console::draw_cell(int row, int col, uint8_t ch, uint8_t attr) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  attr_t a = (attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (colours == 16) {
    pair = short(alloc_pair(kCursesColour[fg & 7] + ((fg & 8) ? 8 : 0), kCursesColour[bg]));
  } else if (colours == 8) {
    pair = short(alloc_pair(kCursesColour[fg & 7], kCursesColour[bg]));
    if (fg & 8) a |= A_BOLD;
  } else if (bg != 0) {
    a |= A_REVERSE;
  }
  wchar_t text[2] = {wchar_t(glyph(ch)), 0};
  cchar_t cc;
  setcchar(&cc, text, a, pair < 0 ? 0 : pair, nullptr);
  mvwadd_wch(stdscr, row, col, &cc);
}

void Console::frame() {
  last_frame = m->clock().now();
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  bool small = rows < kScreenRows || cols < kScreenColumns;
  int show_rows = small ? std::min(rows - 1, kScreenRows) : kScreenRows;
  int show_cols = std::min(cols, kScreenColumns);
  const uint8_t* mem = text_cell(*m, 0, 0);
  for (int row = 0; row < show_rows; ++row)
    for (int col = 0; col < show_cols; ++col) {
      const uint8_t* c = mem + (row * kScreenColumns + col) * 2;
      if (shown_valid && shown[row][col][0] == c[0] && shown[row][col][1] == c[1]) continue;
      draw_cell(row, col, c[0], c[1]);
    }
  std::memcpy(shown, mem, sizeof shown);
  if (small && !shown_valid && rows > 0) {
    char notice[160];
    std::snprintf(notice, sizeof notice,
                  "This terminal is %dx%d; the PC screen needs 80x25 and is cut off.", cols, rows);
    attrset(A_REVERSE);
    mvaddnstr(rows - 1, 0, notice, cols);
    clrtoeol();
    attrset(A_NORMAL);
  }
  shown_valid = true;
  shown_shape = bios_data(*m)[BDA_CURSOR_SHAPE + 1];
  shown_row = cursor_row(*m);
  shown_col = cursor_col(*m);
  // Cursor shape start line with bit 5 set (2000h) hides the cursor.
  bool hidden = (bios_data(*m)[BDA_CURSOR_SHAPE + 1] & 0x20) != 0;
  if (!hidden && shown_row < show_rows && shown_col < show_cols) {
    curs_set(1);
    move(shown_row, shown_col);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void Console::key(uint32_t code, bool function_key) {
  if (function_key && code == KEY_RESIZE) {
    clearok(curscr, TRUE);
    erase();
    shown_valid = false;
    return;
  }
  bool alt = escape_pending;
  escape_pending = false;
  uint16_t word = key_word_for_terminal(code, function_key, alt);
  if (word) keyboard_press(word);
}

void Console::read_keys() {
  wint_t ch;
  while (true) {
    int got = wget_wch(stdscr, &ch);
    if (got == ERR) break;
    bool function_key = got == KEY_CODE_YES;
    if (!function_key && ch == 0x1B && !escape_pending) {
      // An ESC: the start of an Alt key if another key is already there.
      wint_t next;
      int more = wget_wch(stdscr, &next);
      if (more == ERR) {
        keyboard_press(kKeyEsc);
        continue;
      }
      if (more == OK && (next == '[' || next == 'O')) {
        // A control sequence terminfo does not know: drop it whole, up to
        // its final byte.
        wint_t rest;
        while (wget_wch(stdscr, &rest) == OK && !(rest >= 0x40 && rest <= 0x7E)) {
        }
        continue;
      }
      escape_pending = true;
      key(next, more == KEY_CODE_YES);
      continue;
    }
    key(ch, function_key);
  }
  escape_pending = false;
}

void Console::read_line_mode_keys() {
  // Before the first draw there is no key decoding through terminfo:
  // characters come through, escape sequences are dropped whole.
  uint8_t buf[64];
  ssize_t n = ::read(in_fd, buf, sizeof buf);
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] == 0x1B) {
      if (i + 1 == n) {
        keyboard_press(kKeyEsc);
        continue;
      }
      ++i;
      if (buf[i] == '[' || buf[i] == 'O') {
        while (i + 1 < n && !(buf[i + 1] >= 0x40 && buf[i + 1] <= 0x7E)) ++i;
        ++i;
      } else if (uint16_t w = alt_key_word(buf[i])) {
        keyboard_press(w);
      }
      continue;
    }
    if (buf[i] < 0x80) keyboard_press(key_word_for_terminal(buf[i], false, false));
  }
}

void Console::service(Nanos now) {
  if (released || mode == Mode::kHeadless) return;
  if (in_fd >= 0) {
    pollfd p{in_fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      if (mode == Mode::kFull) {
        read_keys();
      } else {
        read_line_mode_keys();
      }
    }
  }
  if (mode == Mode::kFull && g_resized) {
    g_resized = 0;
    winsize ws;
    if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
      resizeterm(ws.ws_row, ws.ws_col);
    erase();
    clearok(curscr, TRUE);
    shown_valid = false;
  }
  if (mode == Mode::kFull && now - last_frame >= kFrameInterval && screen_changed()) {
    frame();
  }
}

void Console::shutdown() {
  if (mode == Mode::kLine) flush_pending();
  if (mode == Mode::kFull && screen) {
    // The last output (a goodbye) may still be waiting for its frame.
    if (!released && screen_changed()) frame();
    if (!released) endwin();
    signal(SIGWINCH, SIG_DFL);
    delscreen(screen);
    screen = nullptr;
    fclose(screen_out);
    fclose(screen_in);
  }
  restore_modes();
  if (own_fd) close(in_fd);
  mode = Mode::kHeadless;
  g_console = nullptr;
  g_emergency_fd = -1;
  g_leave_screen[0] = 0;
  // The terminal is the shell's again: what the program said on standard
  // error while the screen was full goes there now.
  stderr_relay_release();
}

std::string setting(const char* name) {
  if (machine_running()) return machine().setting(name);
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

bool caller_on_stdio() {
  for (const char* com : {"PC_COM1", "PC_COM2", "PC_COM3", "PC_COM4"})
    if (setting(com).rfind("stdio", 0) == 0) return true;
  return false;
}

std::string console_program_terminal() {
  std::string where = setting("PC_CONSOLE");
  if (!where.empty() && where != "none") return where;
  return caller_on_stdio() ? "/dev/null" : "";
}

void install_console(Machine& m) {
  Console* c = m.keep(std::make_unique<Console>());
  c->m = &m;
  std::string where = m.setting("PC_CONSOLE");
  bool stdio_line = caller_on_stdio();
  if (where == "none" || (where.empty() && stdio_line)) {
    c->mode = Mode::kHeadless;
  } else if (where.empty()) {
    c->out_fd = STDOUT_FILENO;
    c->in_fd = isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
    c->terminal = c->in_fd >= 0 && isatty(STDOUT_FILENO);
    c->mode = Mode::kLine;
  } else {
    int fd = open(where.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw BootError("PC_CONSOLE", "cannot open " + where + ": " + std::strerror(errno));
    if (!isatty(fd)) {
      close(fd);
      throw BootError("PC_CONSOLE", where + " is not a terminal");
    }
    c->in_fd = c->out_fd = fd;
    c->own_fd = true;
    c->terminal = true;
    c->mode = Mode::kLine;
  }
  if (c->terminal && tcgetattr(c->in_fd, &c->saved) == 0) {
    c->saved_valid = true;
    g_emergency_fd = c->in_fd;
    g_emergency_modes = c->saved;
  }
  g_console = c;
  m.add_device(c);
}

void console_start() {
  Console* c = g_console;
  if (c) c->set_program_modes();
}

void console_release() {
  Console* c = g_console;
  if (!c || c->released) return;
  if (c->mode == Mode::kLine) c->flush_pending();
  if (c->mode == Mode::kFull) endwin();
  c->restore_modes();
  c->released = true;
  hold_keyboard_signals(true);
}

void console_reacquire() {
  Console* c = g_console;
  if (!c || !c->released) return;
  c->released = false;
  hold_keyboard_signals(false);
  if (c->terminal && tcgetpgrp(c->in_fd) != getpgrp() && isatty(c->in_fd)) {
    // A shell that ran job control may have left its group in front: take
    // the terminal back without being stopped for it.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(c->in_fd, getpgrp());
    signal(SIGTTOU, SIG_DFL);
  }
  c->set_program_modes();
  if (c->mode == Mode::kFull) {
    clearok(curscr, TRUE);
    c->shown_valid = false;
    c->frame();
  }
}

void console_bell() {
  Console* c = g_console;
  if (!c) return;
  ++c->bells;
  if (c->released) return;
  if (c->mode == Mode::kFull) {
    beep();
  } else {
    c->write_out("\a", 1);
  }
}

uint64_t console_bells() { return g_console ? g_console->bells : 0; }

bool console_full_screen() { return g_console && g_console->mode == Mode::kFull; }

ConsoleShows console_shows(int fd) {
  Console* c = g_console;
  if (!c || c->released || !c->terminal || (c->mode != Mode::kLine && c->mode != Mode::kFull))
    return ConsoleShows::kNothing;
  struct stat a, b;
  if (fstat(fd, &a) != 0 || fstat(c->out_fd, &b) != 0 || a.st_dev != b.st_dev ||
      a.st_ino != b.st_ino)
    return ConsoleShows::kNothing;
  return c->mode == Mode::kLine ? ConsoleShows::kEchoes : ConsoleShows::kFullScreen;
}

bool console_has_keyboard() { return g_console && (g_console->terminal || g_console->test_keys); }

void console_keys_from_tests() {
  if (g_console) g_console->test_keys = true;
}

void console_emergency_restore() {
  if (g_emergency_fd < 0) return;
  if (g_leave_screen[0]) {
    ssize_t ignored = write(g_emergency_fd, g_leave_screen, std::strlen(g_leave_screen));
    (void)ignored;
  }
  tcsetattr(g_emergency_fd, TCSANOW, &g_emergency_modes);
}

void console_teletype(uint8_t ch, int row, int col) {
  Console* c = g_console;
  if (!c || c->mode != Mode::kLine) return;
  bool writes = ch != 0x07 && ch != 0x08 && ch != 0x0D && ch != 0x0A;
  if (writes && c->pending && c->pending_row == row && c->pending_col == col) {
    c->pending = false;  // the teletype writes over the cell left at the cursor
  } else {
    c->flush_pending();
  }
  switch (ch) {
    case 0x07:
      break;  // the bell rings through console_bell
    case 0x08:
      c->write_out("\b", 1);
      if (col > 0) --col;
      break;
    case 0x0D:
      c->write_out("\r", 1);
      col = 0;
      break;
    case 0x0A:
      c->write_out("\n", 1);
      row = std::min(row + 1, kScreenRows - 1);
      break;
    default:
      c->echo_glyph(ch);
      if (++col == kScreenColumns) {
        col = 0;
        row = std::min(row + 1, kScreenRows - 1);
      }
  }
  c->echo_row = row;
  c->echo_col = col;
}

void console_cells(uint8_t ch, int row, int col, int count) {
  Console* c = g_console;
  if (!c || c->mode != Mode::kLine) return;
  if (c->pending && c->pending_row == row && c->pending_col == col) {
    c->pending_ch = ch;  // written over before the cursor moved
    c->pending_count = count;
    return;
  }
  c->flush_pending();
  if (row != c->echo_row || col != c->echo_col || count != 1) {
    c->draw();
    return;
  }
  c->pending = true;
  c->pending_row = row;
  c->pending_col = col;
  c->pending_ch = ch;
  c->pending_count = count;
}

void console_cursor(int row, int col) {
  Console* c = g_console;
  if (!c || c->mode != Mode::kLine) return;
  if (c->pending && row == c->pending_row && col == c->pending_col + c->pending_count) {
    c->flush_pending();  // the cursor moved on past the text: it stands
  } else if (row == c->echo_row && col == c->echo_col) {
    return;
  } else if (row == c->echo_row && col == 0) {
    c->flush_pending();
    c->write_out("\r", 1);
  } else {
    c->draw();
    return;
  }
  c->echo_row = row;
  c->echo_col = col;
}

void console_scroll(int lines, int top, int left, int bottom, int right, bool teletype) {
  Console* c = g_console;
  if (!c || c->mode != Mode::kLine) return;
  bool whole = top == 0 && left == 0 && bottom >= kScreenRows - 1 && right >= kScreenColumns - 1;
  if (teletype) return;  // the teletype's line feed, echoed already
  if (whole && lines > 0 && lines < kScreenRows) {
    c->flush_pending();
    for (int i = 0; i < lines; ++i) c->write_out("\n", 1);
    return;
  }
  c->draw();
}

}  // namespace pc
