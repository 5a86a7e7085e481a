#include "pc/machine.h"

#include <algorithm>
#include <cstring>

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
Machine::~Machine() = default;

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
  Nanos now = clock_->now();
  for (size_t i = 0; i < devices_.size(); ++i) devices_[i]->service(now);
  next_service_ = now + kServiceInterval;
}

void Machine::idle_wait(Nanos max_wait) {
  Nanos now = clock_->now();
  Nanos deadline = max_wait == kNever ? kNever : now + max_wait;
  std::vector<pollfd> fds;
  for (Device* d : devices_) {
    deadline = std::min(deadline, d->next_deadline());
    d->wait_fds(fds);
  }
  if (deadline > now) clock_->wait(deadline, fds);
  service_devices();
}

void Machine::safe_point(Activity a) {
  if (a == Activity::kWork) {
    polls_since_work_ = 0;
  } else if (++polls_since_work_ >= kIdlePolls) {
    polls_since_work_ = 0;
    idle_wait(a == Activity::kFinePoll ? kFinePollSleep : kNever);
  }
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

}  // namespace pc
