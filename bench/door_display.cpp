// The kit's file display to a caller who reads flat out, as a caller gets
// it: a kit door (benchprog_door) answers on a telnet line (listen:) and
// the bench calls it as a telnet client that negotiates binary mode both
// ways, echo and go-ahead, as a BBS caller's terminal program does. It
// shows a file of BENCH_DISPLAY_MB megabytes (16 by default):
//   - text, headless (the local screen kept in the PC's text memory only);
//   - the same with the local screen switched off (the sysop's F9);
//   - the same on a raw connect: line (no telnet), for the older figure;
//   - ANSI art and varied text with the sysop's display on a
//     pseudo-terminal read as fast as it comes, so every frame differs.
// Baseline: the same number of bytes through a raw loopback TCP socket in
// the same run.
//
// Where valgrind is installed (and BENCH_CALLGRIND is not 0) it also
// counts the door's instructions per byte shown with callgrind: a run of
// BENCH_CALLGRIND_MB (1) megabytes less a run of a near-empty file.
#include "bench/bench_support.h"

namespace {

const std::string kStart = "BENCH-DISPLAY-START";
const std::string kEnd = "BENCH-DISPLAY-END";

// 79-column lines of printable text between the two markers.
std::string text_bulletin(size_t bytes) {
  std::string line(77, 'x');
  for (size_t i = 0; i < line.size(); ++i) line[i] = char('!' + i % 90);
  line += "\r\n";
  std::string text = kStart + "\r\n";
  while (text.size() < bytes) text += line;
  return text + kEnd;
}

// ANSI art as BBS screens have it: colour changes, CP437 shading and box
// drawing, cursor moves and clears, between lines of varied text; every
// line differs from the last, so the sysop's screen changes all the time.
std::string ansi_bulletin(size_t bytes) {
  static const char* kWords[] = {"the",    "caller", "door",  "quote", "sysop",  "node",
                                 "modem",  "line",   "file",  "menu",  "bulletin", "answer",
                                 "BBS",    "ANSI",   "screen", "PWRD", "16550A", "FOSSIL"};
  static const uint8_t kArt[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xC4, 0xCD, 0xBA, 0xB3};
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  std::string text = kStart + "\r\n";
  char esc[32];
  for (unsigned row = 0; text.size() < bytes; ++row) {
    if (row % 200 == 199) text += "\x1b[2J\x1b[H";
    if (row % 3 == 0) {  // a row of art: runs of colour and shading
      for (int col = 0; col < 79;) {
        std::snprintf(esc, sizeof esc, "\x1b[%d;%d;%dm", next() % 2, 30 + next() % 8,
                      40 + next() % 8);
        text += esc;
        int run = 1 + int(next() % 9);
        uint8_t glyph = kArt[next() % sizeof kArt];
        for (int i = 0; i < run && col < 79; ++i, ++col) text += char(glyph);
      }
      text += "\x1b[0m\r\n";
    } else if (row % 7 == 5) {  // a positioned label
      std::snprintf(esc, sizeof esc, "\x1b[%u;%uH\x1b[1;33m", 1 + next() % 22, 1 + next() % 60);
      text += esc;
      text += kWords[next() % 18];
      text += "\x1b[0m\r\n";
    } else {  // varied text
      std::string line;
      while (line.size() < 70) {
        line += kWords[next() % 18];
        line += ' ';
      }
      std::snprintf(esc, sizeof esc, "%u ", row);
      text += esc + line + "\r\n";
    }
  }
  return text + kEnd;
}

// A telnet client's side of the stream: answers the door's requests as a
// caller's terminal program does (binary both ways, echo, go-ahead
// suppressed) and passes the data on.
class TelnetReader {
 public:
  explicit TelnetReader(int fd) : fd_(fd) {}
  // The data in `in` (IAC commands answered and removed, IAC IAC undone).
  void take(const char* in, size_t n, std::string* data) {
    for (size_t i = 0; i < n; ++i) {
      auto b = uint8_t(in[i]);
      switch (state_) {
        case 0:
          if (b == kIac) {
            state_ = 1;
          } else {  // a run of data up to the next IAC
            const void* iac = std::memchr(in + i, char(kIac), n - i);
            size_t end = iac ? size_t(static_cast<const char*>(iac) - in) : n;
            data->append(in + i, end - i);
            i = end - 1;
          }
          break;
        case 1:
          if (b == kIac) {
            data->push_back(char(kIac));
            state_ = 0;
          } else if (b >= kWill && b <= kDont) {
            verb_ = b;
            state_ = 2;
          } else {
            state_ = 0;
          }
          break;
        case 2:
          answer(verb_, b);
          state_ = 0;
          break;
      }
    }
  }

 private:
  static constexpr uint8_t kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
  void answer(uint8_t verb, uint8_t option) {
    bool wanted = option == 0 || option == 1 || option == 3;  // binary, echo, SGA
    uint8_t reply[3] = {kIac, 0, option};
    if (verb == kWill) reply[1] = wanted ? kDo : kDont;
    if (verb == kDo) reply[1] = wanted ? kWill : kWont;
    if (verb == kWont || verb == kDont) return;
    (void)!write(fd_, reply, 3);
  }
  int fd_;
  int state_ = 0;
  uint8_t verb_ = 0;
};

// Reads until the end marker; bytes per second from the start marker on.
// `telnet`: the connection speaks telnet and its requests are answered.
double receive_display(int fd, bool telnet) {
  TelnetReader reader(fd);
  std::string window;  // the data since the start marker's search began
  char buf[1 << 16];
  double t0 = 0;
  size_t bytes = 0;
  bool started = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return 0;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return 0;
    std::string data;
    if (telnet)
      reader.take(buf, size_t(n), &data);
    else
      data.assign(buf, size_t(n));
    window += data;
    if (!started) {
      size_t at = window.find(kStart);
      if (at == std::string::npos) continue;
      started = true;
      t0 = bench::now_seconds();
      window.erase(0, at);
    }
    bytes += size_t(n);
    if (window.find(kEnd) != std::string::npos) break;
    if (window.size() > kEnd.size()) window.erase(0, window.size() - kEnd.size());
  }
  return double(bytes) / (bench::now_seconds() - t0);
}

double raw_socket(size_t bytes) {
  bench::Listener listener;
  int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(listener.port()));
  connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int in = listener.accept_one();
  std::thread writer([&] {
    static char block[1 << 16];
    std::memset(block, 'x', sizeof block);
    for (size_t sent = 0; sent < bytes;) {
      ssize_t n = write(out, block, std::min(sizeof block, bytes - sent));
      if (n <= 0) break;
      sent += size_t(n);
    }
  });
  static char buf[1 << 16];
  double t0 = bench::now_seconds();
  size_t got = 0;
  while (got < bytes) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n <= 0) break;
    got += size_t(n);
  }
  double rate = double(got) / (bench::now_seconds() - t0);
  writer.join();
  close(out);
  close(in);
  return rate;
}

// A loopback port nobody listens on now, for the door to listen on.
int free_port() {
  bench::Listener probe;
  return probe.port();
}

// Calls the door listening on `port` as a telnet client would, retrying
// while it starts; -1 after 10 seconds.
int call_door(int port) {
  for (double end = bench::now_seconds() + 10; bench::now_seconds() < end;) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
  return -1;
}

struct Run {
  const char* mode = "display";  // benchprog_door's: "display" or "display-off"
  std::string console;           // a pty's path, or "" for none
  bool telnet = true;            // a listen: line, else a raw connect: line
  std::vector<std::string> wrap;  // a program the door runs under (valgrind)
};

double door_display(const bench::Scratch& scratch, const std::string& file, const Run& run) {
  bench::Listener listener;
  int port = free_port();
  std::string line = run.telnet ? "PC_COM1=listen:127.0.0.1:" + std::to_string(port)
                                : listener.com_setting();
  bench::fs::path node = scratch.node(std::string("display-") + (run.console.empty() ? "none" : "pty"));
  std::vector<std::string> argv = run.wrap;
  for (std::string a : {bench::bench_program("door"), std::string("PCBOARD.SYS"),
                        std::string(run.mode), file})
    argv.push_back(a);
  pid_t pid = bench::spawn(argv,
                           {line, "PC_CONSOLE=" + (run.console.empty() ? "none" : run.console),
                            "TERM=xterm-256color"},
                           node);
  int fd = run.telnet ? call_door(port) : listener.accept_one();
  double rate = fd < 0 ? 0 : receive_display(fd, run.telnet);
  if (fd >= 0) close(fd);
  if (run.wrap.empty()) {
    bench::end_child(pid);
  } else {  // let valgrind write its counts: the door ends when its caller goes
    int status = 0;
    for (int i = 0; i < 6000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
      timespec pause{0, 10'000'000};
      nanosleep(&pause, nullptr);
      if (i == 3000) kill(pid, SIGHUP);
    }
    bench::end_child(pid);
  }
  return rate;
}

// Instructions the door ran, from callgrind's output file; 0 if none.
double callgrind_total(const std::string& out) {
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
      return std::atof(line.c_str() + line.find(':') + 1);
  return 0;
}

// Instructions per byte shown, for `mode` on a telnet line, headless.
double instructions_per_byte(const bench::Scratch& scratch, const char* mode, double mb) {
  double counts[2] = {};
  size_t sizes[2] = {size_t(mb * 1e6), 1000};
  for (int i = 0; i < 2; ++i) {
    std::string file = (scratch.dir() / ("CG" + std::to_string(i) + ".TXT")).string();
    bench::write_file(file, text_bulletin(sizes[i]));
    std::string out = (scratch.dir() / ("callgrind." + std::to_string(i))).string();
    Run run;
    run.mode = mode;
    run.wrap = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "-q"};
    if (door_display(scratch, file, run) <= 0) return 0;
    counts[i] = callgrind_total(out);
  }
  return (counts[0] - counts[1]) / double(sizes[0] - sizes[1]);
}

bool have_valgrind() {
  return std::getenv("BENCH_CALLGRIND") == nullptr ? system("valgrind --version >/dev/null 2>&1") == 0
                                                   : bench::env_number("BENCH_CALLGRIND", 0) != 0;
}

}  // namespace

int main() {
  size_t mb = size_t(bench::env_number("BENCH_DISPLAY_MB", 16));
  bench::Scratch scratch;
  std::string text = (scratch.dir() / "BULLETIN.TXT").string();
  std::string art = (scratch.dir() / "ART.ANS").string();
  bench::write_file(text, text_bulletin(mb * 1000 * 1000));
  bench::write_file(art, ansi_bulletin(mb * 1000 * 1000));
  size_t bytes = mb * 1000 * 1000;
  bench::heading("File display to a telnet caller reading flat out (MB/s, median of 3)");
  std::vector<double> raw, off, headless, connect, pty, pty_text;
  for (int i = 0; i < 3; ++i) {
    raw.push_back(raw_socket(bytes) / 1e6);
    Run screen_off, on_pty;
    screen_off.mode = "display-off";
    off.push_back(door_display(scratch, text, screen_off) / 1e6);
    headless.push_back(door_display(scratch, text, Run()) / 1e6);
    screen_off.telnet = false;
    connect.push_back(door_display(scratch, text, screen_off) / 1e6);
    {
      bench::Terminal terminal;
      on_pty.console = terminal.path();
      pty.push_back(door_display(scratch, art, on_pty) / 1e6);
    }
    bench::Terminal terminal;
    on_pty.console = terminal.path();
    pty_text.push_back(door_display(scratch, text, on_pty) / 1e6);
  }
  double base = bench::percentile(raw, 50);
  auto show = [&](const char* what, const std::vector<double>& v) {
    bench::row(what, bench::percentile(v, 50), "MB/s", "raw loopback socket", base);
  };
  show("text, local screen off (F9)", off);
  show("text, headless", headless);
  show("text, local screen off, raw connect: line", connect);
  show("ANSI art, sysop display on a pty", pty);
  show("text, sysop display on a pty", pty_text);
  if (have_valgrind()) {
    double cg_mb = bench::env_number("BENCH_CALLGRIND_MB", 1);
    bench::row("instructions per byte, local screen off", instructions_per_byte(scratch, "display-off", cg_mb),
               "", "", 0);
    bench::row("instructions per byte, headless", instructions_per_byte(scratch, "display", cg_mb), "",
               "", 0);
  }
  bench::say_load();
  return 0;
}
