#include "pc/bios/keys.h"

#include <cctype>

namespace pc {

namespace {

// Scan codes of the US layout by unshifted and shifted character.
struct ScanOf {
  char plain, shifted;
  uint8_t scan;
};
constexpr ScanOf kScans[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},  {' ', ' ', 0x39},
};

uint8_t scan_of(uint8_t ch) {
  for (const ScanOf& s : kScans)
    if (s.plain == char(ch) || s.shifted == char(ch)) return s.scan;
  return 0;
}

}  // namespace

uint16_t key_word_for_char(uint8_t ch) {
  switch (ch) {
    case 0x00:
      return 0x0300;  // Ctrl-@: the PC's Ctrl-2; a word of 0 is the break key
    case 0x08:
      return kKeyBackspace;
    case 0x09:
      return 0x0F09;
    case 0x0D:
      return kKeyEnter;
    case 0x0A:
      return 0x1C0A;  // Ctrl-Enter
    case 0x1B:
      return kKeyEsc;
    case 0x7F:
      return 0x0E7F;  // Ctrl-Backspace
    default:
      break;
  }
  if (ch >= 1 && ch <= 26) return uint16_t(scan_of(uint8_t('a' + ch - 1)) << 8 | ch);
  if (ch < 0x80) return uint16_t(scan_of(ch) << 8 | ch);
  return ch;
}

uint16_t alt_key_word(uint8_t ch) {
  if (std::isalpha(ch)) return uint16_t(scan_of(uint8_t(std::tolower(ch))) << 8);
  if (ch >= '1' && ch <= '9') return uint16_t((0x78 + ch - '1') << 8);
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  return 0;
}

uint16_t function_key_word(int n) {
  // Per group of twelve: the scan codes of F1-F10, then F11 and F12.
  struct Group {
    uint8_t f1, f11;
  };
  static constexpr Group kGroups[] = {
      {0x3B, 0x85},  // plain
      {0x54, 0x87},  // Shift
      {0x5E, 0x89},  // Ctrl
      {0x00, 0x00},  // Ctrl-Shift: no key words
      {0x68, 0x8B},  // Alt
  };
  if (n < 1 || n > 60) return 0;
  const Group& g = kGroups[(n - 1) / 12];
  int k = (n - 1) % 12;
  if (g.f1 == 0) return 0;
  return uint16_t((k < 10 ? g.f1 + k : g.f11 + k - 10) << 8);
}

}  // namespace pc

#include <curses.h>

#include "pc/lines/cp437.h"

namespace pc {

uint16_t key_word_for_terminal(uint32_t code, bool is_function_key, bool alt) {
  if (!is_function_key) {
    if (alt) {
      if (code == 0x1B) return kKeyEsc;  // ESC ESC: the ESC key
      if (code < 0x80) return alt_key_word(uint8_t(code));
      return 0;
    }
    if (code == 0x7F) return kKeyBackspace;  // what terminals send for it
    if (code < 0x80) return key_word_for_char(uint8_t(code));
    uint8_t ch = unicode_to_cp437(code);
    return ch == '?' ? 0 : uint16_t(ch);
  }
  int key = int(code);
  if (key >= KEY_F(1) && key <= KEY_F(60)) return function_key_word(key - KEY_F0);
  switch (key) {
    case KEY_UP:
      return kKeyUp;
    case KEY_DOWN:
      return kKeyDown;
    case KEY_LEFT:
      return kKeyLeft;
    case KEY_RIGHT:
      return kKeyRight;
    case KEY_HOME:
      return kKeyHome;
    case KEY_END:
      return kKeyEnd;
    case KEY_PPAGE:
      return kKeyPgUp;
    case KEY_NPAGE:
      return kKeyPgDn;
    case KEY_IC:
      return kKeyInsert;
    case KEY_DC:
      return kKeyDelete;
    case KEY_BACKSPACE:
      return kKeyBackspace;
    case KEY_ENTER:
      return kKeyEnter;
    case KEY_BTAB:
      return 0x0F00;  // Shift-Tab
    case KEY_B2:
      return 0x4C00;  // keypad centre
    case KEY_A1:
      return kKeyHome;
    case KEY_A3:
      return kKeyPgUp;
    case KEY_C1:
      return kKeyEnd;
    case KEY_C3:
      return kKeyPgDn;
    default:
      return 0;
  }
}

}  // namespace pc
