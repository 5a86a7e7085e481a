// PC key words: the character code in the low byte, the scan code of a US
// keyboard in the high byte; keys without a character (function keys,
// cursor keys, Alt combinations) have character code 0.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint16_t kKeyF1 = 0x3B00;  // F1-F10: 3B00h-4400h
constexpr uint16_t kKeyF11 = 0x8500;
constexpr uint16_t kKeyF12 = 0x8600;
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyPgUp = 0x4900;
constexpr uint16_t kKeyPgDn = 0x5100;
constexpr uint16_t kKeyInsert = 0x5200;
constexpr uint16_t kKeyDelete = 0x5300;
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyEsc = 0x011B;
constexpr uint16_t kKeyBackspace = 0x0E08;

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

namespace pc {

// A key as ncursesw's wget_wch returns it: `is_function_key` for a KEY_*
// code (the OK/KEY_CODE_YES distinction), else a character (a Unicode code
// point). `alt` when an ESC came just before it. 0 when the PC has no key
// word for it (the key is dropped).
uint16_t key_word_for_terminal(uint32_t code, bool is_function_key, bool alt);

}  // namespace pc
