// The inside of the virtual PC: what devices, the BIOS, DOS and the host
// wiring use to plug into the machine. Programs use pc.h only.
#pragma once

#include <poll.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc {

// The parts others reach through the machine (each defined beside the code
// that installs it).
struct BiosState;  // pc/bios/bios.h
class Console;     // pc/console/console_parts.h
class HostConsole;  // pc/host_console.h
struct ComPorts;   // pc/com_ports.h
namespace dos {
struct State;  // pc/dos/dos.h
}

using Nanos = int64_t;  // time on the machine's clock
constexpr Nanos kNever = INT64_MAX;
constexpr Nanos kSecond = 1'000'000'000;

// An I/O port device. The bus calls it for every port it registered:
// through the plain handlers handler() gives for the port, which by
// default call port_in and port_out. A chip whose registers are busy
// gives a handler per register instead (the UART's THR, LSR, MSR).
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t port_in(uint16_t port) = 0;
  virtual void port_out(uint16_t port, uint8_t value) = 0;
  virtual detail::PortHandler handler(uint16_t port);
};

// Something with a life of its own: a host connection, a timer. service()
// runs at safe points (not necessarily every one) and after every idle
// wait; it moves data and raises interrupt lines. Before the machine
// sleeps it asks each device for the file descriptors to wake on and the
// time it next needs service.
class Device {
 public:
  virtual ~Device() = default;
  virtual void service(Nanos now) { (void)now; }
  virtual void wait_fds(std::vector<pollfd>& fds) { (void)fds; }
  // After an idle wait on the descriptors wait_fds gave, with what poll
  // found (revents): the service that follows reads only what is ready.
  virtual void fds_polled(const std::vector<pollfd>& fds) { (void)fds; }
  virtual Nanos next_deadline() { return kNever; }
  // The latest the device's next event may come while the program only
  // waits at a prompt (a timer's ticks may then be taken together).
  virtual Nanos idle_deadline() { return next_deadline(); }
  // The program has polled a few times in a row without doing work: it
  // waits. Called once per such spell, when the device asked for it with
  // Machine::call_when_program_waits (a line's output goes then).
  virtual void program_waits() {}
  // Puts host resources back (terminal modes); called once at shutdown,
  // also on the way out after a signal.
  virtual void shutdown() {}
};

// The interrupt controller as the CPU sees it: its INTR line and the
// acknowledge cycle (INTA) that turns the highest request into a vector.
class InterruptController {
 public:
  virtual ~InterruptController() = default;
  virtual bool intr() const = 0;                  // an unmasked request can be served
  virtual int acknowledge() = 0;                  // vector number, or -1 (spurious)
  virtual void set_irq(int irq, bool level) = 0;  // a device's IRQ line
  // `count` rising edges of an edge-triggered line at once, each served in
  // turn (a timer's ticks that came while the machine slept).
  virtual void pulse_irq(int irq, int count) {
    (void)count;
    set_irq(irq, true);
    set_irq(irq, false);
  }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Nanos now() = 0;
  // Waits until `deadline` or until one of fds is ready. A virtual clock
  // jumps to the deadline at once. True when the fds' revents say what a
  // poll found; false when none looked (a deadline already past, a signal,
  // a clock that ignores the fds).
  virtual bool wait(Nanos deadline, std::vector<pollfd>& fds) = 0;
  virtual bool is_virtual() const = 0;
  // Wall-clock time of day at machine time `t`, seconds since the epoch
  // in local time (what DOS and the BIOS count in).
  virtual int64_t local_seconds(Nanos t) = 0;
  // Called at every safe point: a virtual clock lets a little time pass
  // for the work the program did since the last one, so busy loops end.
  virtual void step() {}
};

// How busy the program is, for the idle rule: polls that find nothing
// lead to a kernel sleep; work makes the machine stay awake. A fine poll
// (reading the timer chip's counter) sleeps only briefly, so short delays
// stay accurate. Neutral calls (a cursor read, a vector lookup) count as
// neither.
// A clock poll (reading the BIOS tick count) sleeps to the next tick,
// which then comes on time.
enum class Activity { kEmptyPoll, kFinePoll, kClockPoll, kWork, kNeutral };

// Set by the signal handlers (pc/boot.h); the next full safe point acts on
// it, at most a count-down's batch of safe points later.
extern volatile sig_atomic_t pending_signal;

class Machine {
 public:
  Machine();
  ~Machine();

  // ---- memory, vectors, flags
  uint8_t* memory() { return memory_.get(); }
  Handler vector(uint8_t n) const { return bus_.vectors[n]; }
  void set_vector(uint8_t n, Handler h) { bus_.vectors[n] = h; }
  // The interrupt flag (on the bus, where the inline flag calls reach it).
  bool interrupt_flag() const { return bus_.interrupt_flag; }
  void set_interrupt_flag(bool on) { bus_.interrupt_flag = on; }

  // ---- port bus
  // A table of plain handlers, one pair per port; a port nobody mapped
  // reads all ones and ignores writes.
  void map_ports(uint16_t first, uint16_t count, PortDevice* dev);
  PortDevice* port_device(uint16_t port) const { return port_devices_[bus_.port_map[port]]; }
  uint8_t port_in(uint16_t port) {
    const detail::PortHandler& h = bus_.handlers[bus_.port_map[port]];
    uint8_t v = h.in(h.chip, port);
    if (tracing) [[unlikely]]
      record_access(port, v, false);
    return v;
  }
  void port_out(uint16_t port, uint8_t value) {
    if (tracing) [[unlikely]]
      record_access(port, value, true);
    const detail::PortHandler& h = bus_.handlers[bus_.port_map[port]];
    h.out(h.chip, port, value);
  }

  // Port trace for tests: every access through inp/outp is recorded
  // (each takes the full safe point while the trace is on).
  struct PortAccess {
    uint16_t port;
    uint8_t value;
    bool write;
  };
  void set_tracing(bool on) {
    tracing = on;
    force_safe_point();
  }
  bool tracing = false;
  std::vector<PortAccess> trace;

  // ---- devices
  // Not owned. Devices are serviced in the order added, the sysop's screen
  // (`last`) after every other: a caller's output goes to the connection
  // before a frame is drawn.
  void add_device(Device* dev, bool last = false);
  void remove_device(Device* dev);
  const std::vector<Device*>& devices() const { return devices_; }
  void set_interrupt_controller(InterruptController* pic);
  // Devices drive their IRQ lines through this: the machine sees every
  // change, so a safe point asks the controller only when a request may
  // have come in since it last found none.
  InterruptController* interrupt_controller() { return pic_ ? &irq_lines_ : nullptr; }
  void set_clock(std::unique_ptr<Clock> clock) {
    clock_ = std::move(clock);
    clock_steps_ = clock_ && clock_->is_virtual();
  }
  Clock& clock() { return *clock_; }

  // ---- safe points
  // Called on entry to every pc call. Services devices when due and
  // delivers pending hardware interrupts while the interrupt flag is set.
  // The common path is inline and small: one count-down, so that a pc
  // call costs a few nanoseconds when nothing is due, which keeps a
  // caller's line at full speed. When it runs out (every
  // kSafePointBatch calls; at every call on the virtual clock, whose
  // time moves at each), or when an interrupt request may have come in
  // (force_safe_point), or for a poll, the full path runs.
  void safe_point(Activity a = Activity::kWork) {
    if (--bus_.countdown > 0 && (a == Activity::kWork || a == Activity::kNeutral)) [[likely]] {
      note_activity(a);
      return;
    }
    full_safe_point(a);
  }
  // The full path, for a safe point whose count-down has run out (inp and
  // restore_flags count down inline; outp only looks at the count).
  [[gnu::noinline]] void full_safe_point(Activity a);
  // The next safe point takes the full path: an interrupt request may have
  // come in. The safe points the count-down has passed stay counted.
  void force_safe_point() {
    if (bus_.countdown > 0) {
      countdown_start_ -= bus_.countdown;
      bus_.countdown = 0;
    }
  }
  // Counts a poll or work for the idle rule without delivering anything:
  // for devices and services that learn inside a call what it was (a
  // status read that found nothing, a key poll with an empty buffer).
  // Enough polls in a row without work sleep in the kernel.
  void note_activity(Activity a) {
    if (a == Activity::kWork) {
      polls_since_work_ = 0;
      fine_poll_seen_ = false;
      clock_poll_seen_ = false;
      if (delay_started_ >= 0) [[unlikely]]
        end_delay();
    } else if (a == Activity::kEmptyPoll && delay_started_ < 0 &&
               polls_since_work_ + 1 < kWaitPolls) [[likely]] {
      ++polls_since_work_;  // a status read between bytes: nothing else to do
    } else if (a != Activity::kNeutral) {
      note_poll(a);
    }
  }
  // At the next spell of polls without work, every device's
  // program_waits() runs.
  void call_when_program_waits() { wait_calls_ = true; }
  // Number of idle sleeps so far (tests and benchmarks look at it).
  uint64_t idle_sleeps() const { return idle_sleeps_; }
  // Delivers pending hardware interrupts now (interrupt flag permitting).
  void deliver_interrupts() {
    if (bus_.interrupt_flag && bus_.irq_maybe) deliver_pending();
  }
  // Services every device now.
  void service_devices();
  // Sleeps until a device's fd is ready or the earliest deadline (the
  // idle rule calls it; so may a program's blocking wait). `at_prompt`:
  // the program only waits for input, and devices may be late up to their
  // idle_deadline().
  void idle_wait(Nanos max_wait, bool at_prompt = false);

  // Something the program watches on its timer ticks has just changed (a
  // caller hung up): for a little while the ticks come on time even while
  // it waits at a prompt, so its watch sees the change at once.
  void keep_ticks_on_time() {
    if (clock_) ticks_on_time_until_ = clock_->now() + kTicksOnTimeFor;
  }

  // Software interrupt: handler with IF clear, flags restored afterwards.
  void interrupt(uint8_t n, Regs& r, SRegs& s);

  // Keeps a part of the machine (a device, a service's state) alive as
  // long as the machine; parts are destroyed in reverse order.
  template <class T>
  T* keep(std::unique_ptr<T> part) {
    T* raw = part.get();
    parts_.push_back(std::shared_ptr<void>(std::move(part)));
    return raw;
  }

  // Settings the machine was booted with (PC_* names), for devices.
  std::string setting(const std::string& name) const;
  std::vector<std::pair<std::string, std::string>> settings;

  // ---- the parts, set as boot installs them (null where a test's bare
  // machine has none); the machine owns each of them through keep().
  BiosState* bios = nullptr;
  Console* console = nullptr;
  HostConsole* host = nullptr;  // the console as the BIOS and DOS see it
  dos::State* dos = nullptr;
  ComPorts* com = nullptr;
  // Lines that wait for their caller wait only when the program asks.
  bool callers_when_asked = false;
  // What a SIGHUP means while the machine runs (set_hangup_handler), and
  // whether a signal has already asked the program to end.
  void (*hangup_handler)() = nullptr;
  bool break_requested = false;

 private:
  class IrqLines : public InterruptController {
   public:
    explicit IrqLines(Machine& m) : m_(m) {}
    bool intr() const override { return m_.pic_->intr(); }
    int acknowledge() override { return m_.pic_->acknowledge(); }
    void set_irq(int irq, bool level) override {
      m_.irq_may_be_pending();
      m_.pic_->set_irq(irq, level);
    }
    void pulse_irq(int irq, int count) override {
      m_.irq_may_be_pending();
      m_.pic_->pulse_irq(irq, count);
    }

   private:
    Machine& m_;
  };
  // The controller's registers as the bus sees them: a write may be an
  // end of interrupt or a new mask, after which a request may be served.
  class PicPorts : public PortDevice {
   public:
    explicit PicPorts(Machine& m) : m_(m) {}
    // Out of line, so that the compiler does not guess every port write is
    // this one and slow down the bus for all the others.
    uint8_t port_in(uint16_t port) override;
    void port_out(uint16_t port, uint8_t value) override;

   private:
    Machine& m_;
  };

  void irq_may_be_pending() {
    bus_.irq_maybe = true;
    force_safe_point();
  }
  [[gnu::noinline]] void record_access(uint16_t port, uint8_t value, bool write);
  void note_poll(Activity a);
  // A delay timed on the fine counter ended (the program did something
  // else, outside an interrupt handler): its length is remembered.
  void end_delay();
  Nanos fine_sleep();
  void deliver_pending();

  std::vector<std::shared_ptr<void>> parts_;
  // Pages of their own, zeroed by the host as they are first touched: a
  // program that uses a few kilobytes does not clear the whole megabyte,
  // and a door keeps untouched the ports nobody maps.
  struct ZeroedPages {
    size_t bytes = 0;
    void operator()(void* p) const;
  };
  static constexpr size_t kMemoryBytes = size_t(1) << 20;
  std::unique_ptr<uint8_t[], ZeroedPages> memory_;
  // The port bus: for each of the 64K ports (zeroed pages, likewise) the
  // index of its handlers; entry 0 is the empty bus. A few dozen entries
  // in all, one per chip register.
  void set_port(uint16_t port, PortDevice* dev);
  static constexpr int kMaxHandlers = detail::kBusHandlers;
  std::unique_ptr<detail::Bus, ZeroedPages> bus_ptr_;
  detail::Bus& bus_;
  PortDevice* port_devices_[kMaxHandlers] = {};
  int handler_count_ = 1;
  std::vector<uint16_t> mapped_;  // ports that have had a device (a few dozen)
  std::vector<Device*> devices_;
  size_t last_devices_ = 0;       // at the end of devices_, serviced last
  std::vector<pollfd> wait_fds_;  // kept between idle waits
  InterruptController* pic_ = nullptr;
  PortDevice* pic_ports_ = nullptr;  // the controller's own registers
  IrqLines irq_lines_{*this};
  PicPorts pic_bus_{*this};
  std::unique_ptr<Clock> clock_;
  bool clock_steps_ = false;
  static constexpr Nanos kTicksOnTimeFor = kSecond / 4;
  Nanos ticks_on_time_until_ = -1;
  uint32_t polls_since_work_ = 0;
  // Consecutive polls that find nothing that tell the program waits: more
  // than a UART driver's interrupt handler makes between its last write to
  // the chip and its return (IIR and LSR, to see that nothing is pending),
  // so that a handler's own reads are not taken for waiting.
  static constexpr uint32_t kWaitPolls = 4;
  // Consecutive polls that find nothing before the machine sleeps.
  static constexpr uint32_t kIdlePolls = 64;
  bool wait_calls_ = false;
  bool fine_poll_seen_ = false;
  bool clock_poll_seen_ = false;
  bool servicing_ = false;
  uint64_t idle_sleeps_ = 0;
  // Safe points so far, and at which count the clock is read next to see
  // whether the devices are due.
  uint64_t safe_points_ = 0;
  // The count between looks follows the program's pace: a look every few
  // tens of microseconds is plenty for devices due every millisecond, and
  // on a busy line reading the host clock more often costs more than the
  // rest of the safe point. It grows while looks come quickly and falls
  // back at once after a slow one (a virtual clock keeps the shortest
  // count, as its time moves with the safe points themselves).
  static constexpr uint64_t kClockLookEvery = 64;
  static constexpr uint64_t kClockLookEveryAtMost = 1024;
  static constexpr Nanos kClockLookSoonest = 20'000;  // 20 us
  static constexpr Nanos kClockLookLatest = 100'000;  // 100 us
  uint64_t next_clock_look_ = kClockLookEvery;
  uint64_t clock_look_every_ = kClockLookEvery;
  Nanos last_clock_look_ = 0;
  static constexpr int32_t kSafePointBatch = 64;
  int32_t countdown_start_ = 0;  // what bus_.countdown counted down from
  Nanos next_service_ = 0;
  bool delivering_ = false;
  int hardware_interrupts_ = 0;  // handlers of hardware interrupts running
  // Delays on the fine counter: when the one in progress began (-1: none),
  // how long the last two lasted and when the last ended. A program that
  // repeats a delay right after it (a drain's or a hold's steps) sleeps
  // through the next one in one go.
  Nanos delay_started_ = -1;
  Nanos last_delay_ = 0, delay_before_ = 0;
  Nanos delay_ended_ = 0;
  friend class Scheduler;
  friend void install_machine(std::unique_ptr<Machine> m);
};

// The one machine. Created by boot, torn down by shutdown.
namespace detail {
extern Machine* current_machine;
}
inline Machine& machine() { return *detail::current_machine; }
inline bool machine_running() { return detail::current_machine != nullptr; }

// Puts the one machine in place, and takes it away (the caller destroys
// it). Boot and shutdown use them, and tests that build a bare machine.
void install_machine(std::unique_ptr<Machine> m);
std::unique_ptr<Machine> take_machine();

}  // namespace pc
