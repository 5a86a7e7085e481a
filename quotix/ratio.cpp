// The ratio configuration QUOTIX.CNF and the evaluation of one record.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quotix/counters.h"
#include "quotix/ratio.h"

namespace {

// Reads numbers the way the door's formatted scan of the file does: blanks
// skipped, then the longest decimal number at hand, however many digits it
// has. Decimal only, as the door's C library reads them: "0x1p-1" is a 0
// followed by something that is not a number, and inf and nan are not
// numbers at all. Stops for good at anything that is not a number.
struct number_reader {
  const char* pos;
  const char* end;

  static bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  }
  bool digit_at(const char* p) const { return p < end && *p >= '0' && *p <= '9'; }
  const char* skip_digits(const char* p) const {
    while (digit_at(p)) ++p;
    return p;
  }

  // Where the decimal number at pos ends (pos itself when there is none):
  // a sign and digits, and for a real number a fraction and an exponent.
  const char* number_end(bool real) {
    while (pos < end && blank(*pos)) ++pos;
    const char* p = pos;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* digits = p;
    p = skip_digits(p);
    bool any = p > digits;
    if (real && p < end && *p == '.') {
      const char* fraction = p + 1;
      const char* after = skip_digits(fraction);
      any = any || after > fraction;
      p = after;
    }
    if (!any) return pos;
    if (real && p < end && (*p == 'e' || *p == 'E')) {
      const char* e = p + 1;
      if (e < end && (*e == '+' || *e == '-')) ++e;
      if (digit_at(e)) p = skip_digits(e);
    }
    return p;
  }

  bool integer(long long* out) {
    const char* stop = number_end(false);
    if (stop == pos) return false;
    *out = std::strtoll(std::string(pos, stop).c_str(), nullptr, 10);
    pos = stop;
    return true;
  }

  bool single(float* out) {
    const char* stop = number_end(true);
    if (stop == pos) return false;
    *out = std::strtof(std::string(pos, stop).c_str(), nullptr);
    pos = stop;
    return true;
  }
};

// Integer fields keep the low bits of what was written, as a 16- or 32-bit
// store of the scanned value does.
int16_t wrap16(long long v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
int32_t wrap32(long long v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The nine numbers of a record; `taken` counts those read, also when the
// record is cut short.
bool read_record(number_reader& in, ratio_rec* r, int* taken) {
  long long n[8];
  float m;
  *taken = 0;
  for (int i = 0; i < 5; ++i, ++*taken) {
    if (!in.integer(&n[i])) return false;
  }
  if (!in.single(&m)) return false;
  ++*taken;
  for (int i = 5; i < 8; ++i, ++*taken) {
    if (!in.integer(&n[i])) return false;
  }
  r->f_lev = wrap16(n[0]);
  r->f_ratio = wrap16(n[1]);
  r->b_ratio = wrap16(n[2]);
  r->f_free = wrap16(n[3]);
  r->b_free = wrap16(n[4]);
  r->m_ratio = m;
  r->b_daily = wrap32(n[5]);
  r->b_limit = wrap32(n[6]);
  r->d_lev = static_cast<uint16_t>(n[7]);
  return true;
}

// A stretch of the file as a sysop can read it in one line: up to the end
// of its line, bytes other than printable ASCII as \xNN, long ones cut.
std::string shown(const char* p, const char* end) {
  constexpr size_t kMost = 24;
  std::string out;
  size_t n = 0;
  for (; p < end && *p != '\n' && *p != '\r' && n < kMost; ++p, ++n) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (p < end && *p != '\n' && *p != '\r') out += "...";
  return out;
}

// 32-bit products and sums that wrap as the door's long arithmetic does.
int32_t mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The messages a caller must have written, truncated toward zero but not
// cut to 32 bits: 65535 calls at a million a call is 6.5e10, which no
// 32-bit count meets. 0 calls times an infinite ratio asks for nothing.
double messages_wanted(uint16_t calls, float ratio) {
  double v = std::trunc(static_cast<double>(calls) * static_cast<double>(ratio));
  return v != v ? 0.0 : v;
}

// What is stored of it: saturated to the 32-bit range, never wrapped.
int32_t saturate32(double v) {
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

ratio_cursor ratio_records(const char* text, size_t size) {
  return {text, text, text == nullptr ? text : text + size, text, 0};
}

bool next_ratio_record(ratio_cursor& c, ratio_rec* out) {
  number_reader in{c.pos, c.end};
  in.number_end(false);  // to the next number's start, or what stops reading
  c.record = in.pos;
  bool got = c.pos != nullptr && read_record(in, out, &c.numbers);
  c.pos = in.pos;
  if (got) c.numbers = 0;
  return got;
}

int line_of(const ratio_cursor& c, const char* place) {
  int line = 1;
  for (const char* p = c.text; p < place; ++p) line += *p == '\n';
  return line;
}

std::string ratio_stop_problem(const ratio_cursor& c) {
  if (c.pos != c.end) {
    return "line " + std::to_string(line_of(c, c.pos)) + ": reading stops at \"" +
           shown(c.pos, c.end) + "\", which is not a number; nothing after it is read";
  }
  if (c.numbers > 0) {
    return "line " + std::to_string(line_of(c, c.record)) + ": the last record has " +
           std::to_string(c.numbers) + " of its 9 numbers and is never used";
  }
  return "";
}

bool find_ratio_record(const char* text, size_t size, uint16_t level, ratio_rec* out,
                       ratio_cursor* stopped) {
  ratio_cursor c = ratio_records(text, size);
  ratio_rec r;
  while (next_ratio_record(c, &r)) {
    if (r.f_lev == static_cast<int16_t>(level)) {
      *out = r;
      return true;
    }
  }
  if (stopped != nullptr) *stopped = c;
  return false;
}

verdict evaluate(const counters& c, const ratio_rec& r) {
  verdict v{};

  // Files, in 16 bits.
  v.limit = static_cast<int16_t>(static_cast<uint32_t>(static_cast<uint16_t>(r.f_ratio)) * c.upload);
  uint16_t allowance = static_cast<uint16_t>(v.limit + r.f_free);
  if (c.dnload >= allowance) {
    v.f_left = 0;
    v.overlimit_f = r.f_ratio != 0;
  } else {
    v.f_left = static_cast<int16_t>(allowance - c.dnload);
  }

  // Bytes, in 32 bits.
  v.byte_limit = add32(mul32(r.b_ratio, c.upbyte), mul32(r.b_free, 1000));
  v.upgrade = r.b_limit != 0 && c.upbyte > mul32(r.b_limit, 1000);
  if (c.dlbyte >= v.byte_limit) {
    v.byte_left = 0;
    v.overlimit_b = r.b_ratio != 0;
  } else {
    v.byte_left = sub32(v.byte_limit, c.dlbyte);
    int32_t cap = mul32(r.b_daily, 1000);
    if (r.b_daily != 0 && v.byte_left > cap) v.byte_left = cap;
  }

  // Messages: the single-precision ratio taken exactly, the product unrounded
  // and compared whole; only the stored limit is held to 32 bits.
  double wanted = messages_wanted(c.t_call, r.m_ratio);
  v.msg_limit = saturate32(wanted);
  if (static_cast<double>(c.t_msg) < wanted) v.overlimit_m = r.m_ratio != 0.0f;

  v.found = 1;
  return v;
}

bool ratio_exceeded(const verdict& v) {
  return v.overlimit_f == 1 || v.overlimit_b == 1 || v.overlimit_m == 1;
}
