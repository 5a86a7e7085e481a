// A caller's key to its echo at a line-editor prompt: a kit door
// (benchprog_door input) on COM1 over TCP, headless and with the sysop's
// display on a pseudo-terminal read as it comes; BENCH_KEYS keys (2000 by
// default), each after a quiet spell as typing has them; p50 and p99.
// Baseline: a plain echo server process on the same kind of connection.
#include "bench/bench_support.h"

namespace {

struct Latency {
  double p50 = 0, p99 = 0;
  bool ok = false;
};

// Types `keys` keys on `fd`, each timed until its echo is back; an Enter
// (not timed) after every `line` keys, then waits for `prompt`.
Latency type_keys(int fd, int keys, int line, const std::string& prompt) {
  std::vector<double> us;
  char buf[4096];
  for (int i = 0; i < keys; ++i) {
    if (line > 0 && i > 0 && i % line == 0) {
      if (write(fd, "\r", 1) != 1 || !bench::read_until(fd, prompt, 5)) return {};
    }
    timespec quiet{0, 2'000'000};  // typing, not a paste
    nanosleep(&quiet, nullptr);
    double t0 = bench::now_seconds();
    if (write(fd, "a", 1) != 1) return {};
    bool echoed = false;
    while (!echoed) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return {};
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return {};
      echoed = std::memchr(buf, 'a', size_t(n)) != nullptr;
    }
    us.push_back((bench::now_seconds() - t0) * 1e6);
  }
  return {bench::percentile(us, 50), bench::percentile(us, 99), true};
}

Latency door(const bench::Scratch& scratch, int keys, const std::string& console) {
  bench::Listener listener;
  bench::fs::path node = scratch.node("echo");
  pid_t pid =
      bench::spawn({bench::bench_program("door"), "PCBOARD.SYS", "input"},
                   {listener.com_setting(), "PC_CONSOLE=" + console, "TERM=xterm-256color"}, node);
  int fd = listener.accept_one();
  Latency l;
  if (fd >= 0 && bench::read_until(fd, "> ", 10)) l = type_keys(fd, keys, 150, "> ");
  if (fd >= 0) close(fd);
  bench::end_child(pid);
  return l;
}

Latency echo_server(int keys) {
  bench::Listener listener;
  int port = listener.port();
  pid_t pid = fork();
  if (pid == 0) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(1);
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buf[4096];
    for (;;) {
      ssize_t n = read(s, buf, sizeof buf);
      if (n <= 0 || write(s, buf, size_t(n)) != n) _exit(0);
    }
  }
  int fd = listener.accept_one();
  Latency l = fd >= 0 ? type_keys(fd, keys, 0, "") : Latency{};
  if (fd >= 0) close(fd);
  bench::end_child(pid);
  return l;
}

void report(const char* what, const Latency& l, const Latency& base) {
  if (!l.ok) {
    std::printf("  %s: no echo came back\n", what);
    return;
  }
  bench::row(std::string(what) + ", p50", l.p50, "us", "plain echo server, p50", base.p50);
  bench::row(std::string(what) + ", p99", l.p99, "us", "plain echo server, p99", base.p99);
}

}  // namespace

int main() {
  int keys = int(bench::env_number("BENCH_KEYS", 2000));
  bench::Scratch scratch;
  Latency base = echo_server(keys);
  Latency off = door(scratch, keys, "none");
  Latency on;
  {
    bench::Terminal terminal;
    on = door(scratch, keys, terminal.path());
  }
  std::printf("Caller key to its echo at a line-editor prompt (us, %d keys)\n", keys);
  report("kit line editor, sysop display off", off, base);
  report("kit line editor, sysop display on a pty", on, base);
  bench::say_load();
  return 0;
}
