// The terminal's keys as PC key words: in full screen through terminfo
// (xterm, VT220, Linux console; Alt as an ESC prefix), handed to a sink
// (the PC's keyboard, or wicket-attach's wire); in line mode from the raw
// bytes, pressed on the keyboard. Keys the PC has no word for are dropped,
// and so are control sequences nobody knows.
#include <curses.h>
#include <unistd.h>

#include "pc/console/console_parts.h"
#include "pc/bios/keys.h"

namespace pc {

namespace {

constexpr wint_t kEsc = 0x1B;

// The final byte of a control sequence.
bool ends_sequence(wint_t c) { return c >= 0x40 && c <= 0x7E; }

void press(CursesScreen& screen, wint_t code, bool function_key, bool alt, KeySink sink,
           void* context) {
  if (function_key && code == KEY_RESIZE) {
    screen.resized_by_key();
    return;
  }
  if (uint16_t word = key_word_for_terminal(code, function_key, alt)) sink(word, context);
}

}  // namespace

void press_on_keyboard(uint16_t key_word, void* context) {
  (void)context;
  keyboard_press(key_word);
}

void read_curses_keys(CursesScreen& screen, KeySink sink, void* context) {
  wint_t ch;
  for (int got; (got = wget_wch(stdscr, &ch)) != ERR;) {
    bool function_key = got == KEY_CODE_YES;
    if (function_key || ch != kEsc) {
      press(screen, ch, function_key, false, sink, context);
      continue;
    }
    // An ESC: the start of an Alt key if another key is already there.
    wint_t next;
    int more = wget_wch(stdscr, &next);
    if (more == ERR) {
      sink(kKeyEsc, context);
      continue;
    }
    if (more == OK && (next == '[' || next == 'O')) {
      // A control sequence terminfo does not know: drop it whole, up to
      // its final byte.
      wint_t rest;
      while (wget_wch(stdscr, &rest) == OK && !ends_sequence(rest)) {
      }
      continue;
    }
    press(screen, next, more == KEY_CODE_YES, true, sink, context);
  }
}

void decode_line_mode_keys(const uint8_t* buf, size_t n) {
  // Before the first draw there is no key decoding through terminfo:
  // characters come through, escape sequences are dropped whole.
  for (size_t i = 0; i < n; ++i) {
    if (buf[i] == kEsc) {
      if (i + 1 == n) {
        keyboard_press(kKeyEsc);
        continue;
      }
      ++i;
      if (buf[i] == '[' || buf[i] == 'O') {
        while (i + 1 < n && !ends_sequence(buf[i + 1])) ++i;
        ++i;
      } else if (uint16_t w = alt_key_word(buf[i])) {
        keyboard_press(w);
      }
      continue;
    }
    if (buf[i] < 0x80) keyboard_press(key_word_for_terminal(buf[i], false, false));
  }
}

}  // namespace pc
