// The caller's time: minutes left against the wall clock, the event cut,
// granted time and the check on every key poll. Minutes are counted on the
// clock's minute boundaries and wrap once at midnight (1440 minutes).
#include <cstdio>

#include "pc/pc.h"
#include "wicket/serial/serial.h"
#include "wicket/session/session.h"
#include "wicket/terminal/terminal.h"

namespace {

constexpr int16_t kMinutesPerDay = 1440;

struct DosTime {
  uint8_t hour, minute, second;
};

DosTime dos_time() {
  pc::Regs r{};
  r.h.ah = 0x2C;
  pc::int86(0x21, &r, &r);
  return {r.h.ch, r.h.cl, r.h.dh};
}

// Two characters as a decimal number: leading digits only, stopping at the
// terminator, so an empty or short text counts as 0.
int16_t two_digits(const char* text) {
  int16_t value = 0;
  for (int i = 0; i < 2 && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

int16_t wrap_day(int16_t minutes) { return minutes < 0 ? minutes + kMinutesPerDay : minutes; }

}  // namespace

int16_t wk_hhmm_to_minutes(const char* text) {
  int16_t hours = two_digits(text);
  // Characters 3 and 4 only when the text reaches them.
  if (text[0] == 0 || text[1] == 0 || text[2] == 0) return hours * 60;
  return hours * 60 + two_digits(text + 3);
}

int32_t wk_get_time(void) {
  DosTime t = dos_time();
  return t.hour * 3600L + t.minute * 60L + t.second;
}

void wk_get_time_text(char* dest) {
  DosTime t = dos_time();
  std::snprintf(dest, 9, "%02u:%02u:%02u", t.hour % 100u, t.minute % 100u, t.second % 100u);
}

void wk_get_date_text(char* dest) {
  pc::Regs r{};
  r.h.ah = 0x2A;
  pc::int86(0x21, &r, &r);
  unsigned year = r.x.cx;
  unsigned yy = year >= 2000 ? year - 2000 : year - 1900;
  std::snprintf(dest, 9, "%02u/%02u/%02u", r.h.dh % 100u, r.h.dl % 100u, yy % 100u);
}

void wk_wait(uint16_t seconds) {
  // The millisecond count is 16 bits: waits up to 65 seconds are exact.
  wk_delay(static_cast<uint16_t>(seconds * 1000u));
}

int16_t wk_door_minutes(void) {
  wk_get_time_text(wk_system_time_HHMMSS);
  return wrap_day(wk_hhmm_to_minutes(wk_system_time_HHMMSS) -
                  wk_hhmm_to_minutes(wk_door_start_HHMMSS));
}

int16_t wk_mins_left_system(void) { return wk_min_left - wk_door_minutes(); }

int16_t wk_system_time_used(void) {
  wk_time_on = wk_hhmm_to_minutes(wk_door_start_HHMMSS);
  return wk_door_minutes();
}

void wk_store_pcbsys_word(uint16_t value, uint16_t offset) {
  // Only an image that holds both bytes; a text drop file has none.
  if (wk_dropfile_buf == nullptr || offset + 2u > wk_dropfile_size) return;
  wk_dropfile_buf[offset] = static_cast<uint8_t>(value & 0xFF);
  wk_dropfile_buf[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t wk_pcbsys_credit_offset(void) {
  return wk_PCB12 ? wk_field(wk_pcb12::time_credit).at : wk_field(wk_pcb14::time_credit).at;
}

void wk_check_time_left(void) {
  int16_t left = wk_mins_left_system();
  if (wk_text_dropfile == 0 && wk_PCB12 == 0) {
    wk_store_pcbsys_word(static_cast<uint16_t>(left), wk_field(wk_pcb14::min_left).at);
  }
  wk_tell_console(static_cast<int16_t>(left + wk_time_credit));
  // The caller keeps the minute in which the time reaches zero.
  if (left + wk_time_credit < 0 && !wk_door_closing) {
    wk_DUMP_USER = 1;
    wk_option = WK_OPTION_TIME_EXPIRED;
  }
}

int16_t wk_event_minutes(void) { return wk_hhmm_to_minutes(wk_event_time); }

int16_t wk_mins_before_event(void) {
  return wrap_day(wk_event_minutes() - wk_hhmm_to_minutes(wk_system_time_HHMMSS));
}

int16_t wk_check_event(void) {
  int16_t overrun = wk_min_left - wk_mins_before_event();
  return overrun > 0 ? overrun : 0;
}

void wk_event_warning(void) {
  wk_newline();
  wk_color(12);
  wk_s_putstd(wk_gen_msgs[WK_MSG_EVENT_ADJUST]);
}

void wk_adjust_time_allowed(int16_t minutes) {
  if (wk_PCB != 1) return;
  wk_time_credit += minutes;
  int16_t total = wk_mins_left_system() + wk_time_credit;
  if (wk_event_active == 1 && wk_event_slide != 1) {
    int16_t before = wk_mins_before_event();
    if (total > before) {
      wk_time_credit -= total - before;
      wk_event_warning();
    }
  }
  wk_store_pcbsys_word(static_cast<uint16_t>(wk_time_credit), wk_pcbsys_credit_offset());
}
