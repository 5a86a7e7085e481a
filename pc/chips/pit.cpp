#include "pc/chips/pit.h"

#include <algorithm>

namespace pc {

namespace {
// Port 61h bit 4 toggles with each DRAM refresh, every 15.085 us; some
// programs count its edges for short delays.
constexpr Nanos kRefreshPeriod = 15'085;
// More missed periods than a day's ticks say nothing more.
constexpr uint64_t kTicksPerDayish = 0x1800B0;
// Ticks a program waiting at a prompt may sleep through on the host clock;
// each is delivered when the machine wakes. About half a second: a door
// that idles wakes twice a second instead of eighteen times.
constexpr uint64_t kIdleTicks = 8;
}  // namespace

Pit8254::Pit8254(Machine& m, void (*bell)()) : m_(m), bell_(bell) {}

void Pit8254::install() {
  m_.map_ports(PIT_CH0, 4, this);
  m_.map_ports(PORT_61H, 1, this);
  m_.add_device(this);
  Nanos now = m_.clock().now();
  for (auto& c : channels_) c.start = now;
  periods_seen_ = 0;
}

uint64_t Pit8254::clocks_since(const Channel& c, Nanos now) const {
  if (now <= c.start) return 0;
  unsigned __int128 ns = uint64_t(now - c.start);
  return uint64_t(ns * PIT_HZ / kSecond);
}

uint16_t Pit8254::count(int channel, Nanos now) const {
  const Channel& c = channels_[channel];
  uint64_t into = clocks_since(c, now) % c.divisor;
  return uint16_t(c.divisor - into);  // the divisor 65536 reads as 0
}

void Pit8254::load(int channel, uint32_t divisor, Nanos now) {
  Channel& c = channels_[channel];
  if (divisor == 0) divisor = 65536;
  if (channel == 0) sync(now);  // periods of the old divisor are done
  c.divisor = divisor;
  c.start = now;
  if (channel == 0) periods_seen_ = 0;
}

void Pit8254::sync(Nanos now) {
  const Channel& c = channels_[0];
  uint64_t periods = clocks_since(c, now) / c.divisor;
  // The first look after an idle wait tells whether it slept through ticks.
  bool after_idle_wait = sleeping_through_;
  sleeping_through_ = false;
  if (periods <= periods_seen_) return;
  // Ticks the program misses while it holds interrupts off are lost, as on
  // the hardware: the request register holds one. Ticks the machine slept
  // through while the program waited at a prompt come each in turn. And
  // periods that passed without the machine running at all are counted
  // for the BIOS.
  uint64_t jump = periods - periods_seen_;
  bool slept_through = after_idle_wait && jump <= kIdleTicks;
  if (jump > 1 && !slept_through)
    missed_ = uint32_t(std::min<uint64_t>(missed_ + jump - 1, kTicksPerDayish));
  periods_seen_ = periods;
  if (InterruptController* pic = m_.interrupt_controller())
    pic->pulse_irq(IRQ_TIMER, slept_through ? int(jump) : 1);
}

void Pit8254::service(Nanos now) { sync(now); }

Nanos Pit8254::period_end(uint64_t period) const {
  const Channel& c = channels_[0];
  unsigned __int128 clocks = (unsigned __int128)period * c.divisor;
  // The first nanosecond at which that many clocks have passed.
  Nanos ns = Nanos((clocks * kSecond + PIT_HZ - 1) / PIT_HZ);
  return c.start + ns;
}

Nanos Pit8254::next_deadline() { return period_end(periods_seen_ + 1); }

Nanos Pit8254::idle_deadline() {
  // A virtual clock passes idle time at once anyway: its ticks stay exact.
  if (m_.clock().is_virtual()) return next_deadline();
  sleeping_through_ = true;
  return period_end(periods_seen_ + kIdleTicks);
}

uint8_t Pit8254::read_counter(int channel, Nanos now) {
  Channel& c = channels_[channel];
  uint16_t value = c.latched ? c.latch : count(channel, now);
  uint8_t byte;
  switch (c.access) {
    case PIT_RW_LSB:
      byte = uint8_t(value);
      c.latched = false;
      break;
    case PIT_RW_MSB:
      byte = uint8_t(value >> 8);
      c.latched = false;
      break;
    default:
      byte = c.read_high ? uint8_t(value >> 8) : uint8_t(value);
      if (c.read_high) c.latched = false;
      c.read_high = !c.read_high;
  }
  return byte;
}

void Pit8254::write_counter(int channel, uint8_t value, Nanos now) {
  Channel& c = channels_[channel];
  switch (c.access) {
    case PIT_RW_LSB:
      load(channel, value, now);
      break;
    case PIT_RW_MSB:
      load(channel, uint32_t(value) << 8, now);
      break;
    default:
      if (!c.write_high) {
        c.low_written = value;
        c.write_high = true;
      } else {
        c.write_high = false;
        load(channel, c.low_written | (uint32_t(value) << 8), now);
      }
  }
  if (channel == 2) update_speaker();
}

uint8_t Pit8254::port_in(uint16_t port) {
  Nanos now = m_.clock().now();
  if (port == PORT_61H) {
    uint8_t refresh = ((now / kRefreshPeriod) & 1) ? PORT61_REFRESH : 0;
    const Channel& c2 = channels_[2];
    bool out2 = (port61_ & PORT61_GATE2) && count(2, now) > c2.divisor / 2;
    return uint8_t((port61_ & PORT61_WRITABLE) | refresh | (out2 ? PORT61_OUT2 : 0));
  }
  if (port == PIT_CONTROL) return 0xFF;  // the control register cannot be read
  int channel = port - PIT_CH0;
  if (channel == 0) {
    sync(now);
    m_.note_activity(Activity::kFinePoll);
  }
  return read_counter(channel, now);
}

void Pit8254::port_out(uint16_t port, uint8_t value) {
  Nanos now = m_.clock().now();
  if (port == PORT_61H) {
    port61_ = value;
    update_speaker();
    return;
  }
  if (port != PIT_CONTROL) {
    write_counter(port - PIT_CH0, value, now);
    return;
  }
  int channel = value >> PIT_SC_SHIFT;
  if (channel == PIT_SC_READ_BACK >> PIT_SC_SHIFT) return;  // not used by a PC program here
  Channel& c = channels_[channel];
  uint8_t access = value & PIT_RW_MASK;
  if (access == PIT_RW_LATCH) {
    if (channel == 0) sync(now);  // the request register must agree with it
    if (!c.latched) {
      c.latch = count(channel, now);
      c.latched = true;
      c.read_high = false;
    }
    return;
  }
  c.access = access;  // the mode bits change nothing: see the header
  c.write_high = false;
  c.read_high = false;
  c.latched = false;
}

void Pit8254::update_speaker() {
  // Gate and speaker data both on: channel 2's square wave reaches the
  // speaker. Ring once when a tone starts.
  constexpr uint8_t kTone = PORT61_GATE2 | PORT61_SPEAKER;
  bool on = (port61_ & kTone) == kTone;
  if (on && !speaker_on_ && bell_) bell_();
  speaker_on_ = on;
}

}  // namespace pc
