// The 8254 programmable interval timer at 40h-43h and the system control
// port 61h. Channel 0 drives IRQ 0 (the BIOS programs the full 65536
// divisor: 18.2 ticks a second); channel 2, gated by port 61h bit 0 and
// switched to the speaker by bit 1, sounds the speaker. A tone the
// program starts is heard as the console's bell, once per tone.
//
// The counters are derived from the machine's clock rather than stepped,
// so a read at any moment shows where the count stands. Channel 0 counts
// down once from the divisor to 1 per period in every mode (a BIOS's mode
// 3 square wave counts by twos twice per period; programs that time
// delays with the counter expect the single run-down).
#pragma once

#include <cstdint>

#include "pc/hardware.h"
#include "pc/machine.h"

namespace pc {

class Pit8254 : public PortDevice, public Device {
 public:
  // `bell` is called when the speaker starts a tone.
  Pit8254(Machine& m, void (*bell)());

  void install();

  // PortDevice: 40h-43h and 61h.
  uint8_t port_in(uint16_t port) override;
  void port_out(uint16_t port, uint8_t value) override;

  // Device: raises IRQ 0 as periods end.
  void service(Nanos now) override;
  Nanos next_deadline() override;
  // While the program waits at a prompt the machine may sleep through a
  // few ticks (host clock only); they come each in turn when it wakes.
  Nanos idle_deadline() override;

  // The current count of a channel (a divisor of 65536 reads as 0).
  uint16_t count(int channel, Nanos now) const;
  // Periods that ended while the machine itself stood still (the program
  // waited for a child program, the host was suspended): one interrupt
  // stood for them all. The BIOS adds them to its count so the time of day
  // stays right. Returns them once.
  uint32_t take_missed_periods() {
    uint32_t n = missed_;
    missed_ = 0;
    return n;
  }

 private:
  struct Channel {
    uint32_t divisor = 65536;
    Nanos start = 0;                  // when the current divisor was loaded
    uint8_t access = PIT_RW_LSB_MSB;  // the control word's RW bits
    bool write_high = false;          // next byte of a low-then-high write is high
    bool read_high = false;           // next byte of a low-then-high read is high
    uint8_t low_written = 0;
    bool latched = false;
    uint16_t latch = 0;
  };

  uint64_t clocks_since(const Channel& c, Nanos now) const;
  Nanos period_end(uint64_t period) const;  // when channel 0's period ends
  void load(int channel, uint32_t divisor, Nanos now);
  uint8_t read_counter(int channel, Nanos now);
  void write_counter(int channel, uint8_t value, Nanos now);
  void update_speaker();
  // Raises IRQ 0 when channel 0 finished a period since the last look.
  void sync(Nanos now);

  Machine& m_;
  void (*bell_)();
  Channel channels_[3];
  uint64_t periods_seen_ = 0;  // channel 0 periods already signalled
  uint32_t missed_ = 0;
  bool sleeping_through_ = false;  // the machine may sleep through ticks
  uint8_t port61_ = 0;
  bool speaker_on_ = false;
};

}  // namespace pc
