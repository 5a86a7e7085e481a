// The kit's file display to a caller on TCP who reads flat out: a kit door
// (benchprog_door) shows a text file of BENCH_DISPLAY_MB megabytes (16 by
// default) with the local screen switched off (the sysop's F9), headless
// (the local screen kept in the PC's text memory only), and with the
// sysop's display on a pseudo-terminal that is read as fast as it comes.
// Baseline: the same bytes through a raw loopback TCP socket in the same
// run.
#include "bench/bench_support.h"

namespace {

const std::string kStart = "BENCH-DISPLAY-START";
const std::string kEnd = "BENCH-DISPLAY-END";

// A bulletin of 79-column lines between the two markers.
size_t make_bulletin(const bench::fs::path& path, size_t megabytes) {
  std::string line(77, 'x');
  for (size_t i = 0; i < line.size(); ++i) line[i] = char('!' + i % 90);
  line += "\r\n";
  std::string text = kStart + "\r\n";
  while (text.size() < megabytes * 1000 * 1000) text += line;
  text += kEnd;
  bench::write_file(path, text);
  return text.size();
}

// Reads until the end marker; bytes per second from the start marker on.
double receive_display(int fd) {
  std::string head;
  if (!bench::read_until(fd, kStart, 20, &head)) return 0;
  double t0 = bench::now_seconds();
  size_t bytes = head.size() - head.find(kStart);
  std::string tail;
  char buf[1 << 16];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return 0;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return 0;
    bytes += size_t(n);
    tail.append(buf, size_t(n));
    if (tail.find(kEnd) != std::string::npos) break;
    if (tail.size() > kEnd.size()) tail.erase(0, tail.size() - kEnd.size());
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

double door_display(const bench::Scratch& scratch, const std::string& file, const char* mode,
                    const char* console) {
  bench::Listener listener;
  bench::fs::path node = scratch.node(std::string("display-") + (console[0] ? "pty" : "none"));
  pid_t pid = bench::spawn(
      {bench::bench_program("door"), "PCBOARD.SYS", mode, file},
      {listener.com_setting(), std::string("PC_CONSOLE=") + (console[0] ? console : "none"),
       "TERM=xterm-256color"},
      node);
  int fd = listener.accept_one();
  double rate = fd < 0 ? 0 : receive_display(fd);
  if (fd >= 0) close(fd);
  bench::end_child(pid);
  return rate;
}

}  // namespace

int main() {
  size_t mb = size_t(bench::env_number("BENCH_DISPLAY_MB", 16));
  bench::Scratch scratch;
  std::string file = (scratch.dir() / "BULLETIN.TXT").string();
  size_t bytes = make_bulletin(file, mb);
  bench::heading("File display to a TCP caller reading flat out (MB/s, median of 3)");
  std::vector<double> raw, off, headless, pty;
  for (int i = 0; i < 3; ++i) {
    raw.push_back(raw_socket(bytes) / 1e6);
    off.push_back(door_display(scratch, file, "display-off", "") / 1e6);
    headless.push_back(door_display(scratch, file, "display", "") / 1e6);
    bench::Terminal terminal;
    pty.push_back(door_display(scratch, file, "display", terminal.path().c_str()) / 1e6);
  }
  double base = bench::percentile(raw, 50);
  bench::row("kit file display, local screen off (F9)", bench::percentile(off, 50), "MB/s",
             "raw loopback socket", base);
  bench::row("kit file display, headless", bench::percentile(headless, 50), "MB/s",
             "raw loopback socket", base);
  bench::row("kit file display, sysop display on a pty", bench::percentile(pty, 50), "MB/s",
             "raw loopback socket", base);
  bench::say_load();
  return 0;
}
