// PWRD of 10, 10 000 and 1 000 000 lines: a whole QUOTIX run on it (the
// caller on TCP, headless), the time from the caller's Enter until the door
// has exited with PWRD rewritten, and the door's peak memory. Baselines in
// the same run: a plain copy of the same file made durable the way the
// update is (write, fsync, rename), and the door's peak memory on the
// 10-line file.
#include "bench/bench_support.h"

namespace {

const std::string kPrompt = "Press (Enter) to continue: ";

std::string pwrd_text(long lines) {
  static const char* kLevels[] = {"0", "20", "100", "30"};
  std::string text;
  for (long i = 0; i < lines; ++i) {
    // The caller's level 10 on every hundredth line (and the first).
    const char* level = i % 100 == 0 ? "10" : kLevels[i % 4];
    text += "PW" + std::to_string(i) + "," + level + ",60,1000,0,10\r\n";
  }
  return text;
}

struct Run {
  double enter_to_exit = 0;
  long max_rss_kib = 0;
  bool ok = false;
};

Run door_run(const bench::fs::path& node) {
  bench::Listener listener;
  pid_t pid = bench::spawn({bench::quotix(), "PCBOARD.SYS", "USERS.SYS", "PWRD"},
                           {listener.com_setting(), "PC_CONSOLE=none"}, node);
  int fd = listener.accept_one(30);
  Run r;
  if (fd < 0 || !bench::read_until(fd, kPrompt, 60) || write(fd, "\r", 1) != 1) {
    bench::end_child(pid);
    if (fd >= 0) close(fd);
    return r;
  }
  double t0 = bench::now_seconds();
  int status = bench::wait_child(pid, &r.max_rss_kib);
  r.enter_to_exit = bench::now_seconds() - t0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  close(fd);
  return r;
}

double durable_copy(const bench::fs::path& from, const bench::fs::path& folder) {
  double t0 = bench::now_seconds();
  int in = open(from.c_str(), O_RDONLY);
  bench::fs::path temp = folder / "COPY.TMP";
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char buf[1 << 16];
  ssize_t n;
  while ((n = read(in, buf, sizeof buf)) > 0)
    if (write(out, buf, size_t(n)) != n) break;
  fsync(out);
  close(out);
  close(in);
  rename(temp.c_str(), (folder / "COPY").c_str());
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  fsync(dir);
  close(dir);
  return bench::now_seconds() - t0;
}

}  // namespace

int main() {
  bench::Scratch scratch;
  std::printf("PWRD rewrite: a QUOTIX run from the caller's Enter to its exit\n");
  long base_rss = 0;
  for (long lines : {10L, 10'000L, 1'000'000L}) {
    bench::fs::path node = scratch.node("pwrd-" + std::to_string(lines));
    std::string text = pwrd_text(lines);
    bench::write_file(node / "PWRD", text);
    size_t size = text.size();
    std::string().swap(text);  // a child forked from us starts with our memory
    Run r = door_run(node);
    if (!r.ok) {
      std::printf("  %ld lines: the run did not end with PWRD rewritten\n", lines);
      continue;
    }
    double copy = durable_copy(node / "PWRD", node);
    if (lines == 10) base_rss = r.max_rss_kib;
    std::string what =
        std::to_string(lines) + " lines (" + std::to_string((size + 512) / 1024) + " KiB)";
    bench::row(what + ", Enter to exit", r.enter_to_exit * 1e3, "ms", "durable copy of PWRD",
               copy * 1e3);
    bench::row(what + ", door's peak memory", double(r.max_rss_kib) / 1024, "MiB",
               "the door on 10 lines", double(base_rss) / 1024);
  }
  bench::say_load();
  return 0;
}
