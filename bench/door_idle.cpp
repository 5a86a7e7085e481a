// What doors cost while their callers sit at the Enter prompt: QUOTIX on
// COM1 with a caller connected over TCP, headless, one door and then 64
// together, the CPU they take over BENCH_IDLE_SECONDS (20 by default).
// Baseline: as many idle `sleep` processes over the same window. The 64
// doors' memory, each door's mean: its proportional share (PSS, what the
// doors together take, divided among them) and its own pages (anonymous),
// beside the same of 64 `sleep`s. And one door serving its console for
// wicket-attach (PC_CONSOLE=attach:) with nobody attached, beside a
// headless one of the same run.
#include "bench/bench_support.h"

namespace {

const std::string kPrompt = "Press (Enter) to continue: ";

// What a group of processes took: CPU, and each one's mean memory.
struct Cost {
  double cpu_percent = -1;
  double pss_kib = -1, anonymous_kib = -1;
};

double mean_kib(const std::vector<pid_t>& pids, const char* field) {
  double sum = 0;
  for (pid_t p : pids) {
    double kib = bench::memory_kib(p, field);
    if (kib < 0) return -1;
    sum += kib;
  }
  return sum / double(pids.size());
}

// Percent of one core that `pids` took together over `seconds`.
double cpu_percent(const std::vector<pid_t>& pids, double seconds) {
  auto total = [&] {
    double sum = 0;
    for (pid_t p : pids) sum += bench::cpu_seconds(p);
    return sum;
  };
  double cpu0 = total(), t0 = bench::now_seconds();
  while (bench::now_seconds() - t0 < seconds) {
    timespec rest{0, 100'000'000};
    nanosleep(&rest, nullptr);
  }
  return 100.0 * (total() - cpu0) / (bench::now_seconds() - t0);
}

Cost cost_of(const std::vector<pid_t>& pids, double seconds) {
  Cost c;
  c.cpu_percent = cpu_percent(pids, seconds);
  c.pss_kib = mean_kib(pids, "Pss");
  c.anonymous_kib = mean_kib(pids, "Anonymous");
  return c;
}

// `count` doors at their prompt; the figures, or a CPU of -1 when one did
// not get there. `attach`: each serves its console on a socket in its node
// folder.
Cost doors_at_prompt(const bench::Scratch& scratch, int count, double seconds,
                     bool attach = false) {
  bench::Listener listener;
  std::vector<pid_t> pids;
  std::vector<int> callers;
  Cost result;
  for (int i = 0; i < count; ++i) {
    bench::fs::path node = scratch.node("idle-" + std::to_string(count) + "-" + std::to_string(i) +
                                        (attach ? "-attach" : ""));
    std::string console =
        attach ? "PC_CONSOLE=attach:" + (node / "node.sock").string() : "PC_CONSOLE=none";
    pids.push_back(bench::spawn({bench::quotix(), "PCBOARD.SYS", "USERS.SYS", "PWRD"},
                                {listener.com_setting(), console}, node));
  }
  bool all = true;
  for (int i = 0; i < count && all; ++i) {
    int fd = listener.accept_one();
    all = fd >= 0 && bench::read_until(fd, kPrompt, 30);
    callers.push_back(fd);
  }
  if (all) result = cost_of(pids, seconds);
  for (pid_t p : pids) bench::end_child(p);
  for (int fd : callers)
    if (fd >= 0) close(fd);
  return result;
}

Cost sleepers(int count, double seconds) {
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) pids.push_back(bench::spawn({"sleep", "1000"}, {}, "/"));
  timespec settle{0, 500'000'000};  // past their start
  nanosleep(&settle, nullptr);
  Cost result = cost_of(pids, seconds);
  for (pid_t p : pids) bench::end_child(p);
  return result;
}

}  // namespace

int main() {
  double seconds = bench::env_number("BENCH_IDLE_SECONDS", 20);
  bench::Scratch scratch;
  std::printf("Doors at the Enter prompt, caller connected (%% of one core over %.0f s)\n",
              seconds);
  for (int count : {1, 64}) {
    Cost doors = doors_at_prompt(scratch, count, seconds);
    Cost base = sleepers(count, seconds);
    std::string what = count == 1 ? "one QUOTIX door" : std::to_string(count) + " QUOTIX doors";
    std::string idle =
        count == 1 ? "an idle sleep process" : std::to_string(count) + " idle sleeps";
    if (count > 1) what += " together";
    if (doors.cpu_percent < 0) {
      std::printf("  %s: a door did not reach its prompt\n", what.c_str());
      continue;
    }
    bench::row(what, doors.cpu_percent, "%", idle, base.cpu_percent);
    if (count > 1 && doors.pss_kib >= 0) {
      bench::row("  memory of each, PSS", doors.pss_kib, "KiB", "each sleep, PSS", base.pss_kib);
      bench::row("  memory of each, its own (anonymous)", doors.anonymous_kib, "KiB",
                 "each sleep, its own", base.anonymous_kib);
    }
  }
  Cost attach = doors_at_prompt(scratch, 1, seconds, true);
  Cost headless = doors_at_prompt(scratch, 1, seconds);
  if (attach.cpu_percent < 0 || headless.cpu_percent < 0)
    std::printf("  one door serving its console: a door did not reach its prompt\n");
  else
    bench::row("one door, console served, nobody attached", attach.cpu_percent, "%",
               "one headless door", headless.cpu_percent);
  bench::say_load();
  return 0;
}
