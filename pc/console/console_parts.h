// The inside of the sysop's console (pc/console/console.h): the terminal it runs on,
// the line-mode echo, the full-screen frame and the key decoding, each in a
// file of its own; Console ties them together as the machine's part.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/console/attach_wire.h"
#include "pc/machine.h"

struct screen;  // ncurses' SCREEN

namespace pc {

// The host terminal behind the console: its descriptors and the modes it
// had, which every way out puts back (console_terminal.cpp).
struct ConsoleTerminal {
  int in_fd = -1;   // keys; -1 when none
  int out_fd = -1;  // the screen
  bool own_fd = false;
  bool is_terminal = false;  // in_fd and out_fd are one terminal's
  termios saved{};
  bool saved_valid = false;

  // Opens what PC_CONSOLE names; false (headless) for none. Throws
  // BootError when the named terminal cannot be used.
  bool open(const std::string& where, bool caller_on_stdio);
  // Keys one by one, unechoed, Ctrl-C as a key; and back.
  void set_program_modes();
  void restore_modes();
  void close();
  // Writes all of it, or as much as a terminal still takes.
  void write_out(const char* data, size_t n) const;
};

// What the signal path needs to put the terminal back: kept apart, as
// nothing may allocate there.
void emergency_restore_arm(int fd, const termios& modes);
void emergency_restore_leave_screen(const char* sequence);
void emergency_restore_disarm();

// Line mode (console_echo.cpp): what the BIOS writes as a stream is echoed
// as UTF-8 text; a write away from the text ends line mode.
class LineEcho {
 public:
  explicit LineEcho(const ConsoleTerminal& out) : out_(out) {}
  // The others return false when the program drew: the console goes full
  // screen.
  void teletype(uint8_t ch, int row, int col);
  bool cells(uint8_t ch, int row, int col, int count);
  bool cursor(int row, int col);
  bool scroll_area(int lines, int top, int left, int bottom, int right, bool teletype);
  // Writes the cell left at the cursor (before a release or a way out).
  void flush_pending();
  void bell() const { write("\a", 1); }
  // While a child program has the terminal nothing is written.
  bool muted = false;
  // While the program's standard error goes to the host another way.
  bool stderr_quiet = false;

 private:
  void write(const char* data, size_t n) const {
    if (!muted && !stderr_quiet) out_.write_out(data, n);
  }
  void glyph(uint8_t ch) const;

  const ConsoleTerminal& out_;
  int row_ = 0, col_ = 0;  // where the echoed text stands
  // A cell written at the cursor shows once the cursor moves on past it.
  bool pending_ = false;
  int pending_row_ = 0, pending_col_ = 0, pending_count_ = 0;
  uint8_t pending_ch_ = 0;
  // The ANSI driver wraps after the last column with CR LF; the echo lets
  // the host terminal wrap (or not) by itself instead of breaking the line.
  enum class Wrap { kNone, kAtEdge, kReturned } wrap_ = Wrap::kNone;
};

// What the PC's screen shows: page 0's 80x25 cells (a character and its
// attribute each) and the cursor. The full screen draws it, whether it
// comes from the machine's text memory or over the attach wire.
struct ScreenView {
  const uint8_t* cells = nullptr;  // kScreenRows x kScreenColumns x 2 bytes
  int cursor_row = 0, cursor_col = 0;
  bool cursor_shown = true;
};
ScreenView machine_screen(Machine& m);

// The full screen (console_screen.cpp): ncursesw on the terminal's
// alternate screen, the 80x25 text cells in code page 437 glyphs and the
// PC's colours, redrawn only where cells changed.
class CursesScreen {
 public:
  static constexpr Nanos kFrameInterval = 5'000'000;  // at most one frame in this time

  bool enter(const ConsoleTerminal& terminal, const ScreenView& view, Nanos now);
  bool changed(const ScreenView& view) const;
  void frame(const ScreenView& view, Nanos now);
  // A SIGWINCH since the last look: take the new size, redraw all.
  void follow_resize(const ConsoleTerminal& terminal);
  // ncurses reported a resize as a key.
  void resized_by_key();
  Nanos last_frame() const { return last_frame_; }
  // A line of the viewer's own below the PC's screen, on a terminal with
  // room for it (wicket-attach says whose screen it shows there).
  void set_footer(const std::string& text);
  // The terminal goes to a child program and comes back, redrawn whole.
  void release();
  void reacquire(const ScreenView& view, Nanos now);
  void bell();
  // Puts the terminal back: the last frame out, the normal screen.
  void leave(const ScreenView& view, Nanos now, bool released);

 private:
  void draw_cell(int row, int col, uint8_t ch, uint8_t attr);
  void draw_footer(int rows, int cols);

  ::screen* screen_ = nullptr;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  uint8_t shown_[kScreenRows][kScreenColumns][2];
  bool shown_valid_ = false;
  int shown_row_ = -1, shown_col_ = -1;
  bool shown_cursor_ = false;
  Nanos last_frame_ = -kFrameInterval;
  int colours_ = 0;
  std::string footer_;
  bool footer_shown_ = false;
};

// Key decoding (console_keys.cpp): the terminal's keys as PC key words,
// handed to `press` (the PC's keyboard, or the attach wire).
using KeySink = void (*)(uint16_t key_word, void* context);
// Full screen: through terminfo, an ESC before a key as Alt.
void read_curses_keys(CursesScreen& screen, KeySink press, void* context);
// Line mode: characters come through, escape sequences are dropped whole.
void decode_line_mode_keys(const uint8_t* bytes, size_t n);
// The PC's keyboard as a key sink.
void press_on_keyboard(uint16_t key_word, void* context);

// The glyph of a code page 437 byte as the PC's character generator draws
// it, control range included.
uint32_t console_glyph(uint8_t ch);

// PC_CONSOLE taken apart (console_settings.cpp). Throws BootError for an
// attach: setting that cannot be used.
struct ConsoleSetting {
  std::string terminal;  // for ConsoleTerminal::open: "", "none" or a device
  std::string attach;    // attach:PATH: the socket's path
  std::string group;     // ,group=NAME: its members may attach too
};
ConsoleSetting console_setting();

// The attach socket's file and who may use it (attach_socket.cpp).
struct AttachSocket {
  int fd = -1;  // listening, non-blocking
  std::string path;
  std::string group;  // its members may attach too; empty: only our user
  dev_t dev = 0;      // the file made, removed at close only while it is ours
  ino_t ino = 0;

  // Makes the socket file; throws BootError (PC_CONSOLE) when it cannot.
  void open(const std::string& path, const std::string& group);
  int accept_one() const;  // a peer that connected, or -1
  // Whether the peer may attach; `who` names it for a message.
  bool allowed(int peer, std::string* who) const;
  void close();

 private:
  void close_fd();
};

// The console served to the sysops who attach (attach_server.cpp): the
// screen as cells out, keys in, over the attach wire.
class AttachServer {
 public:
  AttachServer(Machine& m, const ConsoleSetting& setting);
  ~AttachServer();
  void service(Nanos now);
  void wait_fds(std::vector<pollfd>& fds);
  void fds_polled(const std::vector<pollfd>& fds);
  Nanos next_deadline();
  void bell();
  // Who is on line, as the program told the console service.
  void set_status(const std::string& name, int16_t minutes_left);
  // The last frame out, then every connection and the socket file closed.
  void shutdown(Nanos now);

 private:
  struct Viewer;
  void accept_waiting(Nanos now);
  void admit(int peer);
  void read_keys(Viewer& v);
  void send_frames(Nanos now);
  void flush(Viewer& v);
  void drop(Viewer& v, const char* why);
  void remove_dropped();
  void put_status(Viewer& v) const;

  Machine& m_;
  AttachSocket socket_;
  std::vector<std::unique_ptr<Viewer>> viewers_;  // in the order they came
  std::string name_;
  int16_t minutes_left_;
  Nanos last_frame_ = 0;
  bool peer_waiting_ = false;  // the last idle wait found one at the listener
  uint64_t waits_seen_ = 0;    // the machine's idle waits when service last ran
  Nanos next_look_ = 0;        // when to look at the listener while no wait comes
};

// wicket-attach's connection to an attach socket (attach_client.cpp).
class AttachConnection {
 public:
  ~AttachConnection();
  // Connects and reads the PC's greeting (HELLO, ROLE, STATUS) within
  // `timeout_ms`; false with a one-line reason (refused, stale, ...).
  bool open(const std::string& path, int timeout_ms, std::string* error);
  // Waits up to `timeout_ms` for more from the PC (-1: as long as it
  // takes) and feeds it to the reader. kData also when a signal came.
  enum Received { kData, kTimeout, kClosed };
  Received receive(int timeout_ms);
  int fd() const { return fd_; }
  attach::Reader& reader() { return reader_; }
  attach::Picture picture;

 private:
  int fd_ = -1;
  attach::Reader reader_{attach::kLongestFromPc};
};
// A status's bytes as text for this terminal: code page 437 glyphs in
// UTF-8, control bytes included (never as controls).
std::string glyph_text(const std::string& cp437);

enum class ConsoleMode {
  kHeadless,  // nothing shown, keys only from tests
  kLine,      // text echoed to the terminal as it is written
  kFull,      // the text screen drawn with ncursesw
  kQuiet,     // the program drew, but there is no terminal to draw on
};

class Console : public Device {
 public:
  explicit Console(Machine& machine) : m(machine) {}

  void service(Nanos now) override;
  void wait_fds(std::vector<pollfd>& fds) override;
  void fds_polled(const std::vector<pollfd>& fds) override;
  Nanos next_deadline() override;
  void shutdown() override;

  // The program drew: leave line mode.
  void draw();
  // Only line mode follows the text as the BIOS writes it; the full
  // screen draws page 0 from memory.
  void set_mode(ConsoleMode to);

  Machine& m;
  ConsoleMode mode = ConsoleMode::kHeadless;
  ConsoleTerminal terminal;
  LineEcho line_echo{terminal};
  CursesScreen screen;
  std::unique_ptr<AttachServer> attach;  // PC_CONSOLE=attach:PATH
  bool released = false;
  bool test_keys = false;  // a test presses the keys
  uint64_t bells = 0;
  Handler next_multiplex = nullptr;  // INT 2Fh before the console service
};

// The console service on INT 2Fh (console_service.cpp, pc.h).
void install_console_service(Machine& m);

// The console the machine runs with, or null (no machine, or a bare one).
inline Console* running_console() { return machine_running() ? machine().console : nullptr; }

}  // namespace pc
