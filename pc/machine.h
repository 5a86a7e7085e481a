// The inside of the virtual PC: what devices, the BIOS, DOS and the host
// wiring use to plug into the machine. Programs use pc.h only.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc {

using Nanos = int64_t;  // time on the machine's clock
constexpr Nanos kNever = INT64_MAX;
constexpr Nanos kSecond = 1'000'000'000;

// An I/O port device. The bus calls it for every port it registered.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t port_in(uint16_t port) = 0;
  virtual void port_out(uint16_t port, uint8_t value) = 0;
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
  virtual Nanos next_deadline() { return kNever; }
  // Puts host resources back (terminal modes); called once at shutdown,
  // also on the way out after a signal.
  virtual void shutdown() {}
};

// The interrupt controller as the CPU sees it: its INTR line and the
// acknowledge cycle (INTA) that turns the highest request into a vector.
class InterruptController {
 public:
  virtual ~InterruptController() = default;
  virtual bool intr() const = 0;      // an unmasked request can be served
  virtual int acknowledge() = 0;      // vector number, or -1 (spurious)
  virtual void set_irq(int irq, bool level) = 0;  // a device's IRQ line
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Nanos now() = 0;
  // Waits until `deadline` or until one of fds is ready. A virtual clock
  // jumps to the deadline at once (and ignores the fds).
  virtual void wait(Nanos deadline, std::vector<pollfd>& fds) = 0;
  virtual bool is_virtual() const = 0;
  // Wall-clock time of day at machine time `t`, seconds since the epoch
  // in local time (what DOS and the BIOS count in).
  virtual int64_t local_seconds(Nanos t) = 0;
};

// How busy the program is, for the idle rule: polls that find nothing
// lead to a kernel sleep; work makes the machine stay awake.
enum class Activity { kEmptyPoll, kFinePoll, kWork };

class Machine {
 public:
  Machine();
  ~Machine();

  // ---- memory, vectors, flags
  uint8_t* memory() { return memory_.data(); }
  Handler vector(uint8_t n) const { return vectors_[n]; }
  void set_vector(uint8_t n, Handler h) { vectors_[n] = h; }
  bool interrupt_flag = false;

  // ---- port bus
  void map_ports(uint16_t first, uint16_t count, PortDevice* dev);
  void unmap_ports(uint16_t first, uint16_t count);
  PortDevice* port_device(uint16_t port) const { return ports_[port]; }
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);

  // Port trace for tests: every access through inp/outp is recorded.
  struct PortAccess {
    uint16_t port;
    uint8_t value;
    bool write;
  };
  bool tracing = false;
  std::vector<PortAccess> trace;

  // ---- devices
  void add_device(Device* dev);  // not owned
  void remove_device(Device* dev);
  const std::vector<Device*>& devices() const { return devices_; }
  void set_interrupt_controller(InterruptController* pic) { pic_ = pic; }
  InterruptController* interrupt_controller() const { return pic_; }
  void set_clock(std::unique_ptr<Clock> clock) { clock_ = std::move(clock); }
  Clock& clock() { return *clock_; }

  // ---- safe points
  // Called on entry to every pc call. Services devices when due and
  // delivers pending hardware interrupts while the interrupt flag is set.
  void safe_point(Activity a = Activity::kWork);
  // Delivers pending hardware interrupts now (interrupt flag permitting).
  void deliver_interrupts();
  // Services every device now.
  void service_devices();
  // Sleeps until a device's fd is ready or the earliest deadline (the
  // idle rule calls it; so may a program's blocking wait).
  void idle_wait(Nanos max_wait);

  // Software interrupt: handler with IF clear, flags restored afterwards.
  void interrupt(uint8_t n, Regs& r, SRegs& s);

  // Settings the machine was booted with (PC_* names), for devices.
  std::string setting(const std::string& name) const;
  std::vector<std::pair<std::string, std::string>> settings;

 private:
  std::vector<uint8_t> memory_;
  Handler vectors_[256] = {};
  PortDevice* ports_[65536] = {};
  std::vector<Device*> devices_;
  InterruptController* pic_ = nullptr;
  std::unique_ptr<Clock> clock_;
  uint32_t polls_since_work_ = 0;
  uint32_t safe_points_ = 0;
  Nanos next_service_ = 0;
  bool delivering_ = false;
  friend class Scheduler;
};

// The one machine. Created by boot, torn down by shutdown.
Machine& machine();
bool machine_running();

}  // namespace pc
