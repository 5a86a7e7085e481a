#include "pc/pit.h"

#include <algorithm>

namespace pc {

namespace {
constexpr int kTimerIrq = 0;
// Port 61h bit 4 toggles with each DRAM refresh, every 15.085 us; some
// programs count its edges for short delays.
constexpr Nanos kRefreshPeriod = 15'085;
// More missed periods than a day's ticks say nothing more.
constexpr uint64_t kTicksPerDayish = 0x1800B0;
}  // namespace

Pit8254::Pit8254(Machine& m, void (*bell)()) : m_(m), bell_(bell) {}

void Pit8254::install() {
  m_.map_ports(0x40, 4, this);
  m_.map_ports(0x61, 1, this);
  m_.add_device(this);
  Nanos now = m_.clock().now();
  for (auto& c : channels_) c.start = now;
  periods_seen_ = 0;
}

uint64_t Pit8254::clocks_since(const Channel& c, Nanos now) const {
  if (now <= c.start) return 0;
  unsigned __int128 ns = uint64_t(now - c.start);
  return uint64_t(ns * kPitHz / kSecond);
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
  if (periods <= periods_seen_) return;
  // Ticks the program misses while it holds interrupts off are lost, as on
  // the hardware: the request register holds one. But periods that passed
  // without the machine running at all are counted for the BIOS.
  uint64_t jump = periods - periods_seen_;
  if (jump > 1) missed_ = uint32_t(std::min<uint64_t>(missed_ + jump - 1, kTicksPerDayish));
  periods_seen_ = periods;
  if (InterruptController* pic = m_.interrupt_controller()) {
    pic->set_irq(kTimerIrq, true);
    pic->set_irq(kTimerIrq, false);
  }
}

void Pit8254::service(Nanos now) { sync(now); }

Nanos Pit8254::next_deadline() {
  const Channel& c = channels_[0];
  unsigned __int128 clocks = (unsigned __int128)(periods_seen_ + 1) * c.divisor;
  // The first nanosecond at which that many clocks have passed.
  Nanos ns = Nanos((clocks * kSecond + kPitHz - 1) / kPitHz);
  return c.start + ns;
}

uint8_t Pit8254::read_counter(int channel, Nanos now) {
  Channel& c = channels_[channel];
  uint16_t value = c.latched ? c.latch : count(channel, now);
  uint8_t byte;
  switch (c.access) {
    case 1:
      byte = uint8_t(value);
      c.latched = false;
      break;
    case 2:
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
    case 1:
      load(channel, value, now);
      break;
    case 2:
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
  if (port == 0x61) {
    uint8_t refresh = ((now / kRefreshPeriod) & 1) ? 0x10 : 0;
    const Channel& c2 = channels_[2];
    bool out2 = (port61_ & 1) && count(2, now) > c2.divisor / 2;
    return uint8_t((port61_ & 0x0F) | refresh | (out2 ? 0x20 : 0));
  }
  if (port == 0x43) return 0xFF;  // the control register cannot be read
  int channel = port - 0x40;
  if (channel == 0) {
    sync(now);
    m_.note_activity(Activity::kFinePoll);
  }
  return read_counter(channel, now);
}

void Pit8254::port_out(uint16_t port, uint8_t value) {
  Nanos now = m_.clock().now();
  if (port == 0x61) {
    port61_ = value;
    update_speaker();
    return;
  }
  if (port != 0x43) {
    write_counter(port - 0x40, value, now);
    return;
  }
  int channel = value >> 6;
  if (channel == 3) return;  // read-back: not used by a PC program here
  Channel& c = channels_[channel];
  uint8_t access = (value >> 4) & 3;
  if (access == 0) {              // counter latch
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
  // Gate (bit 0) and speaker data (bit 1) both on: channel 2's square wave
  // reaches the speaker. Ring once when a tone starts.
  bool on = (port61_ & 0x03) == 0x03;
  if (on && !speaker_on_ && bell_) bell_();
  speaker_on_ = on;
}

}  // namespace pc
