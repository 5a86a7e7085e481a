// Key words for what a terminal sends, as ncursesw hands it over.
#include "pc/bios/keys.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace {

TEST(KeyWords, TerminalKeysAndTheirPcWords) {
  struct Case {
    uint32_t code;
    bool function_key;
    bool alt;
    uint16_t word;
  } cases[] = {
      {uint32_t(KEY_F(1)), true, false, 0x3B00},
      {uint32_t(KEY_F(9)), true, false, 0x4300},
      {uint32_t(KEY_F(10)), true, false, 0x4400},
      {uint32_t(KEY_F(11)), true, false, 0x8500},
      {uint32_t(KEY_F(12)), true, false, 0x8600},
      {uint32_t(KEY_F(13)), true, false, 0x5400},  // Shift-F1
      {uint32_t(KEY_F(25)), true, false, 0x5E00},  // Ctrl-F1
      {uint32_t(KEY_F(37)), true, false, 0x0000},  // Ctrl-Shift-F1: none
      {uint32_t(KEY_F(49)), true, false, 0x6800},  // Alt-F1
      {uint32_t(KEY_F(60)), true, false, 0x8C00},  // Alt-F12
      {uint32_t(KEY_UP), true, false, 0x4800},
      {uint32_t(KEY_NPAGE), true, false, 0x5100},
      {uint32_t(KEY_DC), true, false, 0x5300},
      {uint32_t(KEY_BACKSPACE), true, false, 0x0E08},
      {uint32_t(KEY_MOUSE), true, false, 0x0000},  // dropped
      {'h', false, true, 0x2300},                  // Alt-H
      {'X', false, true, 0x2D00},                  // Alt with Shift is still Alt-X
      {'n', false, true, 0x3100},
      {'1', false, true, 0x7800},
      {'0', false, true, 0x8100},
      {0x1B, false, true, 0x011B},  // ESC ESC
      {';', false, true, 0x0000},
      {'A', false, false, 0x1E41},
      {'z', false, false, 0x2C7A},
      {' ', false, false, 0x3920},
      {'?', false, false, 0x353F},
      {0x0D, false, false, 0x1C0D},
      {0x09, false, false, 0x0F09},
      {0x1B, false, false, 0x011B},
      {0x7F, false, false, 0x0E08},  // a terminal's Backspace
      {0x08, false, false, 0x0E08},
      {0x0B, false, false, 0x250B},    // Ctrl-K
      {0x03, false, false, 0x2E03},    // Ctrl-C
      {0x00, false, false, 0x0300},    // Ctrl-@ (Ctrl-Space), never the break key word 0
      {0x00E9, false, false, 0x0082},  // é
      {0x2554, false, false, 0x00C9},  // ╔
      {0x4E2D, false, false, 0x0000},  // no code page 437 glyph: dropped
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc::key_word_for_terminal(c.code, c.function_key, c.alt), c.word)
        << std::hex << c.code << (c.function_key ? " key" : "") << (c.alt ? " alt" : "");
}

}  // namespace
