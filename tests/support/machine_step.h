// A step of a test script that runs at a set machine time, while the code
// under test waits (a caller's key in the middle of a display, say).
#pragma once

#include <functional>
#include <utility>

#include "pc/machine.h"

namespace test_support {

class At : public pc::Device {
 public:
  At(pc::Nanos when, std::function<void()> step) : when_(when), step_(std::move(step)) {}
  void service(pc::Nanos now) override {
    if (!done_ && now >= when_) {
      done_ = true;
      step_();
    }
  }
  pc::Nanos next_deadline() override { return done_ ? pc::kNever : when_; }

 private:
  pc::Nanos when_;
  std::function<void()> step_;
  bool done_ = false;
};

}  // namespace test_support
