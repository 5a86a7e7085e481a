// Command stacking (several answers typed ahead on one line), prompts that
// offer a default, the More prompt and the wait for Enter.
#include <cstring>

#include "wicket/wicket.h"

namespace {

constexpr int16_t kQuestionColor = 14;
constexpr int16_t kHintColor = 10;

// Where the next word of wk_cmdline starts.
int16_t next_word_at = 0;

bool is_separator(char c) { return c == ' ' || c == ';'; }

const char* gen_msg(int index) { return wk_gen_msgs[index]; }

int16_t text_length(const char* text) { return int16_t(strlen(text)); }

// Reads the answer to a prompt; a line ended by a local extended key that
// no sysop key took is thrown away and read again.
void read_answer() {
  for (;;) {
    wk_get_cmdline();
    if (wk_ext_key != 1 || wk_DUMP_USER == 1) return;
    wk_cmdline[0] = 0;
    wk_cmdline[1] = 0;
  }
}

}  // namespace

void wk_get_cmdline() {
  wk_input(wk_cmdline, WK_CMDLINE_SIZE - 1);
  for (char* p = wk_cmdline; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
}

void wk_get_cmdline_raw(int16_t extra) {
  wk_get_cmdline();
  wk_back_space(int16_t(text_length(wk_cmdline) + extra));
}

int16_t wk_get_nextpar() {
  if (wk_cmdline[0] == 0) return 0;
  if (wk_par_started == 0) {
    next_word_at = 0;
    wk_par_started = 1;
  }
  int16_t i = next_word_at;
  while (i < WK_CMDLINE_SIZE - 1 && is_separator(wk_cmdline[i])) ++i;
  if (i >= WK_CMDLINE_SIZE - 1 || wk_cmdline[i] == 0) {
    next_word_at = i;
    wk_par[0] = 0;
    wk_cmdline[0] = 0;
    return 0;
  }
  int16_t start = i;
  while (i < WK_CMDLINE_SIZE - 1 && wk_cmdline[i] && !is_separator(wk_cmdline[i])) ++i;
  int16_t length = int16_t(i - start);
  if (i < WK_CMDLINE_SIZE - 1 && wk_cmdline[i]) {
    wk_cmdline[i] = 0;  // the word ends in place
    ++i;
  }
  next_word_at = i;
  memcpy(wk_par, wk_cmdline + start, size_t(length));
  wk_par[length] = 0;
  wk_cmdline[0] = 1;  // more words may follow
  return 1;
}

void wk_prompt_def(const char* question, const char* hint) {
  uint16_t attr = wk_get_attr();
  wk_color(kQuestionColor);
  wk_s_puts(question);
  wk_color(kHintColor);
  wk_s_puts(hint);
  wk_color(int16_t(attr));  // above 16 (left by an ANSI driver) becomes 7
}

void wk_get_def(const char* question, const char* hint) {
  wk_prompt_def(question, hint);
  read_answer();
}

void wk_get_defn(const char* question, const char* hint) {
  wk_prompt_def(question, hint);
  wk_s_puts(gen_msg(WK_MSG_ENTER_NONE));
  read_answer();
}

void wk_get_defen(const char* question) {
  wk_prompt_def(question, gen_msg(WK_MSG_ENTER_NONE));
  read_answer();
}

void wk_get_defyn(const char* question, int16_t default_yes) {
  wk_prompt_def(question, gen_msg(default_yes ? WK_MSG_ENTER_YES : WK_MSG_ENTER_NO));
  read_answer();
}

int16_t wk_nomore() {
  int16_t prompt_length =
      int16_t(text_length(gen_msg(WK_MSG_MORE)) + text_length(gen_msg(WK_MSG_MORE_CHOICES)));
  wk_get_def(gen_msg(WK_MSG_MORE), gen_msg(WK_MSG_MORE_CHOICES));
  wk_back_space(int16_t(text_length(wk_cmdline) + prompt_length));
  if (wk_cmdline[0] == 'N' && wk_cmdline[1] == 'S') return WK_MORE_NONSTOP;
  if (!wk_get_nextpar()) return WK_MORE_CONTINUE;
  if (wk_par[0] == 'N') return WK_MORE_STOP;
  if (wk_abort_flag) return WK_MORE_STOP;
  return WK_MORE_CONTINUE;
}

void wk_force_enter() {
  const char* prompt = gen_msg(WK_MSG_PRESS_ENTER);
  wk_s_putstd(prompt);
  while (!wk_check_CR() && wk_DUMP_USER != 1) {
  }
  // Erase from right to left: the cell behind the prompt, then each of its
  // own cells, ending one column left of its start.
  const char* step = wk_ANSI ? " \x1b[2D" : " \b\b";
  int16_t steps = int16_t(text_length(prompt) + 1);
  for (int16_t i = 0; i < steps; ++i) wk_s_putstd(step);
}
