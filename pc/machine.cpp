#include "pc/machine.h"

#include <algorithm>
#include <cstring>

#include "pc/boot.h"

namespace pc {

namespace {
// Consecutive polls that find nothing before the machine sleeps.
constexpr uint32_t kIdlePolls = 64;
// Devices are serviced at least this often while the program runs.
constexpr Nanos kServiceInterval = 1'000'000;  // 1 ms
// A poll of the fine timer sleeps no longer than this, so short delays
// stay accurate.
constexpr Nanos kFinePollSleep = 1'000'000;
}  // namespace

Machine::Machine() : memory_(1 << 20, 0) {}
Machine::~Machine() {
  while (!parts_.empty()) parts_.pop_back();
}

void Machine::map_ports(uint16_t first, uint16_t count, PortDevice* dev) {
  for (uint32_t p = first; p < uint32_t(first) + count && p < 65536; ++p) ports_[p] = dev;
}

void Machine::unmap_ports(uint16_t first, uint16_t count) { map_ports(first, count, nullptr); }

uint8_t Machine::port_in(uint16_t port) {
  PortDevice* d = ports_[port];
  uint8_t v = d ? d->port_in(port) : 0xFF;  // an empty bus reads all ones
  if (tracing) trace.push_back({port, v, false});
  return v;
}

void Machine::port_out(uint16_t port, uint8_t value) {
  if (tracing) trace.push_back({port, value, true});
  if (PortDevice* d = ports_[port]) d->port_out(port, value);
}

void Machine::add_device(Device* dev) { devices_.push_back(dev); }

void Machine::remove_device(Device* dev) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), dev), devices_.end());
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

void Machine::idle_wait(Nanos max_wait) {
  Nanos now = clock_->now();
  Nanos deadline = max_wait == kNever ? kNever : now + max_wait;
  std::vector<pollfd> fds;
  for (Device* d : devices_) {
    deadline = std::min(deadline, d->next_deadline());
    d->wait_fds(fds);
  }
  ++idle_sleeps_;
  if (deadline > now) clock_->wait(deadline, fds);
  service_devices();
}

void Machine::note_activity(Activity a) {
  switch (a) {
    case Activity::kWork:
      polls_since_work_ = 0;
      fine_poll_seen_ = false;
      return;
    case Activity::kNeutral:
      return;
    case Activity::kFinePoll:
      fine_poll_seen_ = true;
      break;
    case Activity::kEmptyPoll:
      break;
  }
  if (++polls_since_work_ < kIdlePolls) return;
  // A program spinning on the timer counter is timing a short delay: wake
  // often enough not to overshoot it. Otherwise wait for the next event.
  bool fine = fine_poll_seen_;
  polls_since_work_ = 0;
  fine_poll_seen_ = false;
  idle_wait(fine ? kFinePollSleep : kNever);
}

void Machine::safe_point(Activity a) {
  if (pending_signal) handle_pending_signal();
  clock_->step();
  note_activity(a);
  if ((++safe_points_ & 15) == 0 && clock_->now() >= next_service_) service_devices();
  deliver_interrupts();
}

void Machine::deliver_interrupts() {
  while (interrupt_flag && pic_ && pic_->intr()) {
    int v = pic_->acknowledge();
    if (v < 0) return;
    Regs r{};
    SRegs s{};
    interrupt(uint8_t(v), r, s);
  }
}

void Machine::interrupt(uint8_t n, Regs& r, SRegs& s) {
  bool saved_if = interrupt_flag;
  r.x.flags = uint16_t((r.x.flags & ~FLAG_INTERRUPT) | (saved_if ? FLAG_INTERRUPT : 0));
  interrupt_flag = false;
  if (Handler h = vectors_[n]) h(r, s);
  interrupt_flag = saved_if;  // IRET
}

namespace {
std::unique_ptr<Machine> g_machine;
}

Machine& machine() { return *g_machine; }
bool machine_running() { return g_machine != nullptr; }

// Boot and shutdown create and destroy the one machine (see boot.cpp).
void install_machine(std::unique_ptr<Machine> m) { g_machine = std::move(m); }
std::unique_ptr<Machine> take_machine() { return std::move(g_machine); }
Machine* machine_if_running() { return g_machine.get(); }

}  // namespace pc
