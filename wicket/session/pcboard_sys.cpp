// PCBoard's binary drop file, PCBOARD.SYS, in its PCBoard 12 and 14
// layouts. The whole file is held as an image that stays open with the
// file: the door changes a few bytes while it runs and closing writes the
// image back. Bytes a short file does not hold read as absent: spaces where
// a text is expected, zero where a number is.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "wicket/session/session.h"

namespace {

const uint8_t* image;
uint16_t image_size;

uint8_t text_at(uint16_t offset) { return offset < image_size ? image[offset] : ' '; }
uint8_t byte_at(uint16_t offset) { return offset < image_size ? image[offset] : 0; }
int16_t word_at(uint16_t offset) {
  return static_cast<int16_t>(byte_at(offset) | (byte_at(offset + 1) << 8));
}

// A field by its name in either layout, or the bytes both begin with.
template <typename Id>
uint16_t offset_of(Id id) {
  return wk_field(id).at;
}
template <typename Id>
uint8_t letter(Id id) {
  return text_at(offset_of(id));
}
template <typename Id>
uint8_t byte(Id id) {
  return byte_at(offset_of(id));
}
template <typename Id>
int16_t word(Id id) {
  return word_at(offset_of(id));
}
// "-1" is on, " 0" off: the low bit of the first character. "Y"/"N" too.
template <typename Id>
int16_t flag(Id id) {
  return letter(id) & 1;
}

// The characters up to the first space or the end of the field.
template <typename Id>
void word_copy(char* dest, size_t capacity, Id id) {
  const auto& f = wk_field(id);
  size_t n = 0;
  while (n < f.width && n + 1 < capacity && text_at(f.at + n) != ' ') {
    dest[n] = static_cast<char>(text_at(f.at + n));
    ++n;
  }
  dest[n] = 0;
}

// The full name: up to, not including, the third space (so a padded
// two-word name keeps one trailing space), or the whole field.
template <typename Id>
void name_copy(char* dest, size_t capacity, Id id) {
  const auto& f = wk_field(id);
  size_t n = 0;
  int spaces = 0;
  while (n < f.width && n + 1 < capacity) {
    uint8_t c = text_at(f.at + n);
    if (c == ' ' && ++spaces == 3) break;
    dest[n++] = static_cast<char>(c);
  }
  dest[n] = 0;
}

void raw_copy(uint8_t* dest, uint16_t offset, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) dest[i] = byte_at(offset + i);
}

// The field's bytes, as many as the member holds.
template <size_t N, typename Id>
void raw_copy(uint8_t (&dest)[N], Id id) {
  raw_copy(dest, wk_field(id).at, wk_field(id).width < N ? wk_field(id).width : uint16_t(N));
}

bool blanked() {
  for (uint16_t i = 0; i < WK_PCBSYS_BLANK_TEST_SIZE; ++i) {
    if (text_at(WK_PCBSYS_CALLER_FIRST + i) != ' ') return false;
  }
  return true;
}

void set_graphics(int16_t on) {
  wk_graphics = on;
  wk_ANSI |= on;
}

int16_t read_pcboard14() {
  using F = wk_pcb14;
  wk_error_connection = flag(F::error_corrected);
  if (letter(F::graphics) == '7') {
    wk_non_ibm = 1;
  } else {
    set_graphics(letter(F::graphics) & 1);
  }
  wk_netchat = static_cast<char>(letter(F::node_chat));
  word_copy(wk_bps_open, sizeof wk_bps_open, F::dte_speed);
  word_copy(wk_baud_rate, sizeof wk_baud_rate, F::speed);
  wk_user_record = static_cast<uint16_t>(word(F::user_record));
  if (letter(F::first_name) == ' ') return 2;
  word_copy(wk_firstname, sizeof wk_firstname, F::first_name);
  word_copy(wk_password, sizeof wk_password, F::password);
  wk_time_on = word(F::logon_minute);
  wk_prev_used = static_cast<int16_t>(-word(F::prev_used));
  word_copy(wk_time_logged, sizeof wk_time_logged, F::logon_time);
  wk_time_limit = word(F::time_limit);
  wk_dload_limit = word(F::dload_limit);
  wk_current_conf = byte(F::conference);
  raw_copy(wk_conf_joined, F::conf_joined);
  raw_copy(wk_conf_scanned, F::conf_scanned);
  wk_time_added = word(F::time_added);
  wk_time_credit = word(F::time_credit);
  word_copy(wk_language, sizeof wk_language, F::language);
  name_copy(wk_fullname, sizeof wk_fullname, F::full_name);
  wk_min_left = word(F::min_left);
  unsigned node = byte(F::node);
  if (node == WK_PCB14_NODE_AT_END) {
    node = image_size >= 2 ? static_cast<uint16_t>(word_at(image_size - 2)) : 0;
  }
  std::snprintf(wk_node, sizeof wk_node, "%u", node);
  word_copy(wk_event_time, sizeof wk_event_time, F::event_time);
  wk_event_active = flag(F::event_active);
  wk_event_slide = flag(F::event_slide);
  raw_copy(wk_mem_msg, F::mem_msg);
  wk_aport[0] = static_cast<char>(letter(F::port));
  wk_aport[1] = 0;
  wk_port = static_cast<int16_t>(wk_aport[0] - '0');
  int16_t ansi = byte(F::ansi) & 1;
  wk_ANSI |= ansi;
  wk_ansi_ng |= ansi;
  return 0;
}

// Seconds in a Microsoft Binary Format single, as minutes.
int16_t mbf_minutes(wk_pcb12 id) {
  uint8_t bytes[4];
  raw_copy(bytes, id);
  return static_cast<int16_t>(wk_mbf_to_long(bytes) / 60);
}

int16_t read_pcboard12() {
  using F = wk_pcb12;
  wk_PCB12 = 1;
  word_copy(wk_baud_rate, sizeof wk_baud_rate, F::speed);
  if (wk_baud_rate[0] == 'L') {
    std::strcpy(wk_baud_rate, "Local");
    wk_port = 0;
  } else {
    wk_port = 1;
  }
  name_copy(wk_fullname, sizeof wk_fullname, F::full_name);
  if (letter(F::first_name) == ' ') return 2;
  word_copy(wk_firstname, sizeof wk_firstname, F::first_name);
  // "7" and a zero byte: a non-IBM terminal.
  if (letter(F::graphics) == '7' && byte_at(offset_of(F::graphics) + 1) == 0) {
    wk_non_ibm = 1;
  } else {
    set_graphics(letter(F::graphics) & 1);
  }
  word_copy(wk_password, sizeof wk_password, F::password);
  wk_user_record = static_cast<uint16_t>(word(F::user_record));
  wk_time_on = mbf_minutes(F::logon_seconds);
  wk_time_limit = mbf_minutes(F::time_allowed);
  word_copy(wk_time_logged, sizeof wk_time_logged, F::logon_time);
  wk_current_conf = word(F::conference);
  wk_time_added = word(F::time_added);
  wk_time_credit = word(F::time_credit);
  word_copy(wk_language, sizeof wk_language, F::language);
  wk_error_connection = flag(F::error_corrected);
  wk_netchat = static_cast<char>(letter(F::node_chat));
  return 0;
}

}  // namespace

int32_t wk_mbf_to_long(const uint8_t bytes[4]) {
  uint8_t exponent = bytes[3];
  if (exponent == 0) return 0;
  // 0.1mmm... times 2 to the (exponent - 128): the 24-bit mantissa with its
  // implied leading bit, scaled by 2 to the (exponent - 152).
  int64_t mantissa = 0x800000 | ((bytes[2] & 0x7F) << 16) | (bytes[1] << 8) | bytes[0];
  int shift = exponent - 152;
  int64_t value;
  if (shift >= 0) {
    value = shift > 8 ? INT32_MAX : mantissa << shift;  // beyond 2^31: saturate
    if (value > INT32_MAX) value = INT32_MAX;
  } else {
    value = shift <= -24 ? 0 : mantissa >> -shift;
  }
  return static_cast<int32_t>((bytes[2] & 0x80) ? -value : value);
}

int16_t wk_read_pcboard_sys(const char* path) {
  uint8_t mode = wk_read_only ? (pc::ACCESS_READ | pc::SHARE_DENY_NONE)
                              : (pc::ACCESS_READWRITE | pc::SHARE_DENY_ALL);
  int handle = pc::dos_open(path, mode);
  if (handle < 0) return 1;
  long length = pc::dos_seek(handle, 0, SEEK_END);
  if (length < 0 || pc::dos_seek(handle, 0, SEEK_SET) < 0) {
    pc::dos_close(handle);
    return 1;
  }
  if (length > 0xFFFF) length = 0xFFFF;  // the image is 16-bit sized
  auto* buf = static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1));
  if (buf == nullptr) {
    pc::dos_close(handle);
    return 9;
  }
  long got = length > 0 ? pc::dos_read(handle, buf, static_cast<uint16_t>(length)) : 0;
  if (got < 0) got = 0;  // nothing held; the blank test below rejects it
  pc::dos_seek(handle, 0, SEEK_SET);

  wk_dropfile_handle = handle;
  wk_dropfile_open = 1;
  wk_dropfile_buf = buf;
  wk_dropfile_size = static_cast<uint16_t>(got);
  image = buf;
  image_size = wk_dropfile_size;

  wk_PCB = 1;
  if (got == 1) return 2;
  wk_display = flag(wk_pcbsys::display);
  wk_printer = flag(wk_pcbsys::printer);
  wk_pagebell = flag(wk_pcbsys::pagebell);
  wk_callalarm = flag(wk_pcbsys::callalarm);
  wk_sysop_next = static_cast<char>(letter(wk_pcbsys::sysop_next));
  // An earlier door blanked the caller out of the file.
  if (blanked()) return 2;
  return text_at(WK_PCBSYS_LAYOUT_BYTE) == ':' ? read_pcboard14() : read_pcboard12();
}
