// The ANSI console driver behind DOS display output, as ANSI.SYS is: it
// reads escape sequences out of the byte stream and draws everything else
// through the BIOS video service (INT 10h, page 0), never around it, so a
// filter on INT 10h sees every cursor move, cell write and scroll. The
// cursor is read where the BIOS keeps it (its data area).
//
// Understood: SGR (ESC[...m: 0 normal, 1 bold, 4 underline (no effect on a
// colour screen), 5 blink, 7 reverse, 8 concealed, 30-37 and 40-47), CUP
// and HVP (ESC[r;cH, ESC[r;cf), ED (ESC[2J clears with the current colours
// and homes), EL (ESC[K), CUU/CUD/CUF/CUB (stopping at the edges), and
// save/restore cursor (ESC[s, ESC[u). Any other sequence is dropped whole;
// an ESC not followed by "[" is dropped and the next byte taken as text.
#pragma once

#include <cstdint>

namespace pc {

class AnsiConsole {
 public:
  // One byte of display output.
  void put(uint8_t c);
  // Back to the power-on state: grey on black, no sequence pending.
  void reset();
  // The text attribute that cells are written with now.
  uint8_t attribute() const { return attribute_; }

  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

 private:
  enum class State { kText, kEscape, kSequence };
  static constexpr int kMaxParams = 16;

  [[gnu::always_inline]] inline void text(uint8_t c);
  [[gnu::always_inline]] inline void cell(uint8_t c);
  void sequence(uint8_t final);
  void select_graphic_rendition();
  uint8_t rendition_attribute() const;
  int param(int i, int fallback) const;
  void move_by(int rows, int columns);

  State state_ = State::kText;
  int params_[kMaxParams] = {};
  int nparams_ = 0;
  bool private_ = false;  // ESC[= or ESC[? modes, which are not ours

  uint8_t foreground_ = 7, background_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false, concealed_ = false;
  uint8_t attribute_ = 0x07;  // what the rendition above gives, worked out when it changes
  uint8_t saved_row_ = 0, saved_column_ = 0;
};

}  // namespace pc
