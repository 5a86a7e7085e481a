// Port configuration: the PORT option, driver detection, and the receive
// entry and queue operations that every driver mode shares.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "wicket/serial/link.h"
#include "wicket/terminal/terminal.h"

namespace {

// The option being parsed: at most 15 characters, upper-cased.
char option_buf[16];

void load_option(const char* text) {
  std::memset(option_buf, 0, sizeof option_buf);
  if (text == nullptr) return;
  std::strncpy(option_buf, text, sizeof option_buf - 1);
  for (char& c : option_buf) c = char(std::toupper(static_cast<unsigned char>(c)));
}

uint16_t open_fossil(const char* field2) {
  wk_port = int16_t(field2[0] - '0' - 1);  // the option counts FOSSIL ports from 1
  if (wk_int14_word(wk_fossil_init) != 0x1954) {
    wk_fossil_init = 0x0400;
    if (wk_int14_word(wk_fossil_init) != 0x1954) {
      wk_local = 1;
      return WK_PORT_NO_DRIVER;
    }
  }
  wk_FOSSIL = 1;
  wk_port_open = 1;
  return WK_PORT_OK;
}

uint16_t open_digiboard(const char* field2) {
  wk_port = int16_t(field2[0] - '0');  // DigiBoard ports count from 0
  pc::Regs r{};
  pc::SRegs s{};
  r.h.ah = 0x06;
  r.h.al = 0xFF;
  r.x.dx = uint16_t(wk_port);
  pc::int86x(0x14, &r, &r, &s);
  const uint8_t* name = pc::far_ptr(s.es, r.x.bx);
  char id[5] = {};
  for (int i = 0; i < 4 && name[i] != ' '; ++i) id[i] = char(name[i]);
  if (std::strstr(id, "DIGI") == nullptr) {
    wk_local = 1;
    return WK_PORT_NO_DRIVER;
  }
  wk_int14(0x20, 0x01);
  wk_int14(0x09);
  wk_digi_outbuf = wk_int14(0x12);
  wk_Digiboard = 1;
  wk_port_open = 1;
  return WK_PORT_OK;
}

uint16_t set_uart_resources(const char* field1, const char* field2) {
  uint16_t base = 0;
  for (const char* p = field1; *p; ++p) {
    uint8_t c = uint8_t(*p);
    base =
        uint16_t((base << 4) + (c > '9' ? c - 0x37 : c - 0x30));  // wraps like the 16-bit original
  }
  wk_uart_base = base;
  char irq_text[3] = {};
  std::strncpy(irq_text, field2, 2);
  int irq = std::atoi(irq_text);
  wk_irq = uint16_t(irq);
  if (irq >= 0 && irq <= 7) {
    wk_eoi_command = uint8_t(pc::OCW2_SPECIFIC_EOI + irq);
    wk_irq_vector = uint8_t(pc::IRQ0_VECTOR + irq);
    wk_irq_mask = uint8_t(1 << irq);
  } else if (irq >= 8 && irq <= 15) {
    wk_eoi_command = uint8_t(pc::OCW2_SPECIFIC_EOI + irq - 8);
    wk_irq_vector = uint8_t(pc::IRQ8_VECTOR + irq - 8);
    wk_irq_mask = uint8_t(1 << (irq - 8));
  } else {
    wk_local = 1;
    return WK_PORT_MALFORMED;
  }
  wk_port_spec = 1;
  wk_local = 0;
  return WK_PORT_OK;
}

}  // namespace

uint16_t wk_port_spec_parse(const char* first, const char* second) {
  load_option(first);
  if (std::strstr(option_buf, "PORT") == nullptr) {
    load_option(second);
    if (std::strstr(option_buf, "PORT") == nullptr) return WK_PORT_OK;
  }

  // PORT:field1:field2, with both colons among the first 12 characters.
  int colons = 0;
  for (int i = 0; i < 12; ++i) {
    if (option_buf[i] == ':') {
      option_buf[i] = '\0';
      ++colons;
    }
  }
  if (colons != 2) {
    wk_local = 1;
    return WK_PORT_MALFORMED;
  }
  const char* rest = option_buf + 5;
  char field1[5] = {};  // field 1 keeps at most 4 characters
  for (int i = 0; i < 4 && rest[i]; ++i) field1[i] = rest[i];
  // Field 2 follows field 1's terminator. When both colons came before
  // field 1 ("::PORTxxxxxxxxxx"), field 1 runs to the end of the buffer and
  // field 2 is empty.
  const char* field2 = rest + std::strlen(rest);
  if (field2 < option_buf + sizeof option_buf - 1) ++field2;

  if (field1[0] == 'F') return open_fossil(field2);
  if (field1[0] == 'D') return open_digiboard(field2);
  return set_uart_resources(field1, field2);
}

uint16_t wk_r_count() {
  if (wk_FOSSIL) return uint16_t(wk_int14(0x0C) + 1);  // 0FFFFh (nothing) becomes 0
  if (wk_Digiboard) return wk_int14(0x0A);
  return wk_rq_count;
}

uint16_t wk_tqueue_len() {
  // A FOSSIL keeps its own output, so TQUEUE is all the kit can count.
  if (wk_Digiboard) return wk_int14(0x12);
  return wk_tq_count;
}

uint8_t* wk_flush_RQUEUE() {
  if (wk_FOSSIL) {
    wk_int14(0x0A);
  } else if (wk_Digiboard) {
    wk_int14(0x10);
  } else {
    uint16_t flags = pc::save_flags_cli();
    wk_rq_in = 0;
    wk_rq_out = 0;
    wk_rq_count = 0;
    wk_rx_hold = 0;
    pc::restore_flags(flags);
  }
  return RQUEUE;
}

uint8_t* wk_flush_TQUEUE() {
  if (wk_FOSSIL) {
    // The FOSSIL driver keeps its own output; nothing to drop here.
  } else if (wk_Digiboard) {
    wk_int14(0x11);
  } else {
    uint16_t flags = pc::save_flags_cli();
    wk_tq_in = 0;
    wk_tq_out = 0;
    wk_tq_count = 0;
    pc::restore_flags(flags);
  }
  return TQUEUE;
}

uint16_t wk_sio_getbyte() {
  if (wk_r_count() == 0) return 0;
  wk_key_source = WK_KEY_SOURCE_CALLER;
  uint8_t c = uint8_t(wk_rq_get());
  if (wk_remote_prefix == 1) {
    if (c == 0x0E) return 0;  // filler between the NUL and the scan code
    wk_scan_code = uint16_t(c << 8);
    wk_remote_prefix = 0;
    return 13;
  }
  if (c == 0) {
    wk_remote_prefix = 1;
    return 0;
  }
  return c;
}
