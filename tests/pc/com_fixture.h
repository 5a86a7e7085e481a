// A bare machine for the serial tests: a stepping clock, an interrupt
// controller that records the IRQ lines, and nothing else booted.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "pc/machine.h"

namespace pc::comtest {

// Time moves only when a wait or the test moves it. `is_virtual` false
// stands in for the host clock, where an idle machine really sleeps.
class StepClock : public Clock {
 public:
  explicit StepClock(bool is_virtual = true) : is_virtual_(is_virtual) {}
  Nanos now() override { return now_; }
  bool wait(Nanos deadline, std::vector<pollfd>& fds) override {
    (void)fds;
    if (deadline != kNever && deadline > now_) now_ = deadline;
    return false;
  }
  bool is_virtual() const override { return is_virtual_; }
  int64_t local_seconds(Nanos t) override { return t / kSecond; }
  void advance(Nanos d) { now_ += d; }

 private:
  bool is_virtual_;
  Nanos now_ = 0;
};

class RecordingPic : public InterruptController {
 public:
  bool intr() const override { return false; }
  int acknowledge() override { return -1; }
  void set_irq(int irq, bool level) override {
    if (level && !levels[irq]) ++rises[irq];
    levels[irq] = level;
  }
  bool levels[16] = {};
  int rises[16] = {};
};

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = std::make_unique<Machine>();
    auto clock = std::make_unique<StepClock>();
    clock_ = clock.get();
    m->set_clock(std::move(clock));
    m->set_interrupt_controller(&pic_);
    m_ = m.get();
    install_machine(std::move(m));
  }
  void TearDown() override { take_machine(); }

  Machine* m_ = nullptr;
  StepClock* clock_ = nullptr;
  RecordingPic pic_;
};

}  // namespace pc::comtest
