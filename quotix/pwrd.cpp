// The security-level file PWRD: the caller's level line carries the
// download allowance in thousands of bytes, or zeros when a ratio is
// exceeded. Every other line passes unchanged.
//
// Lines are taken whole, however long. Every line whose level field holds
// the caller's level is rewritten, so that all passwords of one level give
// the same allowance. A level line with fewer than three commas after its
// first character has no fields to replace and passes unchanged.
#include <cstdlib>
#include <string>
#include <vector>

#include "quotix/pwrd.h"
#include "quotix/ratio.h"

namespace {

// The allowance written for a caller within limit.
uint32_t allowance_kbytes(const ratio_rec& r, const verdict& v) {
  uint32_t a = static_cast<uint32_t>(v.byte_left / 1000);
  if (a > 32767) a = 32766;
  if (r.f_ratio == 0 && r.b_ratio == 0 && r.m_ratio == 0.0f) a = 32767;
  return a;
}

}  // namespace

bool pwrd_line_level(const std::string& line, int16_t* level) {
  size_t comma = line.find(',');
  if (comma == std::string::npos) return false;
  std::string field = line.substr(comma + 1, 4);
  size_t next = field.find(',');
  if (next != std::string::npos) field.resize(next);
  *level = static_cast<int16_t>(std::atoi(field.c_str()));
  return true;
}

bool pwrd_line_is_level(const std::string& line, uint16_t level) {
  int16_t pwrd_level;
  return pwrd_line_level(line, &pwrd_level) && pwrd_level == static_cast<int>(level);
}

size_t pwrd_fields_cut(const std::string& line) {
  int commas = 0;
  for (size_t i = line.size(); i-- > 1;) {
    if (line[i] == ',' && ++commas == 3) return i;
  }
  return std::string::npos;
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string rewrite_pwrd_line(const std::string& line, uint16_t level, const ratio_rec& r,
                              const verdict& v) {
  // Without a record for the level there is nothing to write into its line.
  if (!v.found || !pwrd_line_is_level(line, level)) return line;

  size_t cut = pwrd_fields_cut(line);
  if (cut == std::string::npos) return line;

  std::string out = line.substr(0, cut + 1);
  if (ratio_exceeded(v)) {
    out += "0,0,0\n";
  } else {
    out += std::to_string(allowance_kbytes(r, v)) + ",0,10\n";
  }
  return out;
}

void pwrd_rewriter::feed(std::string_view piece, std::string* out) {
  size_t start = 0;
  for (size_t nl; (nl = piece.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    open_line_.append(piece.substr(start, nl + 1 - start));
    *out += rewrite_pwrd_line(open_line_, level_, r_, v_);
    open_line_.clear();
  }
  open_line_.append(piece.substr(start));
}

void pwrd_rewriter::finish(std::string* out) {
  if (!open_line_.empty()) *out += rewrite_pwrd_line(open_line_, level_, r_, v_);
  open_line_.clear();
}

std::string rewrite_pwrd_text(const std::string& text, uint16_t level, const ratio_rec& r,
                              const verdict& v) {
  pwrd_rewriter rewriter(level, r, v);
  std::string out;
  rewriter.feed(text, &out);
  rewriter.finish(&out);
  return out;
}
