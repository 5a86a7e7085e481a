// The sysop's console as the machine's part: it starts in line mode on the
// terminal PC_CONSOLE names, goes full screen at the program's first draw,
// takes the terminal's keys for the PC's keyboard, and hands the terminal
// to a child program and back. With attach:PATH it is headless and serves
// the screen and keyboard to the sysops who attach.
#include "pc/console/console.h"

#include <poll.h>
#include <unistd.h>

#include "pc/console/console_parts.h"
#include "pc/console/stderr_relay.h"
#include "pc/host_console.h"
#include "pc/lines/cp437.h"
#include "pc/signals.h"

namespace pc {

namespace {

// The glyphs of code page 437's control range (and 7Fh), as the PC's
// character generator draws them.
constexpr uint16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// The console while it echoes the text as written, or null.
Console* echoing() {
  Console* c = running_console();
  return c && c->mode == ConsoleMode::kLine ? c : nullptr;
}

}  // namespace

uint32_t console_glyph(uint8_t ch) {
  if (ch < 0x20) return kLowGlyphs[ch];
  if (ch == 0x7F) return 0x2302;
  return cp437_to_unicode(ch);
}

void Console::wait_fds(std::vector<pollfd>& fds) {
  if (attach) attach->wait_fds(fds);
  if (terminal.in_fd >= 0 && !released && mode != ConsoleMode::kHeadless)
    fds.push_back({terminal.in_fd, POLLIN, 0});
}

void Console::fds_polled(const std::vector<pollfd>& fds) {
  if (attach) attach->fds_polled(fds);
}

Nanos Console::next_deadline() {
  if (attach) return attach->next_deadline();
  if (mode != ConsoleMode::kFull || released || !screen.changed(machine_screen(m))) return kNever;
  return screen.last_frame() + CursesScreen::kFrameInterval;
}

void Console::set_mode(ConsoleMode to) {
  mode = to;
  if (m.host) m.host->follows_text = to == ConsoleMode::kLine;
}

void Console::draw() {
  if (mode != ConsoleMode::kLine) return;
  line_echo.flush_pending();
  if (terminal.is_terminal && screen.enter(terminal, machine_screen(m), m.clock().now()))
    set_mode(ConsoleMode::kFull);
  else
    set_mode(ConsoleMode::kQuiet);
}

void Console::service(Nanos now) {
  if (attach) attach->service(now);
  if (released || mode == ConsoleMode::kHeadless) return;
  if (terminal.in_fd >= 0) {
    pollfd p{terminal.in_fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      if (mode == ConsoleMode::kFull) {
        read_curses_keys(screen, press_on_keyboard, nullptr);
      } else {
        uint8_t buf[64];
        ssize_t n = ::read(terminal.in_fd, buf, sizeof buf);
        if (n > 0) decode_line_mode_keys(buf, size_t(n));
      }
    }
  }
  if (mode != ConsoleMode::kFull) return;
  screen.follow_resize(terminal);
  ScreenView view = machine_screen(m);
  if (now - screen.last_frame() >= CursesScreen::kFrameInterval && screen.changed(view))
    screen.frame(view, now);
}

void Console::shutdown() {
  if (mode == ConsoleMode::kLine) line_echo.flush_pending();
  if (mode == ConsoleMode::kFull) screen.leave(machine_screen(m), m.clock().now(), released);
  if (attach) attach->shutdown(m.clock().now());
  attach.reset();
  terminal.close();
  set_mode(ConsoleMode::kHeadless);
  m.console = nullptr;
  // The terminal is the shell's again: what the program said on standard
  // error while the screen was full goes there now.
  stderr_relay_release();
}

namespace {

// The console as the BIOS and DOS see it (pc/host_console.h).
class ConsoleForHost : public HostConsole {
 public:
  void teletype(uint8_t ch, int row, int col) override { console_teletype(ch, row, col); }
  void cells(uint8_t ch, int row, int col, int count) override {
    console_cells(ch, row, col, count);
  }
  void cursor(int row, int col) override { console_cursor(row, col); }
  void scroll(int lines, int top, int left, int bottom, int right, bool teletype) override {
    console_scroll(lines, top, left, bottom, right, teletype);
  }
  void bell() override { console_bell(); }
  bool has_keyboard() override { return console_has_keyboard(); }
  std::string program_terminal() override { return console_program_terminal(); }
  void release() override { console_release(); }
  void reacquire() override { console_reacquire(); }
  void stderr_writing(bool on) override { console_stderr_writing(on); }
  void stderr_write(const uint8_t* data, size_t n) override { stderr_relay_write(data, n); }
};

}  // namespace

void install_console(Machine& m) {
  m.host = m.keep(std::make_unique<ConsoleForHost>());
  Console* c = m.keep(std::make_unique<Console>(m));
  ConsoleSetting setting = console_setting();
  if (!setting.attach.empty()) c->attach = std::make_unique<AttachServer>(m, setting);
  c->set_mode(c->terminal.open(setting.terminal, caller_on_stdio()) ? ConsoleMode::kLine
                                                                    : ConsoleMode::kHeadless);
  m.console = c;
  m.add_device(c, /*last=*/true);
  install_console_service(m);
}

void console_start() {
  if (Console* c = running_console()) c->terminal.set_program_modes();
}

void console_release() {
  Console* c = running_console();
  if (!c || c->released) return;
  if (c->mode == ConsoleMode::kLine) c->line_echo.flush_pending();
  if (c->mode == ConsoleMode::kFull) c->screen.release();
  c->terminal.restore_modes();
  c->released = true;
  c->line_echo.muted = true;
  hold_keyboard_signals(true);
}

void console_reacquire() {
  Console* c = running_console();
  if (!c || !c->released) return;
  c->released = false;
  c->line_echo.muted = false;
  hold_keyboard_signals(false);
  int fd = c->terminal.in_fd;
  if (c->terminal.is_terminal && tcgetpgrp(fd) != getpgrp() && isatty(fd)) {
    // A shell that ran job control may have left its group in front: take
    // the terminal back without being stopped for it.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(fd, getpgrp());
    signal(SIGTTOU, SIG_DFL);
  }
  c->terminal.set_program_modes();
  if (c->mode == ConsoleMode::kFull) c->screen.reacquire(machine_screen(c->m), c->m.clock().now());
}

void console_bell() {
  Console* c = running_console();
  if (!c) return;
  ++c->bells;
  if (c->attach) c->attach->bell();
  if (c->released) return;
  if (c->mode == ConsoleMode::kFull)
    c->screen.bell();
  else if (c->mode == ConsoleMode::kLine)
    c->line_echo.bell();
}

uint64_t console_bells() {
  Console* c = running_console();
  return c ? c->bells : 0;
}

bool console_full_screen() {
  Console* c = running_console();
  return c && c->mode == ConsoleMode::kFull;
}

ConsoleShows console_shows(int fd) {
  Console* c = running_console();
  if (!c || c->released || !c->terminal.is_terminal ||
      (c->mode != ConsoleMode::kLine && c->mode != ConsoleMode::kFull))
    return ConsoleShows::kNothing;
  if (!same_file(fd, c->terminal.out_fd)) return ConsoleShows::kNothing;
  return c->mode == ConsoleMode::kLine ? ConsoleShows::kEchoes : ConsoleShows::kFullScreen;
}

void console_stderr_writing(bool on) {
  Console* c = running_console();
  if (!c) return;
  c->line_echo.flush_pending();  // a cell left at the cursor belongs to what came before
  // The echo shows the line only where the relay leaves it to the echo;
  // wherever else the relay writes it (another file, or the same pipe with
  // 2>&1), an echo too would say it twice.
  c->line_echo.stderr_quiet = on && same_file(c->terminal.out_fd, STDOUT_FILENO) &&
                              console_shows(STDERR_FILENO) != ConsoleShows::kEchoes;
}

bool console_has_keyboard() {
  Console* c = running_console();
  return c && (c->terminal.is_terminal || c->test_keys);
}

void console_keys_from_tests() {
  if (Console* c = running_console()) c->test_keys = true;
}

void console_teletype(uint8_t ch, int row, int col) {
  if (Console* c = echoing()) c->line_echo.teletype(ch, row, col);
}

void console_cells(uint8_t ch, int row, int col, int count) {
  if (Console* c = echoing(); c && !c->line_echo.cells(ch, row, col, count)) c->draw();
}

void console_cursor(int row, int col) {
  if (Console* c = echoing(); c && !c->line_echo.cursor(row, col)) c->draw();
}

void console_scroll(int lines, int top, int left, int bottom, int right, bool teletype) {
  if (Console* c = echoing();
      c && !c->line_echo.scroll_area(lines, top, left, bottom, right, teletype))
    c->draw();
}

}  // namespace pc
