// A booted virtual PC with a scripted caller, for the serial link's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "pc/lines/script.h"
#include "pc/testing.h"
#include "tests/support/machine_step.h"
#include "wicket/wicket.h"

namespace serial_test {

// Bytes of the trace: (port, value, write) in order, for one set of ports.
inline std::vector<pc::Machine::PortAccess> accesses(std::initializer_list<uint16_t> ports) {
  std::vector<pc::Machine::PortAccess> out;
  for (const auto& a : pc::testing::trace())
    if (std::find(ports.begin(), ports.end(), a.port) != ports.end()) out.push_back(a);
  return out;
}

using test_support::At;

class SerialMachine : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pc::machine_running())
      for (auto& a : later_) pc::machine().remove_device(a.get());
    later_.clear();
    pc::testing::shutdown();
  }

  // `step` runs once `ms` of machine time from now have passed.
  void at_ms(int ms, std::function<void()> step) {
    later_.push_back(
        std::make_unique<At>(pc::testing::now() + pc::Nanos(ms) * 1'000'000, std::move(step)));
    pc::machine().add_device(later_.back().get());
  }

  // Boots with a scripted caller on COM `com` (carrier up) and a fresh kit.
  void boot(int com = 2, pc::testing::Settings extra = {}) {
    pc::testing::Settings s = {{"PC_COM" + std::to_string(com), "script"}};
    s.insert(s.end(), extra.begin(), extra.end());
    pc::testing::boot(s);
    wk_kit_reset();
    wk_port = int16_t(com);
    wk_local = 0;
    wk_NO_STATUS = 1;  // the screen filters are the terminal's business
    // A caller with an hour left, so the input polls' time check lets the
    // waits run.
    wk_text_dropfile = 1;
    wk_min_left = 60;
    wk_get_time_text(wk_door_start_HHMMSS);
    boot_ticks_ = pc::testing::ticks();
    caller_ = pc::script_line(com);
    ASSERT_NE(caller_, nullptr);
  }

  // Lets machine time pass (the program idles with interrupts enabled).
  void pass_ms(int ms) { pc::testing::advance(pc::Nanos(ms) * 1'000'000); }
  void pass_ticks(int n) {
    for (int i = 0; i < n; ++i) pc::testing::advance(pc::testing::tick_period());
  }
  // Timer ticks since boot, as the BIOS counts them. A long idle stretch
  // may take a tick more than was asked for (the machine sleeps to its
  // next deadline), so long-running tests measure with this.
  uint32_t ticks_since_boot() { return pc::testing::ticks() - boot_ticks_; }

  // The caller types bytes and the UART handler takes them in, at the
  // line's pace.
  void caller_sends(std::string_view bytes) {
    caller_->send(bytes);
    pass_ms(2);
    pc::testing::advance(pc::Nanos(bytes.size()) * caller_->input_char_time());
  }
  std::string caller_got() {
    pass_ms(2);
    return caller_->take_sent();
  }

  // The UART driver installed on the scripted COM port.
  void open_uart(int com = 2) {
    boot(com);
    wk_driver_install(uint16_t(com));
    ASSERT_EQ(wk_port_open, 1);
  }

  pc::ScriptLine* caller_ = nullptr;
  uint32_t boot_ticks_ = 0;
  std::vector<std::unique_ptr<At>> later_;
};

}  // namespace serial_test
