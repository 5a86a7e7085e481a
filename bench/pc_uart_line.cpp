// The caller's line at full speed: bytes written to THR reaching a TCP
// reader, and a caller's key at a prompt raising the UART's IRQ. These
// drive the chip directly, as a polled driver would; the kit's own way to
// the caller is measured by door_display.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "pc/hardware.h"
#include "pc/lines/fd_line.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

constexpr uint16_t kBase = pc::STANDARD_COM[0].base;

// Boots a PC on the host clock whose COM1 connects to a local listener;
// returns the accepted peer socket.
int boot_with_peer() {
  std::string error;
  int lfd = pc::listen_socket("127.0.0.1", 0, &error);
  int port = pc::listen_port(lfd);
  std::atomic<int> peer{-1};
  std::thread acceptor([&] { peer = accept(lfd, nullptr, nullptr); });
  pc::testing::boot(
      {{"PC_CLOCK", "host"}, {"PC_COM1", "connect:127.0.0.1:" + std::to_string(port)}});
  acceptor.join();
  close(lfd);
  return peer;
}

void BM_ThrToTcpReader(benchmark::State& state) {
  int peer = boot_with_peer();
  std::atomic<bool> done{false};
  std::atomic<uint64_t> received{0};
  std::thread reader([&] {
    static char buf[1 << 16];
    while (!done) {
      ssize_t n = read(peer, buf, sizeof buf);
      if (n <= 0) break;
      received += uint64_t(n);
    }
  });
  pc::outp(kBase + pc::UART_FCR,
           pc::FCR_ENABLE | pc::FCR_CLEAR_RCVR | pc::FCR_CLEAR_XMIT | pc::FCR_TRIGGER_14);
  pc::outp(kBase + pc::UART_MCR, pc::MCR_DTR | pc::MCR_RTS | pc::MCR_OUT2);
  uint64_t sent = 0;
  for (auto _ : state) {
    for (int block = 0; block < 4096; ++block) {
      while (!(pc::inp(kBase + pc::UART_LSR) & pc::LSR_THRE)) {
      }
      for (int i = 0; i < 16; ++i) pc::outp(kBase + pc::UART_THR, uint8_t('A' + i));
      sent += 16;
    }
  }
  // Everything written must reach the reader.
  while (received < sent && pc::inp(kBase + pc::UART_MSR) & pc::MSR_DCD)
    pc::inp(kBase + pc::UART_LSR);
  state.SetBytesProcessed(int64_t(received.load()));
  done = true;
  shutdown(peer, SHUT_RDWR);
  pc::testing::shutdown();
  reader.join();
  close(peer);
}
BENCHMARK(BM_ThrToTcpReader)->UseRealTime()->Unit(benchmark::kMillisecond);

volatile int g_irqs = 0;
void com1_isr(pc::Regs&, pc::SRegs&) {
  while (pc::inp(kBase + pc::UART_LSR) & pc::LSR_DR) pc::inp(kBase + pc::UART_RBR);
  g_irqs = g_irqs + 1;
  pc::outp(pc::PIC1_CMD, pc::OCW2_SPECIFIC_EOI + 4);
}

void BM_CallerByteToIrq(benchmark::State& state) {
  int peer = boot_with_peer();
  pc::set_vector(pc::IRQ0_VECTOR + 4, com1_isr);
  pc::outp(pc::PIC1_IMR, pc::inp(pc::PIC1_IMR) & ~(1 << 4));
  pc::inp(kBase + pc::UART_MSR);
  pc::outp(kBase + pc::UART_IER, pc::IER_ERBFI);
  pc::outp(kBase + pc::UART_MCR, pc::MCR_DTR | pc::MCR_RTS | pc::MCR_OUT2);
  pc::sti();
  double worst_us = 0;
  for (auto _ : state) {
    // A key typed at a prompt comes after a quiet spell longer than one
    // character time of the line (87 us at 115200 bps): it is not paced.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(150));
    state.ResumeTiming();
    int before = g_irqs;
    auto t0 = std::chrono::steady_clock::now();
    (void)!write(peer, "k", 1);
    while (g_irqs == before) pc::inp(kBase + pc::UART_LSR);  // the program idles at a prompt
    double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (us > worst_us) worst_us = us;
  }
  state.counters["worst_us"] = worst_us;
  pc::testing::shutdown();
  close(peer);
}
BENCHMARK(BM_CallerByteToIrq)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
