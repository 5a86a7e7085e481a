// Port accesses through the bus, each a safe point. Target: ten million in
// under a second.
#include <benchmark/benchmark.h>

#include "pc/pc.h"
#include "pc/testing.h"

namespace {

void BM_TenMillionPortAccesses(benchmark::State& state) {
  pc::testing::boot();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int i = 0; i < 5'000'000; ++i) {
      sum += pc::inp(0x21);        // the interrupt mask: a device on the bus
      pc::outp(0x80, uint8_t(i));  // the POST port: nothing there
    }
    benchmark::DoNotOptimize(sum);
  }
  pc::testing::shutdown();
}
BENCHMARK(BM_TenMillionPortAccesses)->Unit(benchmark::kMillisecond);

void BM_TimerLatchRead(benchmark::State& state) {
  pc::testing::boot();
  for (auto _ : state) {
    pc::outp(0x43, 0x00);
    benchmark::DoNotOptimize(pc::inp(0x40));
    benchmark::DoNotOptimize(pc::inp(0x40));
  }
  pc::testing::shutdown();
}
BENCHMARK(BM_TimerLatchRead);

}  // namespace

BENCHMARK_MAIN();
