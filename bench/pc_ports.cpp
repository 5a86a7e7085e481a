// Port accesses through the bus, each a safe point. Target: ten million in
// under a second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "pc/hardware.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

void BM_TenMillionPortAccesses(benchmark::State& state) {
  pc::testing::boot();
  double worst = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    uint32_t sum = 0;
    for (int i = 0; i < 5'000'000; ++i) {
      sum += pc::inp(pc::PIC1_IMR);  // the interrupt mask: a device on the bus
      pc::outp(0x80, uint8_t(i));    // the POST port: nothing there
    }
    benchmark::DoNotOptimize(sum);
    worst = std::max(
        worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  pc::testing::shutdown();
  if (worst >= 1.0) state.SkipWithError("ten million port accesses took a second or more");
}
BENCHMARK(BM_TenMillionPortAccesses)->Unit(benchmark::kMillisecond);

void BM_TimerLatchRead(benchmark::State& state) {
  pc::testing::boot();
  for (auto _ : state) {
    pc::outp(pc::PIT_CONTROL, pc::PIT_SC_CH0 | pc::PIT_RW_LATCH);
    benchmark::DoNotOptimize(pc::inp(pc::PIT_CH0));
    benchmark::DoNotOptimize(pc::inp(pc::PIT_CH0));
  }
  pc::testing::shutdown();
}
BENCHMARK(BM_TimerLatchRead);

}  // namespace

BENCHMARK_MAIN();
