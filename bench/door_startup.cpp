// Start-up: from the exec of QUOTIX until its caller (on TCP, headless
// door) has the whole statistics screen, up to the Enter prompt, and the
// CPU the door took to get there; BENCH_RUNS runs (30 by default), medians.
// Baseline: the exec of /bin/true until it has exited, in the same run.
#include "bench/bench_support.h"

namespace {

const std::string kPrompt = "Press (Enter) to continue: ";

struct Startup {
  double seconds;
  double cpu;
};

bool door_run(const bench::fs::path& node, const bench::Listener& listener, Startup* out) {
  double t0 = bench::now_seconds();
  pid_t pid = bench::spawn({bench::quotix(), "PCBOARD.SYS", "USERS.SYS", "PWRD"},
                           {listener.com_setting(), "PC_CONSOLE=none"}, node);
  int fd = listener.accept_one();
  bool ok = fd >= 0 && bench::read_until(fd, kPrompt, 10);
  out->seconds = bench::now_seconds() - t0;
  out->cpu = bench::cpu_seconds(pid);
  if (ok && write(fd, "\r", 1) == 1) {
    bench::wait_child(pid);
  } else {
    bench::end_child(pid);
  }
  if (fd >= 0) close(fd);
  return ok;
}

Startup true_run() {
  double t0 = bench::now_seconds();
  pid_t pid = bench::spawn({"/bin/true"}, {}, "/");
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  return {bench::now_seconds() - t0, cpu};
}

}  // namespace

int main() {
  int runs = int(bench::env_number("BENCH_RUNS", 30));
  bench::Scratch scratch;
  bench::fs::path node = scratch.node("startup");
  bench::Listener listener;
  std::vector<double> door, cpu, base, base_cpu;
  for (int i = 0; i < runs; ++i) {
    Startup s{};
    if (!door_run(node, listener, &s)) {
      std::printf("start-up: the door did not show its screen\n");
      return 1;
    }
    door.push_back(s.seconds * 1e3);
    cpu.push_back(s.cpu * 1e3);
    Startup t = true_run();
    base.push_back(t.seconds * 1e3);
    base_cpu.push_back(t.cpu * 1e3);
  }
  double door_ms = bench::percentile(door, 50), base_ms = bench::percentile(base, 50);
  std::printf("Start-up to the whole statistics screen at the caller (ms, median of %d)\n", runs);
  bench::row("exec to the Enter prompt at the caller", door_ms, "ms",
             "exec of /bin/true to its exit", base_ms);
  bench::row("  of which beyond /bin/true", door_ms - base_ms, "ms", "", 0);
  bench::row("door CPU until the prompt", bench::percentile(cpu, 50), "ms", "CPU of /bin/true",
             bench::percentile(base_cpu, 50));
  bench::say_load();
  return 0;
}
