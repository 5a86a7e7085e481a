// One drop-file field by its kind: the check of what it holds, its value,
// how the value goes into a member of the session record, how a member is
// shown, and how a value is written into a PCBOARD.SYS image. The readers,
// the write-back, wicket-info and the tools share these, so a kind means
// the same everywhere.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wicket/session/session.h"

namespace {

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// What a line of text may hold: printable characters (CP437 above 127 too),
// a tab, and a lone CR, which the line model keeps as an ordinary character.
bool line_char_ok(uint8_t c) { return c >= 0x20 ? c != 0x7F : (c == '\t' || c == '\r'); }
// A PCBOARD.SYS text: printable, or zero bytes as padding.
bool image_char_ok(uint8_t c) { return c >= 0x20 ? c != 0x7F : c == 0; }

// Blanks off both ends of a line.
void trim(const uint8_t*& bytes, uint16_t& length) {
  while (length > 0 && is_blank(bytes[0])) ++bytes, --length;
  while (length > 0 && is_blank(bytes[length - 1])) --length;
}

void set_text(wk_value* v, const uint8_t* text, uint16_t length) {
  v->text = reinterpret_cast<const char*>(text);
  v->length = length;
}

// Up to the first space (or zero byte), or the whole field.
uint16_t word_length(const uint8_t* bytes, uint16_t width) {
  uint16_t n = 0;
  while (n < width && bytes[n] != ' ' && bytes[n] != 0) ++n;
  return n;
}

// Up to, not including, the third space, or the whole field.
uint16_t name_length(const uint8_t* bytes, uint16_t width) {
  int spaces = 0;
  for (uint16_t n = 0; n < width; ++n) {
    if (bytes[n] == 0) return n;
    if (bytes[n] == ' ' && ++spaces == 3) return n;
  }
  return width;
}

// Digits, at least one and at most max, as a number.
bool digits(const uint8_t* bytes, uint16_t length, uint16_t max, int64_t* number) {
  if (length == 0 || length > max) return false;
  int64_t n = 0;
  for (uint16_t i = 0; i < length; ++i) {
    if (!is_digit(bytes[i])) return false;
    n = n * 10 + (bytes[i] - '0');
  }
  *number = n;
  return true;
}

// HH:MM (or H:MM) of a day.
bool clock_text(const uint8_t* bytes, uint16_t length) {
  if (length < 4 || length > 5 || bytes[length - 3] != ':') return false;
  int64_t hours, minutes;
  return digits(bytes, uint16_t(length - 3), 2, &hours) &&
         digits(bytes + length - 2, 2, 2, &minutes) && hours < 24 && minutes < 60;
}

const char* check_text(const uint8_t* bytes, uint16_t length, bool (*ok)(uint8_t)) {
  for (uint16_t i = 0; i < length; ++i) {
    if (!ok(bytes[i])) return "holds a control character";
  }
  return nullptr;
}

// MM-DD-YY or MM/DD/YY, the year of two or four digits, as YYMMDD.
const char* check_date(const uint8_t* bytes, uint16_t length, wk_value* v) {
  static const char kNot[] = "is not a date MM-DD-YY, MM/DD/YY or MM-DD-YYYY";
  if (length != 8 && length != 10) return kNot;
  int64_t month, day, year;
  uint8_t sep = bytes[2];
  if ((sep != '-' && sep != '/') || bytes[5] != sep || !digits(bytes, 2, 2, &month) ||
      !digits(bytes + 3, 2, 2, &day) || !digits(bytes + 6, uint16_t(length - 6), 4, &year) ||
      month > 12 || day > 31)
    return kNot;
  const uint8_t* yy = bytes + length - 2;  // the year's last two digits
  char* out = v->own;
  out[0] = char(yy[0]);
  out[1] = char(yy[1]);
  out[2] = char(bytes[0]);
  out[3] = char(bytes[1]);
  out[4] = char(bytes[3]);
  out[5] = char(bytes[4]);
  set_text(v, reinterpret_cast<const uint8_t*>(out), 6);
  return nullptr;
}

// A whole decimal number, blanks around it and a sign allowed; an empty
// line is 0. Very long numbers saturate.
const char* check_number(const uint8_t* bytes, uint16_t length, wk_value* v) {
  trim(bytes, length);
  v->number = 0;
  if (length == 0) return nullptr;
  bool negative = bytes[0] == '-';
  if (bytes[0] == '-' || bytes[0] == '+') ++bytes, --length;
  if (length == 0) return "is not a number";
  int64_t n = 0;
  for (uint16_t i = 0; i < length; ++i) {
    if (!is_digit(bytes[i])) return "is not a number";
    if (n < 100000000000000000) n = n * 10 + (bytes[i] - '0');
  }
  v->number = negative ? -n : n;
  return nullptr;
}

const char* check_speed(const uint8_t* bytes, uint16_t length, wk_value* v) {
  if (length == 0) return nullptr;  // a speed field some hosts leave blank
  if (upper(bytes[0]) == 'L') return nullptr;  // Local
  if (!digits(bytes, length, 10, &v->number)) return "is not a speed (up to 10 digits) or Local";
  return nullptr;
}

}  // namespace

const char* wk_field_check(wk_field_kind kind, const char* allowed, const uint8_t* bytes,
                           uint16_t length, wk_value* v) {
  using F = wk_field_kind;
  *v = {};
  set_text(v, bytes, length);
  switch (kind) {
    // ------------------------------------------------------ PCBOARD.SYS
    case F::flag:
      if (length == 2 && bytes[0] == '-' && bytes[1] == '1')
        v->number = 1;
      else if (length == 2 && bytes[0] == ' ' && bytes[1] == '0')
        v->number = 0;
      else
        return "is not -1 (on) or \" 0\" (off)";
      return nullptr;
    case F::letter:
      v->number = bytes[0];
      if (allowed != nullptr ? (bytes[0] == 0 || std::strchr(allowed, bytes[0]) == nullptr)
                             : (bytes[0] < 0x20 || bytes[0] >= 0x7F))
        return "is not one of the letters it may be";
      return nullptr;
    case F::byte:
      v->number = bytes[0];
      return nullptr;
    case F::word:
      v->number = int16_t(bytes[0] | (bytes[1] << 8));
      return nullptr;
    case F::uword:
      v->number = uint16_t(bytes[0] | (bytes[1] << 8));
      return nullptr;
    case F::word_negated:
      v->number = -int16_t(bytes[0] | (bytes[1] << 8));
      return nullptr;
    case F::text:
    case F::first_name:
    case F::full_name:
    case F::speed:
    case F::clock: {
      if (const char* wrong = check_text(bytes, length, image_char_ok)) return wrong;
      if (kind == F::first_name && bytes[0] == ' ') return "begins with a space";
      v->length = kind == F::full_name ? name_length(bytes, length) : word_length(bytes, length);
      if (kind == F::speed) return check_speed(bytes, v->length, v);
      if (kind == F::clock && !clock_text(bytes, v->length)) return "is not a time HH:MM";
      return nullptr;
    }
    case F::port_digit:
      if (!is_digit(bytes[0])) return "is not a port digit 0 to 9";
      v->number = bytes[0] - '0';
      return nullptr;
    case F::raw:
    case F::unused:
      return nullptr;
    case F::mbf_minutes: {
      int32_t seconds = wk_mbf_to_long(bytes);
      if (seconds < 0) return "is a negative number of seconds";
      v->number = seconds / 60;
      return nullptr;
    }
    // ---------------------------------------------------- text drop files
    case F::line_text:
    case F::line_whole:
      return check_text(bytes, length, line_char_ok);
    case F::line_number:
      return check_number(bytes, length, v);
    case F::line_yes_no: {
      const uint8_t* b = bytes;
      uint16_t n = length;
      trim(b, n);
      if (n == 0) {
        v->empty = true;
        return nullptr;
      }
      if (upper(b[0]) != 'Y' && upper(b[0]) != 'N') return "is not Y or N";
      v->number = upper(b[0]) == 'Y';
      return check_text(bytes, length, line_char_ok);
    }
    case F::line_char:
      if (length == 0) {
        v->empty = true;
        return nullptr;
      }
      v->number = bytes[0];
      return check_text(bytes, length, line_char_ok);
    case F::line_date:
      trim(bytes, length);
      if (length == 0) {
        v->empty = true;
        return nullptr;
      }
      return check_date(bytes, length, v);
    case F::line_clock: {
      trim(bytes, length);
      bool any_digit = false;
      for (uint16_t i = 0; i < length; ++i) any_digit = any_digit || is_digit(bytes[i]);
      if (!any_digit) {  // empty, or a word such as none
        v->empty = true;
        return check_text(bytes, length, line_char_ok);
      }
      if (!clock_text(bytes, length)) return "is not a time HH:MM";
      set_text(v, bytes, length);
      return nullptr;
    }
    case F::line_port:
      trim(bytes, length);
      if (length > 0 && bytes[length - 1] == ':') --length;
      if (length != 4 || upper(bytes[0]) != 'C' || upper(bytes[1]) != 'O' ||
          upper(bytes[2]) != 'M' || !is_digit(bytes[3]))
        return "is not a port COMn or COMn:";
      set_text(v, bytes + 3, 1);
      v->number = bytes[3] - '0';
      return nullptr;
    case F::line_speed: {
      trim(bytes, length);
      if (length == 0) {
        v->empty = true;
        return nullptr;
      }
      uint16_t n = 0;  // the speed is the first word
      while (n < length && !is_blank(bytes[n]) && bytes[n] != ',') ++n;
      set_text(v, bytes, n);
      if (const char* wrong = check_speed(bytes, n, v)) return wrong;
      return check_text(bytes, length, line_char_ok);
    }
    case F::line_unused:
      return nullptr;
  }
  return nullptr;
}

int16_t wk_member_store(const wk_member& m, const wk_value& v, uint16_t width) {
  switch (m.type) {
    case wk_member_type::none:
      return 0;
    case wk_member_type::text:
    case wk_member_type::secret: {
      size_t n = v.length;
      if (width != 0 && n > width) n = width;
      if (n > m.size - 1u) n = m.size - 1u;
      auto* dest = static_cast<char*>(m.at);
      std::memcpy(dest, v.text, n);
      dest[n] = 0;
      return 0;
    }
    case wk_member_type::number: {
      int64_t lo = 0, hi = 0;
      switch (m.size) {
        case 1:
          lo = m.is_signed ? INT8_MIN : 0, hi = m.is_signed ? INT8_MAX : UINT8_MAX;
          break;
        case 2:
          lo = m.is_signed ? INT16_MIN : 0, hi = m.is_signed ? INT16_MAX : UINT16_MAX;
          break;
        default:
          lo = m.is_signed ? INT32_MIN : 0, hi = m.is_signed ? INT32_MAX : UINT32_MAX;
          break;
      }
      int64_t n = v.number < lo ? lo : v.number > hi ? hi : v.number;  // saturates, never wraps
      if (m.size == 1)
        *static_cast<uint8_t*>(m.at) = uint8_t(n);
      else if (m.size == 2)
        *static_cast<uint16_t*>(m.at) = uint16_t(n);
      else
        *static_cast<uint32_t*>(m.at) = uint32_t(n);
      return 0;
    }
    case wk_member_type::character:
      if (v.length > 0) *static_cast<char*>(m.at) = v.text[0];
      return 0;
    case wk_member_type::bytes: {
      size_t n = v.length < m.size ? v.length : m.size;
      std::memcpy(m.at, v.text, n);
      return 0;
    }
    case wk_member_type::conferences: {
      auto* copy = static_cast<char*>(std::malloc(v.length + 1u));
      if (copy == nullptr) return WK_OPEN_NO_MEMORY;
      std::memcpy(copy, v.text, v.length);
      copy[v.length] = 0;
      char*& conferences = *static_cast<char**>(m.at);
      std::free(conferences);
      conferences = copy;
      return 0;
    }
  }
  return 0;
}

int64_t wk_member_number(const wk_member& m) {
  if (m.size == 1)
    return m.is_signed ? *static_cast<const int8_t*>(m.at) : *static_cast<const uint8_t*>(m.at);
  if (m.size == 2)
    return m.is_signed ? *static_cast<const int16_t*>(m.at) : *static_cast<const uint16_t*>(m.at);
  if (m.is_signed) return *static_cast<const int32_t*>(m.at);
  return *static_cast<const uint32_t*>(m.at);
}

void wk_quote(const uint8_t* bytes, size_t n, char* out, size_t capacity) {
  size_t used = 0;
  auto put = [&](const char* s) {
    size_t len = std::strlen(s);
    if (used + len + 2 > capacity) return;
    std::memcpy(out + used, s, len);
    used += len;
  };
  put("\"");
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    char one[5];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      one[0] = char(c);
      one[1] = 0;
    } else {
      std::snprintf(one, sizeof one, "\\x%02X", c);
    }
    put(one);
  }
  put("\"");
  out[used] = 0;
}

void wk_member_show(const wk_member& m, char* out, size_t capacity) {
  switch (m.type) {
    case wk_member_type::none:
      out[0] = 0;
      return;
    case wk_member_type::text: {
      const auto* text = static_cast<const char*>(m.at);
      wk_quote(reinterpret_cast<const uint8_t*>(text), strnlen(text, m.size), out, capacity);
      return;
    }
    case wk_member_type::secret:
      std::snprintf(out, capacity, "\"****** (%zu)\"",
                    strnlen(static_cast<const char*>(m.at), m.size));
      return;
    case wk_member_type::number:
      std::snprintf(out, capacity, "%lld", static_cast<long long>(wk_member_number(m)));
      return;
    case wk_member_type::character:
    case wk_member_type::bytes:
      wk_quote(static_cast<const uint8_t*>(m.at), m.size, out, capacity);
      return;
    case wk_member_type::conferences: {
      const char* text = *static_cast<char* const*>(m.at);
      if (text == nullptr) {
        out[0] = 0;
        return;
      }
      wk_quote(reinterpret_cast<const uint8_t*>(text), std::strlen(text), out, capacity);
      return;
    }
  }
}

void wk_field_encode(wk_field_kind kind, uint8_t* bytes, uint16_t width, int64_t number,
                     const char* text) {
  using F = wk_field_kind;
  switch (kind) {
    case F::flag:
      std::memcpy(bytes, number ? "-1" : " 0", 2);
      return;
    case F::word:
    case F::uword:
    case F::word_negated: {
      uint16_t w = uint16_t(kind == F::word_negated ? -number : number);
      bytes[0] = uint8_t(w & 0xFF);
      bytes[1] = uint8_t(w >> 8);
      return;
    }
    case F::byte:
      bytes[0] = uint8_t(number);
      return;
    case F::letter:
    case F::port_digit:
      bytes[0] = text != nullptr && text[0] ? uint8_t(text[0]) : uint8_t(number);
      return;
    default: {  // a text, padded with spaces
      size_t n = text ? std::strlen(text) : 0;
      for (uint16_t i = 0; i < width; ++i) bytes[i] = i < n ? uint8_t(text[i]) : ' ';
      return;
    }
  }
}
