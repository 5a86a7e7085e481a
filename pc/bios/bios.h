// The BIOS of the virtual PC: the data area at 0040:0000 and the services
// on INT 08h (timer tick), INT 09h (keyboard interrupt), INT 10h (video),
// INT 16h (keyboard) and the default handlers a BIOS and DOS leave on the
// other vectors a program may chain to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/hardware.h"
#include "pc/machine.h"

namespace pc {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
// Ticks in a day: the count rolls over to 0 when it reaches this.
constexpr uint32_t kTicksPerDay = 0x1800B0;

class Pit8254;
class KeyboardController;  // the keyboard controller's queue (bios_keyboard.cpp)

// The BIOS's own state beside its data area (Machine::bios).
struct BiosState {
  Pit8254* pit = nullptr;  // the timer the tick count follows
  KeyboardController* keyboard = nullptr;
  bool teletype_scroll = false;  // the teletype's own scroll runs through INT 10h
};

// Each installs its vectors and fills its part of the data area.
void install_bios_timer(Machine& m);
void install_bios_video(Machine& m);
void install_bios_keyboard(Machine& m);
// The BIOS state, all of the above, the interrupt controllers and the
// timer chip, and the default handlers of the other hardware interrupts
// (they end the interrupt, as a BIOS's do).
void install_bios(Machine& m);

// The keyboard controller's side: a key the host keyboard (or a test)
// pressed, as a PC key word (scan code high, character low). It raises
// IRQ 1; the INT 09h handler moves it into the BIOS buffer. Ctrl-C (2E03h)
// and Ctrl-Break (kCtrlBreak) are not buffered: they call INT 23h (the
// latter through INT 1Bh), as DOS and the BIOS do.
constexpr uint16_t kCtrlBreak = 0x0000;
void keyboard_press(uint16_t key_word);
// Keys pressed that INT 09h has not moved into the BIOS buffer yet (it is
// full): a source of keys waits while there are any.
size_t keyboard_queued();
// A request from outside to end the program, made the way DOS asks a
// program to stop: Ctrl-Break. A program with its own INT 23h handler ends
// in its own way; DOS's handler ends it with `exit_status`.
void keyboard_request_break(int exit_status);

// The BIOS data area (offsets BDA_* in pc/hardware.h).
inline uint8_t* bios_data(Machine& m) { return m.memory() + (uint32_t(BIOS_DATA_SEG) << 4); }

// The cell and cursor of page 0, for the console and tests.
inline uint8_t* text_cell(Machine& m, int row, int col) {
  return m.memory() + (uint32_t(TEXT_SEG) << 4) + (row * kScreenColumns + col) * 2;
}
inline int cursor_row(Machine& m) { return bios_data(m)[BDA_CURSOR_POS + 1]; }
inline int cursor_col(Machine& m) { return bios_data(m)[BDA_CURSOR_POS]; }

// Writes a port as the BIOS does: to the device, not in the program's
// port trace.
void bios_port_out(Machine& m, uint16_t port, uint8_t value);

}  // namespace pc
