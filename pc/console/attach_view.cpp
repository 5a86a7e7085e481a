// wicket-attach PATH: a headless PC's screen on this terminal, drawn by the
// console's own full screen from the cells the wire brings, and this
// terminal's keys decoded as the console decodes them and sent as PC key
// words, Ctrl-] excepted: it detaches and leaves the door running.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "pc/console/attach.h"
#include "pc/console/console_parts.h"

namespace pc {

namespace {

constexpr int kGreetingTimeoutMs = 5000;

// SIGTERM, SIGHUP, SIGINT: leave the screen and go (the door goes on).
volatile sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

Nanos monotonic_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return Nanos(t.tv_sec) * kSecond + t.tv_nsec;
}

class Viewer {
 public:
  Viewer(AttachConnection& connection, const std::string& path)
      : connection_(connection),
        picture_(connection.picture),
        label_(path.substr(path.find_last_of('/') + 1)) {}

  // Until the sysop detaches or the PC ends (0), or the wire breaks (1).
  int run(const std::string& path, const char* program) {
    terminal_.open("", false);
    terminal_.set_program_modes();
    if (!screen_.enter(terminal_, view(), monotonic_now())) {
      terminal_.close();
      std::fprintf(stderr, "%s: this terminal cannot show the screen (TERM?)\n", program);
      return 1;
    }
    update_footer();
    const char* ending = "detached; the door goes on";
    int status = 0;
    while (!detach_ && !g_stop) {
      // Whatever the connection already holds, before waiting for more.
      if (!take_messages()) {
        ending = "not a door's console; it sent something else";
        status = 1;
        break;
      }
      pollfd fds[2] = {{terminal_.in_fd, POLLIN, 0}, {connection_.fd(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      screen_.follow_resize(terminal_);
      if (screen_.changed(view())) screen_.frame(view(), monotonic_now());
      if (fds[0].revents & POLLIN) read_curses_keys(screen_, key, this);
      if (fds[1].revents && connection_.receive(0) == AttachConnection::kClosed) {
        ending = "the door has ended";
        break;
      }
    }
    screen_.leave(view(), monotonic_now(), false);
    terminal_.close();
    std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), ending);
    return status;
  }

 private:
  ScreenView view() const {
    return {picture_.cells, picture_.cursor_row, picture_.cursor_col, picture_.cursor_shown};
  }

  static void key(uint16_t word, void* context) {
    auto* self = static_cast<Viewer*>(context);
    if ((word & 0xFF) == kDetachChar) self->detach_ = true;
    if (!self->picture_.keys || self->detach_) return;  // a watcher's keys stay here
    std::string message;
    attach::put_key(message, word);
    (void)!send(self->connection_.fd(), message.data(), message.size(), MSG_NOSIGNAL);
  }

  // Applies every whole message there is; false on one no door sends.
  bool take_messages() {
    uint8_t type;
    std::string payload;
    attach::Reader::Got got;
    while ((got = connection_.reader().next(&type, &payload)) == attach::Reader::kMessage) {
      switch (picture_.take(type, payload)) {
        case attach::Picture::kBadMessage:
          return false;
        case attach::Picture::kFrameDone:
          screen_.frame(view(), monotonic_now());
          break;
        case attach::Picture::kRoleChanged:
        case attach::Picture::kStatusChanged:
          update_footer();
          break;
        case attach::Picture::kBellRung:
          screen_.bell();
          break;
        case attach::Picture::kNoChange:
          break;
      }
    }
    return got == attach::Reader::kNothing;
  }

  // Below the PC's screen, on a terminal with room for it.
  void update_footer() {
    std::string text = label_;
    if (!picture_.name.empty()) text += ": " + glyph_text(picture_.name.substr(0, 25));
    if (picture_.minutes_left != attach::kMinutesUnknown)
      text += ", " + std::to_string(picture_.minutes_left) + " min left";
    text += picture_.keys ? "   Ctrl-] detaches" : "   watching only   Ctrl-] detaches";
    screen_.set_footer(text);
    screen_.frame(view(), monotonic_now());
  }

  AttachConnection& connection_;
  attach::Picture& picture_;
  std::string label_;
  ConsoleTerminal terminal_;
  CursesScreen screen_;
  bool detach_ = false;
};

}  // namespace

int attach_view(const std::string& path, const char* program) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: standard input and output must be the sysop's terminal\n", program);
    return 1;
  }
  AttachConnection connection;
  std::string error;
  if (!connection.open(path, kGreetingTimeoutMs, &error)) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  Viewer viewer(connection, path);
  return viewer.run(path, program);
}

}  // namespace pc
