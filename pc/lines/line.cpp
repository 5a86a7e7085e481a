#include "pc/lines/line.h"

#include <cstdlib>

#include "pc/lines/cp437.h"

namespace pc {

void Line::output_translated(const uint8_t* data, size_t n) {
  if (options_.utf8) {
    // A FIFO's burst at a time, each character at most four bytes.
    uint8_t enc[64];
    while (n > 0) {
      size_t len = 0;
      for (; n > 0 && len + 4 <= sizeof enc; --n) len += utf8_encode(cp437_to_unicode(*data++), enc + len);
      emit(enc, len);
    }
  } else {
    emit(data, n);
  }
  if (tx_.room() < kMaxExpansion) flush();
}

void Line::emit(const uint8_t* data, size_t n) { tx_.push(data, n); }

void Line::deliver(const uint8_t* data, size_t n) {
  if (!options_.utf8) {
    for (size_t i = 0; i < n; ++i) rx_.push(data[i]);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    if (utf8_left_ > 0 && (b & 0xC0) == 0x80) {
      utf8_code_ = (utf8_code_ << 6) | (b & 0x3F);
      // An overlong form (C0 80 for NUL) is not that character.
      if (--utf8_left_ == 0) rx_.push(utf8_code_ < utf8_min_ ? '?' : unicode_to_cp437(utf8_code_));
      continue;
    }
    if (utf8_left_ > 0) rx_.push('?');  // a sequence cut short
    utf8_left_ = 0;
    if (b < 0x80) {
      rx_.push(b);
    } else if ((b & 0xE0) == 0xC0) {
      utf8_code_ = b & 0x1F;
      utf8_left_ = 1;
      utf8_min_ = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      utf8_code_ = b & 0x0F;
      utf8_left_ = 2;
      utf8_min_ = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      utf8_code_ = b & 0x07;
      utf8_left_ = 3;
      utf8_min_ = 0x10000;
    } else {
      rx_.push('?');
    }
  }
}

bool parse_line_options(const std::string& setting, std::string* backend, LineOptions* options,
                        std::string* error) {
  *options = LineOptions{};
  size_t comma = setting.find(',');
  *backend = setting.substr(0, comma);
  while (comma != std::string::npos) {
    size_t next = setting.find(',', comma + 1);
    std::string opt =
        setting.substr(comma + 1, next == std::string::npos ? next : next - comma - 1);
    comma = next;
    if (opt == "utf8") {
      options->utf8 = true;
    } else if (opt == "telnet") {
      options->telnet = true;
    } else if (opt.rfind("baud=", 0) == 0) {
      std::string digits = opt.substr(5);
      char* end = nullptr;
      unsigned long baud = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, 10);
      if (digits.empty() || *end != '\0' || digits[0] == '-' || baud < 50 || baud > 4000000) {
        *error = "bad speed \"" + opt + "\" (use baud=50 to baud=4000000)";
        return false;
      }
      options->baud = uint32_t(baud);
    } else {
      *error = "unknown option \"" + opt + "\" (known: baud=N, utf8, telnet)";
      return false;
    }
  }
  return true;
}

}  // namespace pc
