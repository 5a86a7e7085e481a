// The merged key stream of the local keyboard and the caller, the line
// editor on top of it, single-key tests and the caller's Ctrl-K abort.
#include <cstring>

#include "wicket/wicket.h"

namespace {

constexpr uint8_t kBS = 0x08;
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kCtrlK = 0x0B;

// INT 16h 01h: is a key waiting (zero flag clear)?
bool bios_key_waiting() {
  pc::Regs r{};
  r.h.ah = 0x01;
  pc::Regs o{};
  pc::int86(0x16, &r, &o);
  return !(o.x.flags & pc::FLAG_ZERO);
}

uint16_t bios_read_key() {
  pc::Regs r{};
  r.h.ah = 0x00;
  pc::Regs o{};
  return pc::int86(0x16, &r, &o);
}

// IOCTL 00h device information: a character device that is console input.
constexpr uint16_t kDevCharacter = 0x0080;
constexpr uint16_t kDevConsoleIn = 0x0001;

// FOSSIL function 10h, the driver's Ctrl-C/Ctrl-K check.
uint16_t fossil_ctrlk(uint8_t mask) {
  pc::Regs r{};
  r.h.ah = 0x10;
  r.h.al = mask;
  r.x.dx = uint16_t(wk_port);
  pc::Regs o{};
  return pc::int86(0x14, &r, &o);
}

}  // namespace

uint16_t wk_keystat() {
  wk_scan_code = 0;
  wk_ext_key = 0;
  if (!bios_key_waiting()) {
    wk_last_key = 0;
    return 0;
  }
  uint16_t key = bios_read_key();
  if (key & 0xFF) {
    wk_last_key = uint16_t(key & 0xFF);
    wk_kybd_reset();
    return 1;
  }
  wk_scan_code = key;
  wk_ext_key = 1;
  if (wk_sysop_key(key)) {
    wk_ext_key = 0;
    wk_scan_code = 0;
    wk_key_source = WK_KEY_SOURCE_LOCAL;
    wk_last_key = 0;
    wk_kybd_reset();
    return 0;
  }
  wk_last_key = key;
  wk_kybd_reset();
  return 2;
}

uint16_t wk_inkey() {
  wk_check_time_left();
  if (wk_status_due) wk_status_refresh();
  wk_key_source = WK_KEY_SOURCE_NONE;
  if (wk_keystat()) {
    wk_key_source = WK_KEY_SOURCE_LOCAL;
    return wk_last_key;
  }
  return uint16_t(wk_sio_getbyte());
}

uint16_t wk_local_keyboard() {
  pc::Regs r{};
  r.x.ax = 0x4400;
  r.x.bx = 0;  // standard input
  pc::int86(0x21, &r, &r);
  uint16_t want = kDevCharacter | kDevConsoleIn;
  return !r.x.cflag && (r.x.dx & want) == want ? 1 : 0;
}

uint16_t wk_getkey() {
  if (!wk_keystat()) return 0;
  wk_key_source = WK_KEY_SOURCE_LOCAL;
  return wk_last_key;
}

void wk_purge_buffer(char* buffer, uint16_t count) { memset(buffer, 0, count); }

void wk_input(char* buffer, int16_t max) {
  if (max < 0) max = 0;  // a negative size would leave the buffer unterminated
  wk_par_started = 0;
  wk_purge_buffer(buffer, uint16_t(max + 1));
  int16_t length = 0;
  wk_status_due = 0;
  while (wk_DUMP_USER != 1) {
    uint8_t key = uint8_t(wk_inkey());
    if (wk_key_source == WK_KEY_SOURCE_LOCAL && wk_ext_key == 1) {
      wk_key_source = WK_KEY_SOURCE_NONE;  // a local extended key ends the line
      break;
    }
    if (key == kCR) break;
    if (key == 0) {
      // With Ctrl-K checking on, the caller's Ctrl-K has thrown away what
      // was still queued for him, the prompt of this very line perhaps:
      // once he has nothing more typed, nobody is answering it.
      if (wk_abort_pending()) break;
      continue;
    }
    if (key == kBS) {
      if (length > 0) {
        wk_back_space(1);
        buffer[--length] = 0;
      }
      continue;
    }
    if (key < 0x20) continue;
    if (length >= max) {
      wk_s_puts("\a");
      continue;
    }
    buffer[length++] = char(key);
    uint8_t dots = uint8_t(wk_DOTS);
    if (dots) {
      wk_s_putc(char(dots));
    } else {
      char echo[2] = {char(key), 0};
      wk_s_puts(echo);
    }
  }
}

uint16_t wk_check_keypress(uint16_t key) { return wk_inkey() == key ? 1 : 0; }

uint16_t wk_check_CR() { return wk_check_keypress(kCR); }

uint16_t wk_wait_keypress() {
  for (;;) {
    uint16_t key = wk_inkey();
    if (wk_DUMP_USER == 1) return 1;
    if (key) return key;
  }
}

uint16_t wk_check_CTRL_K() {
  if (wk_check_keypress(kCtrlK)) return 1;
  if (wk_FOSSIL) {
    wk_abort_flag = int16_t(fossil_ctrlk(0));
    if (wk_abort_flag) fossil_ctrlk(2);
  }
  return uint16_t(wk_abort_flag);
}

void wk_CtrlK_ON() {
  wk_ctrlk_check = 1;
  if (wk_FOSSIL) fossil_ctrlk(1);
}

void wk_CtrlK_OFF() {
  wk_ctrlk_check = 0;
  wk_abort_flag = 0;
  if (wk_FOSSIL) fossil_ctrlk(0);
}
