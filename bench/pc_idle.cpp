// What a program idling at a key prompt costs, on the host clock, and how
// fast idle time passes on the virtual clock. Targets: at most 0.2 % of a
// core at the prompt; five virtual idle minutes well under a second.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>

#include "pc/pc.h"
#include "pc/testing.h"

namespace {

double seconds(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool key_waiting() {
  pc::Regs r{};
  r.h.ah = 0x01;
  pc::int86(0x16, &r, &r);
  return !(r.x.flags & pc::FLAG_ZERO);
}

void BM_IdleAtKeyPoll(benchmark::State& state) {
  pc::testing::boot({{"PC_CLOCK", "host"}});
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    while (seconds(CLOCK_MONOTONIC) - wall0 < 3.0) benchmark::DoNotOptimize(key_waiting());
    cpu += seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    wall += seconds(CLOCK_MONOTONIC) - wall0;
  }
  pc::testing::shutdown();
  double percent = 100.0 * cpu / wall;
  state.counters["cpu_percent"] = percent;
  if (percent > 0.2) state.SkipWithError("idling costs more than 0.2 % of a core");
}
BENCHMARK(BM_IdleAtKeyPoll)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FiveVirtualIdleMinutes(benchmark::State& state) {
  double worst = 0;
  for (auto _ : state) {
    double wall0 = seconds(CLOCK_MONOTONIC);
    pc::testing::boot();
    uint32_t start = pc::testing::ticks();
    while (pc::testing::ticks() - start < 5 * 60 * 182 / 10)
      benchmark::DoNotOptimize(key_waiting());
    pc::testing::shutdown();
    worst = std::max(worst, seconds(CLOCK_MONOTONIC) - wall0);
  }
  if (worst >= 0.5) state.SkipWithError("five virtual idle minutes took half a second or more");
}
BENCHMARK(BM_FiveVirtualIdleMinutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
