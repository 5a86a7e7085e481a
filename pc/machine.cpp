#include "pc/machine.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "pc/signals.h"

namespace pc {

uint8_t Machine::PicPorts::port_in(uint16_t port) { return m_.pic_ports_->port_in(port); }

void Machine::PicPorts::port_out(uint16_t port, uint8_t value) {
  m_.irq_may_be_pending();
  m_.pic_ports_->port_out(port, value);
}

namespace {
// Devices are serviced at least this often while the program runs.
constexpr Nanos kServiceInterval = 1'000'000;  // 1 ms
// A poll of the fine timer sleeps no longer than this, so short delays
// stay accurate.
constexpr Nanos kFinePollSleep = 1'000'000;
}  // namespace

namespace {
// A mapping of its own rather than calloc, which clears what it takes
// from the heap (the bus's 78 KB lie below the size calloc maps).
void* zeroed_pages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}
}  // namespace

void Machine::ZeroedPages::operator()(void* p) const {
  if (p) munmap(p, bytes);
}

namespace {
uint8_t empty_bus_in(void*, uint16_t) { return 0xFF; }  // an empty bus reads all ones
void empty_bus_out(void*, uint16_t, uint8_t) {}
uint8_t device_in(void* dev, uint16_t port) { return static_cast<PortDevice*>(dev)->port_in(port); }
void device_out(void* dev, uint16_t port, uint8_t value) {
  static_cast<PortDevice*>(dev)->port_out(port, value);
}
}  // namespace

detail::PortHandler PortDevice::handler(uint16_t port) {
  (void)port;
  return {device_in, device_out, this};
}

namespace detail {
Bus* current_bus = nullptr;
}

// The bus on zeroed pages: every port starts on the empty bus.
Machine::Machine()
    : memory_(static_cast<uint8_t*>(zeroed_pages(kMemoryBytes)), ZeroedPages{kMemoryBytes}),
      bus_ptr_(static_cast<detail::Bus*>(zeroed_pages(sizeof(detail::Bus))),
               ZeroedPages{sizeof(detail::Bus)}),
      bus_(*bus_ptr_) {
  bus_.handlers[0] = {empty_bus_in, empty_bus_out, nullptr};
  bus_.irq_maybe = true;
}
Machine::~Machine() {
  while (!parts_.empty()) parts_.pop_back();
}

void Machine::map_ports(uint16_t first, uint16_t count, PortDevice* dev) {
  if (dev && dev == pic_ports_) dev = &pic_bus_;
  for (uint32_t p = first; p < uint32_t(first) + count && p < 65536; ++p) {
    if (dev && !port_device(uint16_t(p))) mapped_.push_back(uint16_t(p));
    set_port(uint16_t(p), dev);
  }
}

void Machine::set_port(uint16_t port, PortDevice* dev) {
  if (!dev) {
    bus_.port_map[port] = 0;
    return;
  }
  detail::PortHandler h = dev->handler(port);
  int i = 1;
  const detail::PortHandler* handlers = bus_.handlers;
  // Ports share an entry only when every part of it is the same: a chip's
  // registers may share their functions but not what they show the bus.
  auto same = [&](const detail::PortHandler& e) {
    return e.in == h.in && e.out == h.out && e.chip == h.chip && e.reg == h.reg &&
           e.takes == h.takes && e.plain_now == h.plain_now;
  };
  while (i < handler_count_ && !(same(handlers[i]) && port_devices_[i] == dev)) ++i;
  if (i == handler_count_) {
    if (i == kMaxHandlers) throw std::length_error("the port bus has no room for more registers");
    bus_.handlers[i] = h;
    port_devices_[i] = dev;
    ++handler_count_;
  }
  bus_.port_map[port] = uint8_t(i);
}

void Machine::record_access(uint16_t port, uint8_t value, bool write) {
  trace.push_back({port, value, write});
}

void Machine::set_interrupt_controller(InterruptController* pic) {
  PortDevice* old_ports = pic_ports_;
  pic_ = pic;
  pic_ports_ = dynamic_cast<PortDevice*>(pic);
  // The controller's registers are reached through pic_bus_, whichever
  // order it was mapped and installed in.
  for (uint16_t p : mapped_) {
    PortDevice* d = port_device(p);
    if (d == &pic_bus_) d = old_ports;
    if (d && d == pic_ports_) d = &pic_bus_;
    set_port(p, d);
  }
  irq_may_be_pending();
}

void Machine::add_device(Device* dev, bool last) {
  devices_.insert(last ? devices_.end() : devices_.end() - long(last_devices_), dev);
  if (last) ++last_devices_;
}

void Machine::remove_device(Device* dev) {
  auto it = std::find(devices_.begin(), devices_.end(), dev);
  if (it == devices_.end()) return;
  if (it >= devices_.end() - long(last_devices_)) --last_devices_;
  devices_.erase(it);
}

std::string Machine::setting(const std::string& name) const {
  for (auto& [k, v] : settings)
    if (k == name) return v;
  return {};
}

void Machine::service_devices() {
  if (servicing_) return;  // a device's service ran into a safe point
  servicing_ = true;
  Nanos now = clock_->now();
  for (size_t i = 0; i < devices_.size(); ++i) devices_[i]->service(now);
  next_service_ = now + kServiceInterval;
  servicing_ = false;
}

void Machine::idle_wait(Nanos max_wait, bool at_prompt) {
  Nanos now = clock_->now();
  if (now < ticks_on_time_until_) at_prompt = false;
  Nanos deadline = max_wait == kNever ? kNever : now + max_wait;
  std::vector<pollfd>& fds = wait_fds_;
  fds.clear();
  for (Device* d : devices_) {
    deadline = std::min(deadline, at_prompt ? d->idle_deadline() : d->next_deadline());
    d->wait_fds(fds);
  }
  ++idle_sleeps_;
  if (deadline > now) {
    // The lines read next only what a poll found ready; without a poll
    // they read whatever is there.
    if (clock_->wait(deadline, fds))
      for (Device* d : devices_) d->fds_polled(fds);
  }
  service_devices();
}

void Machine::end_delay() {
  if (hardware_interrupts_ > 0) return;  // a timer or UART handler inside the delay
  Nanos now = clock_->now();
  delay_before_ = last_delay_;
  last_delay_ = now - delay_started_;
  delay_started_ = -1;
  delay_ended_ = now;
}

Nanos Machine::fine_sleep() {
  // The delay in progress lasts as the last two did (their lengths known
  // to a short sleep): sleep to shortly before its end, then in short
  // steps again.
  Nanos d = std::min(last_delay_, delay_before_);
  bool repeated =
      d > 4 * kFinePollSleep && std::abs(last_delay_ - delay_before_) <= 2 * kFinePollSleep;
  if (delay_started_ < 0 || !repeated) return kFinePollSleep;
  Nanos left = delay_started_ + d - kFinePollSleep - clock_->now();
  return std::max(left, kFinePollSleep);
}

void Machine::note_poll(Activity a) {
  if (a == Activity::kFinePoll) {
    fine_poll_seen_ = true;
    if (delay_started_ < 0 && hardware_interrupts_ == 0) {
      delay_started_ = clock_->now();
      // Only a delay that follows the last at once repeats it; after other
      // work the program may time anything.
      if (delay_started_ - delay_ended_ > kFinePollSleep) last_delay_ = delay_before_ = 0;
    }
  } else if (a == Activity::kEmptyPoll && delay_started_ >= 0) {
    end_delay();
  }
  if (a == Activity::kClockPoll) clock_poll_seen_ = true;
  if (++polls_since_work_ < kIdlePolls) {
    if (polls_since_work_ == kWaitPolls && wait_calls_) {
      wait_calls_ = false;
      for (size_t i = 0; i < devices_.size(); ++i) devices_[i]->program_waits();
    }
    return;
  }
  // A program spinning on the timer counter is timing a short delay: wake
  // often enough not to overshoot it. One watching the tick count wants
  // each tick when it comes. Otherwise it waits for input, and the timer's
  // ticks may come together.
  bool fine = fine_poll_seen_, clock = clock_poll_seen_;
  polls_since_work_ = 0;
  fine_poll_seen_ = false;
  clock_poll_seen_ = false;
  idle_wait(fine ? fine_sleep() : kNever, !fine && !clock);
}

void Machine::full_safe_point(Activity a) {
  // The safe points since the last full one, this one included (a write
  // reaches here without counting itself).
  safe_points_ += uint64_t(std::max(countdown_start_ - bus_.countdown, 1));
  // On the virtual clock, and while the trace is on, every call takes the
  // full path: the count stays at 0, where a write finds it too.
  countdown_start_ = bus_.countdown = clock_steps_ || tracing ? 0 : kSafePointBatch;
  if (pending_signal) [[unlikely]] {
    handle_pending_signal();
    service_devices();  // a SIGHUP may have dropped a line's carrier
  }
  if (clock_steps_) clock_->step();  // the host clock moves by itself
  note_activity(a);
  if (safe_points_ >= next_clock_look_) {
    Nanos now = clock_->now();
    if (!clock_steps_) {
      Nanos since = now - last_clock_look_;
      if (since < kClockLookSoonest && clock_look_every_ < kClockLookEveryAtMost)
        clock_look_every_ *= 2;
      else if (since > kClockLookLatest)
        clock_look_every_ = kClockLookEvery;
    }
    last_clock_look_ = now;
    next_clock_look_ = safe_points_ + clock_look_every_;
    if (now >= next_service_) service_devices();
  }
  deliver_interrupts();
}

void Machine::deliver_pending() {
  while (bus_.interrupt_flag && pic_) {
    if (!pic_->intr()) {
      bus_.irq_maybe = false;
      return;
    }
    int v = pic_->acknowledge();
    if (v < 0) return;
    Regs r{};
    SRegs s{};
    ++hardware_interrupts_;
    interrupt(uint8_t(v), r, s);
    --hardware_interrupts_;
  }
}

void Machine::interrupt(uint8_t n, Regs& r, SRegs& s) {
  bool saved_if = bus_.interrupt_flag;
  r.x.flags = uint16_t((r.x.flags & ~FLAG_INTERRUPT) | (saved_if ? FLAG_INTERRUPT : 0));
  bus_.interrupt_flag = false;
  if (Handler h = bus_.vectors[n]) h(r, s);
  bus_.interrupt_flag = saved_if;  // IRET
}

namespace {
std::unique_ptr<Machine> g_machine;
}
Machine* detail::current_machine = nullptr;

// Boot and shutdown create and destroy the one machine (see boot.cpp).
void install_machine(std::unique_ptr<Machine> m) {
  g_machine = std::move(m);
  detail::current_machine = g_machine.get();
  detail::current_bus = g_machine ? &g_machine->bus_ : nullptr;
}
std::unique_ptr<Machine> take_machine() {
  detail::current_machine = nullptr;
  detail::current_bus = nullptr;
  return std::move(g_machine);
}

}  // namespace pc
