// The machine's clocks. The host clock is the real time of the Linux box;
// the virtual clock (PC_CLOCK=virtual[:YYYY-MM-DDTHH:MM:SS]) starts at a
// fixed local date and time and moves only when the program lets it: a
// little at every safe point, and straight to the next event whenever the
// program waits. Runs on it repeat exactly and idle minutes pass at once.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "pc/machine.h"

namespace pc {

// The date and time a virtual clock starts at unless the setting names one.
constexpr const char* kVirtualClockStart = "2024-06-15T12:00:00";
// Machine time that passes at each safe point on the virtual clock.
constexpr Nanos kVirtualStep = 1'000;

class HostClock : public Clock {
 public:
  HostClock();
  Nanos now() override;
  bool wait(Nanos deadline, std::vector<pollfd>& fds) override;
  bool is_virtual() const override { return false; }
  int64_t local_seconds(Nanos t) override;

 private:
  int64_t boot_realtime_ns_;
  int64_t boot_monotonic_ns_;
  // The local time's offset from UTC, asked of the time zone once a
  // second: a program reads the time at every key poll.
  int64_t offset_ = 0;
  time_t offset_second_ = -1;  // the wall-clock second offset_ was asked for
};

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(int64_t start_local_seconds) : start_(start_local_seconds) {}
  Nanos now() override { return now_; }
  // Jumps to the deadline, unless a line already has data waiting: that
  // is served first, so a real peer is never outrun by the jump.
  bool wait(Nanos deadline, std::vector<pollfd>& fds) override;
  bool is_virtual() const override { return true; }
  int64_t local_seconds(Nanos t) override { return start_ + t / kSecond; }
  void step() override { now_ += kVirtualStep; }
  void advance_to(Nanos t) {
    if (t > now_) now_ = t;
  }

 private:
  int64_t start_;
  Nanos now_ = 0;
};

// Builds the clock a PC_CLOCK value asks for ("" or "host": the host
// clock). On a value it cannot use it returns null and says why.
std::unique_ptr<Clock> make_clock(const std::string& setting, std::string* error);

}  // namespace pc
