// The security-level file PWRD: its lines rewritten for the caller's
// level, and the update of the file the nodes share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quotix/ratio.h"

// The level a PWRD line carries in its second field (at most four
// characters, as the door reads it); false for a line without a comma.
bool pwrd_line_level(const std::string& line, int16_t* level);
// Whether the line is rewritten for a caller of `level`.
bool pwrd_line_is_level(const std::string& line, uint16_t level);
// Where the last three fields of a line begin: at the third comma from the
// end, the first character never counting; npos when there are fewer.
size_t pwrd_fields_cut(const std::string& line);
// The lines of a text, each with its "\n" when it has one.
std::vector<std::string> text_lines(const std::string& text);
// Rewrites one line (text-mode content, "\n" as its end when it has one)
// for the caller's level; other lines come back unchanged. See pwrd.cpp.
std::string rewrite_pwrd_line(const std::string& line, uint16_t level, const ratio_rec& r,
                              const verdict& v);
// The rewrite of a whole PWRD text that comes in pieces, line by line as
// the lines complete, so that only the line at hand is held.
class pwrd_rewriter {
 public:
  pwrd_rewriter(uint16_t level, const ratio_rec& r, const verdict& v)
      : level_(level), r_(r), v_(v) {}
  // Appends to `out` the rewritten lines that `piece` completes; the
  // unfinished last one waits for the next piece.
  void feed(std::string_view piece, std::string* out);
  // The last line, when the text does not end with "\n".
  void finish(std::string* out);

 private:
  uint16_t level_;
  ratio_rec r_;
  verdict v_;
  std::string open_line_;
};
// Rewrites a whole text at once.
std::string rewrite_pwrd_text(const std::string& text, uint16_t level, const ratio_rec& r,
                              const verdict& v);
// The update of the security-level file, one transaction among all the
// nodes that share it: under PWRD's lock, read it as it is now, refresh the
// working copy `copy_path` from that, and put the rewritten text in place
// whole. A PWRD reached through a symbolic link is updated where the link
// leads. Every failure is said (quotix/failure.h) and leaves PWRD as it
// was; returns true when PWRD was replaced.
bool update_pwrd_file(const char* copy_path, const char* pwrd_path, uint16_t level,
                      const ratio_rec& r, const verdict& v);
