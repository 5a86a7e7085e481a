#include "pc/testing.h"

#include <algorithm>

#include "pc/bios/bios.h"
#include "pc/bios/keys.h"
#include "pc/boot.h"
#include "pc/chips/pit.h"
#include "pc/chips/uart.h"
#include "pc/clock.h"
#include "pc/console/console.h"
#include "pc/lines/script.h"

namespace pc {

ScriptLine* script_line(int n) { return dynamic_cast<ScriptLine*>(com_line(n)); }

}  // namespace pc

namespace pc::testing {

namespace {
VirtualClock& virtual_clock() {
  // Only the virtual clock can be driven from a test.
  return dynamic_cast<VirtualClock&>(machine().clock());
}
}  // namespace

void boot(const Settings& settings) {
  pc::Settings all = {{"PC_CLOCK", "virtual"}, {"PC_CONSOLE", "none"}};
  for (const auto& setting : settings) {
    auto it =
        std::find_if(all.begin(), all.end(), [&](auto& s) { return s.first == setting.first; });
    if (it != all.end()) {
      it->second = setting.second;
    } else {
      all.push_back(setting);
    }
  }
  add_script_backend();
  pc::boot(all);
  console_keys_from_tests();
}

void shutdown() { pc::shutdown(); }

void press(uint16_t key_word) { keyboard_press(key_word); }

void press(std::initializer_list<uint16_t> key_words) {
  for (uint16_t k : key_words) keyboard_press(k);
}

void type(std::string_view text) {
  for (char c : text) keyboard_press(key_word_for_char(uint8_t(c)));
}

void press_ctrl_c() { keyboard_press(0x2E03); }
void press_ctrl_break() { keyboard_press(kCtrlBreak); }

Nanos now() { return machine().clock().now(); }

void advance(Nanos duration) {
  Machine& m = machine();
  VirtualClock& clock = virtual_clock();
  Nanos target = clock.now() + duration;
  while (true) {
    Nanos next = target;
    for (Device* d : m.devices()) next = std::min(next, d->next_deadline());
    clock.advance_to(next);
    m.service_devices();
    m.deliver_interrupts();
    if (clock.now() >= target) break;
  }
}

uint32_t ticks() {
  uint8_t* p = bios_data(machine()) + BDA_TICKS;
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

Nanos tick_period() { return Nanos(((unsigned __int128)65536 * kSecond + PIT_HZ - 1) / PIT_HZ); }

void trace_on() { machine().set_tracing(true); }
void trace_off() { machine().set_tracing(false); }
const std::vector<Machine::PortAccess>& trace() { return machine().trace; }
void trace_clear() { machine().trace.clear(); }

std::vector<uint8_t> trace_of(uint16_t port, bool writes) {
  std::vector<uint8_t> values;
  for (const auto& a : machine().trace)
    if (a.port == port && a.write == writes) values.push_back(a.value);
  return values;
}

Cell cell(int row, int col) {
  uint8_t* c = text_cell(machine(), row, col);
  return {c[0], c[1]};
}

std::string row_text(int row) {
  std::string text;
  for (int col = 0; col < kScreenColumns; ++col) text += char(text_cell(machine(), row, col)[0]);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string screen_text() {
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) {
    if (row) text += '\n';
    text += row_text(row);
  }
  return text;
}

int cursor_row() { return pc::cursor_row(machine()); }
int cursor_col() { return pc::cursor_col(machine()); }

uint64_t bells() { return console_bells(); }

uint64_t idle_sleeps() { return machine().idle_sleeps(); }

}  // namespace pc::testing
