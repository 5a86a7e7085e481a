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
// "-1" is on, " 0" off: the low bit of the first character. "Y"/"N" too.
int16_t bool_at(uint16_t offset) { return text_at(offset) & 1; }

// The characters up to the first space or the end of the field.
void word_copy(char* dest, size_t capacity, uint16_t offset, uint16_t length) {
  size_t n = 0;
  while (n < length && n + 1 < capacity && text_at(offset + n) != ' ') {
    dest[n] = static_cast<char>(text_at(offset + n));
    ++n;
  }
  dest[n] = 0;
}

// The full name: up to, not including, the third space (so a padded
// two-word name keeps one trailing space), or the whole field.
void name_copy(char* dest, size_t capacity, uint16_t offset, uint16_t length) {
  size_t n = 0;
  int spaces = 0;
  while (n < length && n + 1 < capacity) {
    uint8_t c = text_at(offset + n);
    if (c == ' ' && ++spaces == 3) break;
    dest[n++] = static_cast<char>(c);
  }
  dest[n] = 0;
}

void raw_copy(uint8_t* dest, uint16_t offset, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) dest[i] = byte_at(offset + i);
}

bool blanked() {
  for (uint16_t i = 9; i <= 28; ++i) {
    if (text_at(i) != ' ') return false;
  }
  return true;
}

void set_graphics(int16_t on) {
  wk_graphics = on;
  wk_ANSI |= on;
}

int16_t read_pcboard14() {
  wk_error_connection = bool_at(9);
  if (text_at(11) == '7') {
    wk_non_ibm = 1;
  } else {
    set_graphics(text_at(11) & 1);
  }
  wk_netchat = static_cast<char>(text_at(12));
  word_copy(wk_bps_open, sizeof wk_bps_open, 13, 5);
  word_copy(wk_baud_rate, sizeof wk_baud_rate, 18, 5);
  wk_user_record = static_cast<uint16_t>(word_at(23));
  if (text_at(25) == ' ') return 2;
  word_copy(wk_firstname, sizeof wk_firstname, 25, 15);
  word_copy(wk_password, sizeof wk_password, 40, 12);
  wk_time_on = word_at(52);
  wk_prev_used = static_cast<int16_t>(-word_at(54));
  word_copy(wk_time_logged, sizeof wk_time_logged, 56, 5);
  wk_time_limit = word_at(61);
  wk_dload_limit = word_at(63);
  wk_current_conf = byte_at(65);
  raw_copy(wk_conf_joined, 66, sizeof wk_conf_joined);
  raw_copy(wk_conf_scanned, 71, sizeof wk_conf_scanned);
  wk_time_added = word_at(76);
  wk_time_credit = word_at(78);
  word_copy(wk_language, sizeof wk_language, 80, 4);
  name_copy(wk_fullname, sizeof wk_fullname, 84, 25);
  wk_min_left = word_at(109);
  // 255: the node number is the word in the file's last two bytes.
  unsigned node = byte_at(111);
  if (node == 255) {
    node = image_size >= 2 ? static_cast<uint16_t>(word_at(image_size - 2)) : 0;
  }
  std::snprintf(wk_node, sizeof wk_node, "%u", node);
  word_copy(wk_event_time, sizeof wk_event_time, 112, 5);
  wk_event_active = bool_at(117);
  wk_event_slide = bool_at(119);
  raw_copy(wk_mem_msg, 121, sizeof wk_mem_msg);
  wk_aport[0] = static_cast<char>(text_at(125));
  wk_aport[1] = 0;
  wk_port = static_cast<int16_t>(wk_aport[0] - '0');
  int16_t ansi = byte_at(128) & 1;
  wk_ANSI |= ansi;
  wk_ansi_ng |= ansi;
  return 0;
}

// Seconds in a Microsoft Binary Format single, as minutes.
int16_t mbf_minutes(uint16_t offset) {
  uint8_t bytes[4];
  raw_copy(bytes, offset, 4);
  return static_cast<int16_t>(wk_mbf_to_long(bytes) / 60);
}

int16_t read_pcboard12() {
  wk_PCB12 = 1;
  word_copy(wk_baud_rate, sizeof wk_baud_rate, 10, 4);
  if (wk_baud_rate[0] == 'L') {
    std::strcpy(wk_baud_rate, "Local");
    wk_port = 0;
  } else {
    wk_port = 1;
  }
  name_copy(wk_fullname, sizeof wk_fullname, 14, 25);
  if (text_at(41) == ' ') return 2;
  word_copy(wk_firstname, sizeof wk_firstname, 41, 15);
  if (text_at(56) == '7' && byte_at(57) == 0) {
    wk_non_ibm = 1;
  } else {
    set_graphics(text_at(56) & 1);
  }
  word_copy(wk_password, sizeof wk_password, 58, 12);
  wk_user_record = static_cast<uint16_t>(word_at(70));
  wk_time_on = mbf_minutes(72);
  wk_time_limit = mbf_minutes(76);
  word_copy(wk_time_logged, sizeof wk_time_logged, 84, 5);
  wk_current_conf = word_at(89);
  wk_time_added = word_at(109);
  wk_time_credit = word_at(119);
  word_copy(wk_language, sizeof wk_language, 121, 4);
  wk_error_connection = bool_at(125);
  wk_netchat = static_cast<char>(text_at(127));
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
  wk_display = bool_at(0);
  wk_printer = bool_at(2);
  wk_pagebell = bool_at(4);
  wk_callalarm = bool_at(6);
  wk_sysop_next = static_cast<char>(text_at(8));
  // An earlier door blanked the caller out of the file.
  if (blanked()) return 2;
  return text_at(114) == ':' ? read_pcboard14() : read_pcboard12();
}
