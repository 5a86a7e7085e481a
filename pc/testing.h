// The virtual PC for tests: boot a machine in-process, drive its keyboard
// and clock, and look at its ports and screen. Tests of the kit boot this
// way and then call kit code directly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace pc::testing {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Boots a fresh machine (shutting down one that still runs). The virtual
// clock (PC_CLOCK=virtual) and a headless console (PC_CONSOLE=none) are
// the defaults; settings given here override them. Throws pc::BootError
// for a setting that cannot be used.
void boot(const Settings& settings = {});
void shutdown();

// ---- keyboard
// Presses keys on the PC's keyboard: PC key words (character low, scan
// code high; see pc/bios/keys.h). They reach the BIOS buffer through IRQ 1 at
// the next safe point with interrupts enabled.
void press(uint16_t key_word);
void press(std::initializer_list<uint16_t> key_words);
// Types text: each byte as the key word it has on a US keyboard ("\r" is
// Enter).
void type(std::string_view text);
// Ctrl-C or Ctrl-Break at the keyboard: INT 23h runs (through INT 1Bh for
// Ctrl-Break) at the next safe point.
void press_ctrl_c();
void press_ctrl_break();

// ---- clock (virtual clock only)
Nanos now();
// Lets `duration` of machine time pass: devices are served and hardware
// interrupts delivered as the time passes (each timer tick in turn), as
// though the program sat at a safe point with interrupts enabled.
void advance(Nanos duration);
// The BIOS tick count at 0040:006Ch.
uint32_t ticks();
// One timer tick (65536 / 1,193,182 s), rounded up to the nanosecond, so
// advancing by it always passes one.
Nanos tick_period();

// ---- port trace: every inp/outp of the program (the BIOS's own accesses
// to the interrupt controller are not in it).
void trace_on();
void trace_off();
const std::vector<Machine::PortAccess>& trace();
void trace_clear();
// Only the accesses to one port, in order, as values.
std::vector<uint8_t> trace_of(uint16_t port, bool writes);

// ---- screen (page 0, rows and columns 0-based)
struct Cell {
  uint8_t ch;
  uint8_t attr;
};
Cell cell(int row, int col);
// The 80 characters of a row as code page 437 bytes, trailing blanks cut.
std::string row_text(int row);
// All 25 rows, each cut as row_text, joined with '\n'.
std::string screen_text();
int cursor_row();
int cursor_col();

// ---- bell: BELs through the teletype plus speaker tones since boot.
uint64_t bells();

// Idle sleeps the machine took (the idle rule at work).
uint64_t idle_sleeps();

}  // namespace pc::testing
