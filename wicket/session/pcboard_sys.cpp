// PCBoard's binary drop file, PCBOARD.SYS, in its PCBoard 12 and 14
// layouts, read field by field from the layout's rows, each checked
// against its kind. The whole file is held as an image that stays open
// with the file: the door changes a few bytes while it runs (through the
// rows: the sysop toggles, the minutes left) and closing writes the rows
// it changes into the image and the image back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "wicket/session/session.h"

namespace {

const uint8_t* image;
uint16_t image_size;

// Why the file is not valid, naming the offset and the field.
template <typename Id>
int16_t fault(const wk_dropfile_field<Id>& row, const char* wrong) {
  char shown[80];
  if (row.fills[0].type == wk_member_type::secret) {
    std::snprintf(shown, sizeof shown, "(hidden)");
  } else {
    wk_quote(image + row.at, row.width, shown, sizeof shown);
  }
  std::snprintf(wk_dropfile_fault, sizeof wk_dropfile_fault, "offset %u, %s: %s %s", row.at,
                row.name, shown, wrong);
  return WK_OPEN_DROPFILE_INVALID;
}

// Fills the session record from a layout's rows, each field checked
// against its row's kind. Only a row that may be missing may lie past the
// file's end (the ANSI byte of PCBoard 14.0 files).
template <typename Id, size_t N>
int16_t read_fields(const wk_dropfile_field<Id> (&layout)[N], const char* which) {
  // A file that ends early is said as such, before any field in it.
  for (const auto& row : layout) {
    if (row.at + row.width > image_size && !(row.flags & WK_FIELD_OPTIONAL)) {
      std::snprintf(wk_dropfile_fault, sizeof wk_dropfile_fault,
                    "the file ends at byte %u, before offset %u (%s); %s holds %u bytes",
                    image_size, row.at, row.name, which, wk_layout_needs(layout));
      return WK_OPEN_DROPFILE_INVALID;
    }
  }
  for (const auto& row : layout) {
    if (row.at + row.width > image_size) break;  // a row that may be missing, and the rest
    if (row.kind == wk_field_kind::unused) continue;
    wk_value value;
    const char* wrong = wk_field_check(row.kind, row.allowed, image + row.at, row.width, &value);
    if (wrong) return fault(row, wrong);
    for (const wk_member& member : row.fills) {
      if (member.derived) continue;
      wk_member_store(member, value, row.width);
    }
    if (row.then && (wrong = row.then(value))) return fault(row, wrong);
  }
  return 0;
}

bool blanked() {
  if (image_size < WK_PCBSYS_CALLER_FIRST + WK_PCBSYS_BLANK_TEST_SIZE) return false;
  for (uint16_t i = 0; i < WK_PCBSYS_BLANK_TEST_SIZE; ++i) {
    if (image[WK_PCBSYS_CALLER_FIRST + i] != ' ') return false;
  }
  return true;
}

void set_graphics(int16_t on) {
  wk_graphics = on;
  wk_ANSI |= on;
}

// A value into a row's bytes of the image, as the row's kind writes it.
template <typename Id>
void store(const wk_dropfile_field<Id>& row, int64_t number, const char* text) {
  if (wk_dropfile_buf == nullptr || row.at + row.width > wk_dropfile_size) return;
  wk_field_encode(row.kind, wk_dropfile_buf + row.at, row.width, number, text);
}

// The rows the door writes back, with what it holds for them now.
template <typename Id, size_t N>
void store_written_back(const wk_dropfile_field<Id> (&layout)[N]) {
  for (const auto& row : layout) {
    if (row.back != nullptr) store(row, row.back(), nullptr);
  }
}

}  // namespace

// ----------------------------------------------------------------------
// What the rows' values set beyond their members.

// "7" is a non-IBM terminal and leaves graphics alone; Y and N by the low bit.
const char* wk_then_pcb_graphics14(const wk_value& value) {
  if (value.number == '7') {
    wk_non_ibm = 1;
  } else {
    set_graphics(static_cast<int16_t>(value.number & 1));
  }
  return nullptr;
}

// A flag, or "7" and a zero byte for a non-IBM terminal.
const char* wk_then_pcb_graphics12(const wk_value& value) {
  if (value.text[0] == '7' && value.text[1] == 0) {
    wk_non_ibm = 1;
    return nullptr;
  }
  wk_value flag;
  if (wk_field_check(wk_field_kind::flag, nullptr, reinterpret_cast<const uint8_t*>(value.text), 2,
                     &flag))
    return "is not -1, \" 0\" or 7";
  set_graphics(static_cast<int16_t>(flag.number));
  return nullptr;
}

// A speed that begins with L is completed to Local, with no port; any
// other is COM1.
const char* wk_then_pcb_speed12(const wk_value&) {
  if (wk_baud_rate[0] == 'L') {
    std::strcpy(wk_baud_rate, "Local");
    wk_port = 0;
  } else {
    wk_port = 1;
  }
  return nullptr;
}

// Node byte 255: the node number is the word in the file's last two bytes.
const char* wk_then_pcb_node(const wk_value& value) {
  unsigned node = static_cast<unsigned>(value.number);
  if (node == WK_PCB14_NODE_AT_END) {
    node = image_size >= 2 ? unsigned(image[image_size - 2] | (image[image_size - 1] << 8)) : 0;
  }
  std::snprintf(wk_node, sizeof wk_node, "%u", node);
  return nullptr;
}

const char* wk_then_pcb_ansi(const wk_value& value) {
  int16_t ansi = static_cast<int16_t>(value.number & 1);
  wk_ANSI |= ansi;
  wk_ansi_ng |= ansi;
  return nullptr;
}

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
  wk_dropfile_fault[0] = 0;
  if (got == 1) {
    std::snprintf(wk_dropfile_fault, sizeof wk_dropfile_fault, "the file holds one byte");
    return 2;
  }
  if (int16_t result = read_fields(wk_pcbsys_layout, "PCBOARD.SYS")) return result;
  // An earlier door blanked the caller out of the file.
  if (blanked()) {
    std::snprintf(wk_dropfile_fault, sizeof wk_dropfile_fault,
                  "bytes %u to %u are spaces: a door before blanked the caller out of the file",
                  WK_PCBSYS_CALLER_FIRST, WK_PCBSYS_CALLER_FIRST + WK_PCBSYS_BLANK_TEST_SIZE - 1);
    return 2;
  }
  if (image_size > WK_PCBSYS_LAYOUT_BYTE && image[WK_PCBSYS_LAYOUT_BYTE] == ':')
    return read_fields(wk_pcb14_layout, "the PCBoard 14 layout");
  wk_PCB12 = 1;
  return read_fields(wk_pcb12_layout, "the PCBoard 12 layout");
}

void wk_pcbsys_store(wk_pcbsys field) {
  const auto& row = wk_field(field);
  const wk_member& m = row.fills[0];
  if (wk_text_dropfile != 0) return;
  if (m.type == wk_member_type::character) {
    char text[2] = {*static_cast<const char*>(m.at), 0};
    store(row, 0, text);
  } else {
    store(row, wk_member_number(m), nullptr);
  }
}

void wk_pcbsys_write_back(void) {
  bool leaving = (wk_option & 0xFF) == WK_OPTION_LEAVE_SYSTEM;  // the low byte is the reason
  if (!leaving) {
    wk_time_credit_old += wk_time_credit;
    wk_time_credit = 0;
  }
  if (wk_PCB12) {
    store_written_back(wk_pcb12_layout);
  } else {
    store_written_back(wk_pcb14_layout);
  }
  if (leaving) {
    // The caller has left the system: PCBoard finds nobody in the file.
    for (uint16_t i = WK_PCBSYS_CALLER_FIRST; i <= WK_PCBSYS_CALLER_LAST && i < wk_dropfile_size;
         ++i) {
      wk_dropfile_buf[i] = ' ';
    }
  }
  pc::dos_seek(wk_dropfile_handle, 0, SEEK_SET);
  pc::dos_write(wk_dropfile_handle, wk_dropfile_buf, wk_dropfile_size);
}

int32_t wk_back_minutes_left(void) { return wk_mins_left_system(); }
int32_t wk_back_time_credit(void) { return wk_time_credit_old; }
