// PC key words: the character code in the low byte, the scan code of a US
// keyboard in the high byte; keys without a character (function keys,
// cursor keys, Alt combinations) have character code 0.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint16_t KEY_F1 = 0x3B00;  // F1-F10: 3B00h-4400h
constexpr uint16_t KEY_F11 = 0x8500;
constexpr uint16_t KEY_F12 = 0x8600;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_HOME = 0x4700;
constexpr uint16_t KEY_END = 0x4F00;
constexpr uint16_t KEY_PGUP = 0x4900;
constexpr uint16_t KEY_PGDN = 0x5100;
constexpr uint16_t KEY_INSERT = 0x5200;
constexpr uint16_t KEY_DELETE = 0x5300;
constexpr uint16_t KEY_ENTER_WORD = 0x1C0D;
constexpr uint16_t KEY_ESC_WORD = 0x011B;
constexpr uint16_t KEY_BACKSPACE_WORD = 0x0E08;

inline constexpr uint16_t function_key(int n) {  // F1..F10
  return uint16_t((0x3B + n - 1) << 8);
}

// The key word a character is typed as (a byte of code page 437); ASCII
// control codes are the Ctrl combinations. Codes above 7Fh (typed with
// Alt and the keypad on a PC) carry scan code 0.
uint16_t key_word_for_char(uint8_t ch);

// Alt with a letter or digit: the scan code alone (Alt-H 2300h); 0 for a
// character that has no Alt key word.
uint16_t alt_key_word(uint8_t ch);

// A function key by number as terminfo counts them, F1-F60 (F13-F24 are
// Shift-F1..F12, F25-F36 Ctrl, F49-F60 Alt on xterm); 0 if it has none.
uint16_t function_key_word(int n);

}  // namespace pc
