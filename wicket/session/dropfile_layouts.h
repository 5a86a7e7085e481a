// The drop files' layouts: one table per layout, one row per field. A row
// is the whole description of its field: its name, where it is (its byte
// offset in PCBOARD.SYS, its line in a text drop file, counted from 1), its
// width, its kind (how it is written, and so what it may hold), the
// members of the session record it fills, and the tools' option for it.
// The readers (one per family: binary offsets, text lines), the check of
// every field against its kind, the write-back at closing, the sysop
// toggles, wicket-info and the tools all loop over these rows; a field is
// added or fixed here, in its row. wk_field(wk_pcb14::time_credit).at is
// the time credit's offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wicket/record.h"

// How a field is written in the file. A field that is not what its kind
// says makes the file "contents not valid" (result 2). Where hosts write a
// field loosely, its kind takes it as they write it, and says so here.
enum class wk_field_kind : uint8_t {
  // PCBOARD.SYS: bytes at an offset
  flag,          // "-1" on, " 0" off
  letter,        // one character of the row's `allowed` set (any printable one without)
  byte,          // one binary byte
  word,          // 16-bit binary, low byte first, signed
  uword,         // the same, unsigned
  word_negated,  // a signed word that holds the negative of its value
  text,          // printable characters padded with spaces, taken up to the first space
  first_name,    // text that does not begin with a space
  full_name,     // text taken up to its third space (a two-word name keeps one)
  speed,         // digits, or a word that begins with L (Local), padded with spaces;
                 // blank is no speed (some hosts leave it so)
  clock,         // HH:MM
  port_digit,    // "0" to "9", the COM port; 0 is none
  raw,           // bytes as they are
  mbf_minutes,   // a Microsoft Binary Format single of seconds, not negative, as minutes
  unused,        // bytes not read
  // text drop files: a line taken as ...
  line_text,    // its first `width` characters, no control characters but a tab or a
                // lone CR; a longer line is cut
  line_whole,   // the whole line, as line_text
  line_number,  // a whole decimal number, blanks around it and a sign allowed; an empty
                // line is 0; beyond the member's range it saturates
  line_yes_no,  // Y or N in either case, the rest of the line not looked at (YES, no);
                // an empty line sets nothing
  line_char,    // its first character; an empty line sets nothing
  line_date,    // MM-DD-YY or MM/DD/YY, the year of two or four digits, stored YYMMDD;
                // an empty line sets nothing
  line_clock,   // HH:MM; an empty line, or a word without digits (none), sets nothing
  line_port,    // COMn or COMn: in either case, blanks around it
  line_speed,   // a speed of up to 10 digits, or a word that begins with L (Local); what
                // follows a blank or a comma is not read (9600 BAUD,N,8,1); an empty
                // line sets nothing
  line_unused,  // a line not read
};

// A member of the session record a field fills: where it is, what it
// holds, and its wk_ name (wicket-info prints it, tests and scripts read it).
enum class wk_member_type : uint8_t {
  none,
  text,         // char[size], terminated
  secret,       // a text that is never shown (passwords)
  number,       // a signed or unsigned integer of size bytes
  character,    // one char
  bytes,        // uint8_t[size], raw
  conferences,  // char*, a text of its own allocation
};
struct wk_member {
  const char* name = nullptr;
  void* at = nullptr;
  uint8_t size = 0;
  wk_member_type type = wk_member_type::none;
  bool is_signed = false;
  bool derived = false;  // set by the row's `then`, not by its value
};

template <size_t N>
constexpr wk_member wk_member_of(const char* name, char (&m)[N]) {
  return {name, m, uint8_t(N), wk_member_type::text};
}
template <size_t N>
constexpr wk_member wk_member_of(const char* name, uint8_t (&m)[N]) {
  return {name, m, uint8_t(N), wk_member_type::bytes};
}
constexpr wk_member wk_member_of(const char* name, int16_t& m) {
  return {name, &m, 2, wk_member_type::number, true};
}
constexpr wk_member wk_member_of(const char* name, uint16_t& m) {
  return {name, &m, 2, wk_member_type::number, false};
}
constexpr wk_member wk_member_of(const char* name, int32_t& m) {
  return {name, &m, 4, wk_member_type::number, true};
}
constexpr wk_member wk_member_of(const char* name, uint8_t& m) {
  return {name, &m, 1, wk_member_type::number, false};
}
constexpr wk_member wk_member_of(const char* name, char& m) {
  return {name, &m, 1, wk_member_type::character};
}
constexpr wk_member wk_member_of(const char* name, char*& m) {
  return {name, &m, sizeof(char*), wk_member_type::conferences};
}
constexpr wk_member wk_secret(wk_member m) {
  m.type = wk_member_type::secret;
  return m;
}
constexpr wk_member wk_derived(wk_member m) {
  m.derived = true;
  return m;
}
#define WK_M(m) wk_member_of(#m, m)
#define WK_SECRET(m) wk_secret(wk_member_of(#m, m))
#define WK_DERIVED(m) wk_derived(wk_member_of(#m, m))

// A field's value as its kind takes it: its characters (for a text, as the
// copy rule takes them) and its number, for the kinds that have one.
struct wk_value {
  const char* text = nullptr;  // not terminated
  uint16_t length = 0;
  int64_t number = 0;
  bool empty = false;  // a kind that lets an empty field set nothing
  char own[12] = {};   // where a kind keeps a text it makes (a date as YYMMDD)
};
// What else a row's value sets; it may refuse the value: null, or what is
// wrong with it.
using wk_then_fn = const char* (*)(const wk_value&);

// Row flags.
constexpr uint8_t WK_FIELD_OPTIONAL = 1;     // a file may end before it (and the rest)
constexpr uint8_t WK_FIELD_AFTER_LOCAL = 2;  // not read once the port made it local

template <typename Id>
struct wk_dropfile_field {
  Id id;             // the row's own name, in its place (checked below)
  const char* name;  // what the field holds, as messages name it
  uint16_t at;       // byte offset, or line from 1
  uint16_t width;    // bytes, or characters taken from the line
  wk_field_kind kind;
  wk_member fills[3] = {};        // the members it fills; the first is what it shows
  wk_then_fn then = nullptr;      // what its value sets beyond the members
  const char* option = nullptr;   // the tools' option (mkpcbsys --NAME)
  const char* allowed = nullptr;  // letter: the characters it may be
  uint8_t flags = 0;
  int32_t (*back)(void) = nullptr;  // PCBOARD.SYS: what closing writes back into it
};

// What the rows' values set beyond their members (the readers define them).
const char* wk_then_first_name(const wk_value&);  // the full name up to its first space, 14 at most
const char* wk_then_prev_used_none(const wk_value&);  // DOOR.SYS: nothing used earlier today
const char* wk_then_port_local(const wk_value&);      // port 0: "Local", the speed line not read
const char* wk_then_graphics_code(const wk_value&);   // GR, NG, 7E
const char* wk_then_or_ansi(const wk_value&);         // the flag ORed into wk_ANSI
const char* wk_then_speed_code(const wk_value&);      // CALLINFO.BBS speed code 0 to 5
const char* wk_then_monitor(const wk_value&);         // COLOR or MONO
const char* wk_then_local_flag(const wk_value&);      // L: local
const char* wk_then_name_in_use(const wk_value&);     // F: not in use
const char* wk_then_join_sysop(const wk_value&);      // DORINFO: sysop's first and last name
const char* wk_then_join_full_name(const wk_value&);  // DORINFO: caller's first and last name
const char* wk_then_dorinfo_graphics(const wk_value&);
const char* wk_then_comm_type(const wk_value&);  // DOOR32.SYS: the port from the comm type
const char* wk_then_comm_handle(const wk_value&);
const char* wk_then_emulation(const wk_value&);
const char* wk_then_pcb_graphics14(const wk_value&);  // PCBOARD.SYS: Y, N or 7
const char* wk_then_pcb_graphics12(const wk_value&);  // a flag, or "7" and a zero byte
const char* wk_then_pcb_speed12(const wk_value&);     // Local, or COM1
const char* wk_then_pcb_node(const wk_value&);        // 255: the file's last word
const char* wk_then_pcb_ansi(const wk_value&);

// What the door writes back into those rows at closing (pcboard_sys.cpp).
int32_t wk_back_minutes_left(void);
int32_t wk_back_time_credit(void);

using wk_fk = wk_field_kind;  // short, for the tables

// ------------------------------------------------------------- PCBOARD.SYS
// The bytes both layouts begin with; the sysop toggles write them.
enum class wk_pcbsys : uint8_t { display, printer, pagebell, callalarm, sysop_next };
// clang-format off
inline constexpr wk_dropfile_field<wk_pcbsys> wk_pcbsys_layout[] = {
    {wk_pcbsys::display, "display", 0, 2, wk_fk::flag, {WK_M(wk_display)}, nullptr, "display"},
    {wk_pcbsys::printer, "printer", 2, 2, wk_fk::flag, {WK_M(wk_printer)}, nullptr, "printer"},
    {wk_pcbsys::pagebell, "page bell", 4, 2, wk_fk::flag, {WK_M(wk_pagebell)}, nullptr, "page-bell"},
    {wk_pcbsys::callalarm, "caller alarm", 6, 2, wk_fk::flag, {WK_M(wk_callalarm)}, nullptr, "caller-alarm"},
    {wk_pcbsys::sysop_next, "sysop next", 8, 1, wk_fk::letter, {WK_M(wk_sysop_next)}, nullptr, "sysop-next", " NX"},
};
// clang-format on

// The PCBoard 14 layout, from byte 9.
// clang-format off
enum class wk_pcb14 : uint8_t {
  error_corrected, graphics, node_chat, dte_speed, speed, user_record, first_name, password,
  logon_minute, prev_used, logon_time, time_limit, dload_limit, conference, conf_joined,
  conf_scanned, time_added, time_credit, language, full_name, min_left, node, event_time,
  event_active, event_slide, mem_msg, port, reserved, ansi,
};
inline constexpr wk_dropfile_field<wk_pcb14> wk_pcb14_layout[] = {
    {wk_pcb14::error_corrected, "error-corrected connection", 9, 2, wk_fk::flag, {WK_M(wk_error_connection)}, nullptr, "error-corrected"},
    {wk_pcb14::graphics, "graphics (Y, N or 7)", 11, 1, wk_fk::letter, {WK_DERIVED(wk_graphics), WK_DERIVED(wk_non_ibm), WK_DERIVED(wk_ANSI)}, wk_then_pcb_graphics14, "graphics", "YN7"},
    {wk_pcb14::node_chat, "node chat", 12, 1, wk_fk::letter, {WK_M(wk_netchat)}, nullptr, "node-chat"},
    {wk_pcb14::dte_speed, "DTE speed", 13, 5, wk_fk::speed, {WK_M(wk_bps_open)}, nullptr, "dte"},
    {wk_pcb14::speed, "connect speed", 18, 5, wk_fk::speed, {WK_M(wk_baud_rate)}, nullptr, "speed"},
    {wk_pcb14::user_record, "users-file record", 23, 2, wk_fk::uword, {WK_M(wk_user_record)}, nullptr, "record"},
    {wk_pcb14::first_name, "first name", 25, 15, wk_fk::first_name, {WK_M(wk_firstname)}, nullptr, "first"},
    {wk_pcb14::password, "password", 40, 12, wk_fk::text, {WK_SECRET(wk_password)}, nullptr, "password"},
    {wk_pcb14::logon_minute, "logon minute of the day", 52, 2, wk_fk::word, {WK_M(wk_time_on)}, nullptr, "logon-minute"},
    {wk_pcb14::prev_used, "minutes used earlier", 54, 2, wk_fk::word_negated, {WK_M(wk_prev_used)}, nullptr, "used"},
    {wk_pcb14::logon_time, "logon time HH:MM", 56, 5, wk_fk::clock, {WK_M(wk_time_logged)}, nullptr, "logon"},
    {wk_pcb14::time_limit, "minutes allowed", 61, 2, wk_fk::word, {WK_M(wk_time_limit)}, nullptr, "allowed"},
    {wk_pcb14::dload_limit, "download limit, kilobytes", 63, 2, wk_fk::uword, {WK_M(wk_dload_limit)}, nullptr, "kbytes"},
    {wk_pcb14::conference, "conference", 65, 1, wk_fk::byte, {WK_M(wk_current_conf)}, nullptr, "conference"},
    {wk_pcb14::conf_joined, "conferences joined", 66, 5, wk_fk::raw, {WK_M(wk_conf_joined)}},
    {wk_pcb14::conf_scanned, "conferences scanned", 71, 5, wk_fk::raw, {WK_M(wk_conf_scanned)}},
    {wk_pcb14::time_added, "conference add time", 76, 2, wk_fk::word, {WK_M(wk_time_added)}, nullptr, "added"},
    {wk_pcb14::time_credit, "time credit, minutes", 78, 2, wk_fk::word, {WK_M(wk_time_credit)}, nullptr, "credit", nullptr, 0, wk_back_time_credit},
    {wk_pcb14::language, "language", 80, 4, wk_fk::text, {WK_M(wk_language)}, nullptr, "language"},
    {wk_pcb14::full_name, "full name", 84, 25, wk_fk::full_name, {WK_M(wk_fullname)}, nullptr, "name"},
    {wk_pcb14::min_left, "minutes left", 109, 2, wk_fk::word, {WK_M(wk_min_left)}, nullptr, "minutes", nullptr, 0, wk_back_minutes_left},
    {wk_pcb14::node, "node", 111, 1, wk_fk::byte, {WK_DERIVED(wk_node)}, wk_then_pcb_node, "node"},
    {wk_pcb14::event_time, "event time HH:MM", 112, 5, wk_fk::clock, {WK_M(wk_event_time)}, nullptr, "event"},
    {wk_pcb14::event_active, "event active", 117, 2, wk_fk::flag, {WK_M(wk_event_active)}, nullptr, "event-active"},
    {wk_pcb14::event_slide, "event slides", 119, 2, wk_fk::flag, {WK_M(wk_event_slide)}, nullptr, "event-slide"},
    {wk_pcb14::mem_msg, "memorized message", 121, 4, wk_fk::raw, {WK_M(wk_mem_msg)}},
    {wk_pcb14::port, "port digit", 125, 1, wk_fk::port_digit, {WK_M(wk_aport), WK_M(wk_port)}, nullptr, "port"},
    {wk_pcb14::reserved, "reserved", 126, 2, wk_fk::unused},
    // PCBoard 14.0 files end before it.
    {wk_pcb14::ansi, "ANSI", 128, 1, wk_fk::byte, {WK_DERIVED(wk_ANSI), WK_DERIVED(wk_ansi_ng)}, wk_then_pcb_ansi, "ansi", nullptr, WK_FIELD_OPTIONAL},
};
// clang-format on

// The PCBoard 12 layout, from byte 9.
// clang-format off
enum class wk_pcb12 : uint8_t {
  reserved_9, speed, full_name, reserved_39, first_name, graphics, password, user_record,
  logon_seconds, time_allowed, reserved_80, logon_time, conference, reserved_91, time_added,
  reserved_111, time_credit, language, error_corrected, node_chat,
};
inline constexpr wk_dropfile_field<wk_pcb12> wk_pcb12_layout[] = {
    {wk_pcb12::reserved_9, "reserved", 9, 1, wk_fk::unused},
    {wk_pcb12::speed, "connect speed", 10, 4, wk_fk::speed, {WK_M(wk_baud_rate), WK_DERIVED(wk_port)}, wk_then_pcb_speed12, "speed"},
    {wk_pcb12::full_name, "full name", 14, 25, wk_fk::full_name, {WK_M(wk_fullname)}, nullptr, "name"},
    {wk_pcb12::reserved_39, "reserved", 39, 2, wk_fk::unused},
    {wk_pcb12::first_name, "first name", 41, 15, wk_fk::first_name, {WK_M(wk_firstname)}, nullptr, "first"},
    // a flag, or "7" and a zero byte for a non-IBM terminal
    {wk_pcb12::graphics, "graphics", 56, 2, wk_fk::raw, {WK_DERIVED(wk_graphics), WK_DERIVED(wk_non_ibm), WK_DERIVED(wk_ANSI)}, wk_then_pcb_graphics12, "graphics"},
    {wk_pcb12::password, "password", 58, 12, wk_fk::text, {WK_SECRET(wk_password)}, nullptr, "password"},
    {wk_pcb12::user_record, "users-file record", 70, 2, wk_fk::uword, {WK_M(wk_user_record)}, nullptr, "record"},
    {wk_pcb12::logon_seconds, "logon second of the day", 72, 4, wk_fk::mbf_minutes, {WK_M(wk_time_on)}, nullptr, "logon-seconds"},
    {wk_pcb12::time_allowed, "seconds allowed", 76, 4, wk_fk::mbf_minutes, {WK_M(wk_time_limit)}, nullptr, "allowed-seconds"},
    {wk_pcb12::reserved_80, "reserved", 80, 4, wk_fk::unused},
    {wk_pcb12::logon_time, "logon time HH:MM", 84, 5, wk_fk::clock, {WK_M(wk_time_logged)}, nullptr, "logon"},
    {wk_pcb12::conference, "conference", 89, 2, wk_fk::word, {WK_M(wk_current_conf)}, nullptr, "conference"},
    {wk_pcb12::reserved_91, "reserved", 91, 18, wk_fk::unused},
    {wk_pcb12::time_added, "conference add time", 109, 2, wk_fk::word, {WK_M(wk_time_added)}, nullptr, "added"},
    {wk_pcb12::reserved_111, "reserved", 111, 8, wk_fk::unused},
    {wk_pcb12::time_credit, "time credit, minutes", 119, 2, wk_fk::word, {WK_M(wk_time_credit)}, nullptr, "credit", nullptr, 0, wk_back_time_credit},
    {wk_pcb12::language, "language", 121, 4, wk_fk::text, {WK_M(wk_language)}, nullptr, "language"},
    {wk_pcb12::error_corrected, "error-corrected connection", 125, 2, wk_fk::flag, {WK_M(wk_error_connection)}, nullptr, "error-corrected"},
    {wk_pcb12::node_chat, "node chat", 127, 1, wk_fk::letter, {WK_M(wk_netchat)}, nullptr, "node-chat"},
};
// clang-format on

// ---------------------------------------------------------------- DOOR.SYS
// clang-format off
enum class wk_door_sys : uint8_t {
  port, speed, parity, node, dte_speed, display, printer, pagebell, callalarm, full_name, city,
  home_phone, data_phone, password, security, total_calls, last_date, seconds_left, minutes_left,
  graphics, page_length, expert, conferences, conference, expire_date, user_record, protocol,
  uploads, downloads, daily_kbytes, dload_limit, birthday, main_dir, gen_dir, sysop_name,
  sysop_alias, event_time, error_corrected, ansi_ng, record_lock, default_color, time_credit,
  last_file_scan, time_of_call, last_call_time, daily_files, max_files, download_kbytes,
  upload_kbytes, comment, doors_opened, messages_left,
};
inline constexpr wk_dropfile_field<wk_door_sys> wk_door_sys_layout[] = {
    {wk_door_sys::port, "port COMn:", 1, 5, wk_fk::line_port, {WK_M(wk_aport), WK_M(wk_port), WK_DERIVED(wk_baud_rate)}, wk_then_port_local, "port"},
    {wk_door_sys::speed, "connect speed", 2, 10, wk_fk::line_speed, {WK_M(wk_baud_rate)}, nullptr, "speed", nullptr, WK_FIELD_AFTER_LOCAL},
    {wk_door_sys::parity, "data bits", 3, 1, wk_fk::line_char, {WK_M(wk_parity)}, nullptr, "data-bits"},
    {wk_door_sys::node, "node", 4, 3, wk_fk::line_text, {WK_M(wk_node)}, nullptr, "node"},
    {wk_door_sys::dte_speed, "DTE speed", 5, 10, wk_fk::line_speed, {WK_M(wk_bps_open), WK_DERIVED(wk_prev_used)}, wk_then_prev_used_none, "dte"},
    {wk_door_sys::display, "screen display", 6, 1, wk_fk::line_yes_no, {WK_M(wk_display)}, nullptr, "display"},
    {wk_door_sys::printer, "printer", 7, 1, wk_fk::line_yes_no, {WK_M(wk_printer)}, nullptr, "printer"},
    {wk_door_sys::pagebell, "page bell", 8, 1, wk_fk::line_yes_no, {WK_M(wk_pagebell)}, nullptr, "page-bell"},
    {wk_door_sys::callalarm, "caller alarm", 9, 1, wk_fk::line_yes_no, {WK_M(wk_callalarm)}, nullptr, "caller-alarm"},
    {wk_door_sys::full_name, "full name", 10, 25, wk_fk::line_text, {WK_M(wk_fullname), WK_M(wk_user.name), WK_DERIVED(wk_firstname)}, wk_then_first_name, "name"},
    {wk_door_sys::city, "city", 11, 24, wk_fk::line_text, {WK_M(wk_user.city)}, nullptr, "city"},
    {wk_door_sys::home_phone, "home phone", 12, 13, wk_fk::line_text, {WK_M(wk_user.phone)}, nullptr, "home-phone"},
    {wk_door_sys::data_phone, "data phone", 13, 13, wk_fk::line_text, {WK_M(wk_user.bphone)}, nullptr, "data-phone"},
    {wk_door_sys::password, "password", 14, 12, wk_fk::line_text, {WK_SECRET(wk_password), WK_SECRET(wk_user.pwrd)}, nullptr, "password"},
    {wk_door_sys::security, "security level", 15, 5, wk_fk::line_number, {WK_M(wk_security_level), WK_M(wk_user.security)}, nullptr, "security"},
    {wk_door_sys::total_calls, "total calls", 16, 5, wk_fk::line_number, {WK_M(wk_user.total_calls)}, nullptr, "calls"},
    {wk_door_sys::last_date, "last call date", 17, 10, wk_fk::line_date, {WK_M(wk_user.last_date)}, nullptr, "last-date"},
    {wk_door_sys::seconds_left, "seconds left", 18, 5, wk_fk::line_number, {WK_M(wk_sec_remaining)}, nullptr, "seconds"},
    {wk_door_sys::minutes_left, "minutes left", 19, 5, wk_fk::line_number, {WK_M(wk_min_remaining), WK_M(wk_min_left)}, nullptr, "minutes"},
    {wk_door_sys::graphics, "graphics (GR, NG or 7E)", 20, 2, wk_fk::line_text, {WK_DERIVED(wk_graphics), WK_DERIVED(wk_non_ibm), WK_DERIVED(wk_ANSI)}, wk_then_graphics_code, "graphics", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::page_length, "page length", 21, 3, wk_fk::line_number, {WK_M(wk_page_length), WK_M(wk_user.page_length)}, nullptr, "page-length", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::expert, "expert mode", 22, 1, wk_fk::line_yes_no, {WK_M(wk_expert), WK_M(wk_user.expert)}, nullptr, "expert", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::conferences, "conferences", 23, 0, wk_fk::line_whole, {WK_M(wk_conferences)}, nullptr, "conferences", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::conference, "conference", 24, 3, wk_fk::line_number, {WK_M(wk_current_conf), WK_M(wk_user.current_conf)}, nullptr, "conference", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::expire_date, "expiry date", 25, 10, wk_fk::line_date, {WK_M(wk_user.expire_date)}, nullptr, "expire-date", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::user_record, "users-file record", 26, 5, wk_fk::line_number, {WK_M(wk_user_record)}, nullptr, "record", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::protocol, "protocol", 27, 15, wk_fk::line_text, {WK_M(wk_protocol), WK_M(wk_user.protocol)}, nullptr, "protocol", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::uploads, "uploads", 28, 5, wk_fk::line_text, {WK_M(wk_upload_total)}, nullptr, "uploads", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::downloads, "downloads", 29, 5, wk_fk::line_text, {WK_M(wk_dload_total)}, nullptr, "downloads", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::daily_kbytes, "kilobytes downloaded today", 30, 5, wk_fk::line_text, {WK_M(wk_daily_bytes)}, nullptr, "daily-kbytes", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::dload_limit, "daily download limit", 31, 10, wk_fk::line_number, {WK_M(wk_dload_limit)}, nullptr, "kbytes", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::birthday, "birthday", 32, 8, wk_fk::line_text, {WK_M(wk_caller_bday)}, nullptr, "birthday", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::main_dir, "main directory", 33, 81, wk_fk::line_text, {WK_M(wk_main_dir)}, nullptr, "main-dir", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::gen_dir, "general directory", 34, 81, wk_fk::line_text, {WK_M(wk_gen_dir)}, nullptr, "gen-dir", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::sysop_name, "sysop name", 35, 15, wk_fk::line_text, {WK_M(wk_sysop_name)}, nullptr, "sysop-name", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::sysop_alias, "sysop alias", 36, 15, wk_fk::line_text, {WK_M(wk_sysop_alias)}, nullptr, "sysop-alias", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::event_time, "event time", 37, 5, wk_fk::line_clock, {WK_M(wk_event_time)}, nullptr, "event", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::error_corrected, "error-corrected", 38, 1, wk_fk::line_yes_no, {WK_M(wk_error_connection)}, nullptr, "error-corrected", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::ansi_ng, "ANSI in NG mode", 39, 1, wk_fk::line_yes_no, {WK_M(wk_ansi_ng), WK_DERIVED(wk_ANSI)}, wk_then_or_ansi, "ansi-ng", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::record_lock, "record locking", 40, 1, wk_fk::line_yes_no, {WK_M(wk_record_lock)}, nullptr, "record-lock", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::default_color, "default colour", 41, 2, wk_fk::line_text, {WK_M(wk_default_color)}, nullptr, "default-color", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::time_credit, "time credit", 42, 5, wk_fk::line_number, {WK_M(wk_time_credit)}, nullptr, "credit", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::last_file_scan, "last new-files scan", 43, 8, wk_fk::line_text, {WK_M(wk_last_file_scan)}, nullptr, "last-scan", nullptr, WK_FIELD_OPTIONAL},
    // The door's opening time replaces it, so it is taken as any text.
    {wk_door_sys::time_of_call, "time of this call", 44, 5, wk_fk::line_text, {WK_M(wk_time_logged)}, nullptr, "logon", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::last_call_time, "time of the last call", 45, 5, wk_fk::line_clock, {WK_M(wk_last_called), WK_M(wk_user.last_time)}, nullptr, "last-time", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::daily_files, "files downloaded today", 46, 5, wk_fk::line_text, {WK_M(wk_daily_files)}, nullptr, "daily-files", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::max_files, "files allowed per day", 47, 4, wk_fk::line_text, {WK_M(wk_max_files)}, nullptr, "max-files", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::download_kbytes, "kilobytes downloaded", 48, 10, wk_fk::line_text, {WK_M(wk_download_Kbytes)}, nullptr, "download-kbytes", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::upload_kbytes, "kilobytes uploaded", 49, 10, wk_fk::line_text, {WK_M(wk_upload_Kbytes)}, nullptr, "upload-kbytes", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::comment, "comment", 50, 30, wk_fk::line_text, {WK_M(wk_user.comment1)}, nullptr, "comment", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::doors_opened, "doors opened", 51, 5, wk_fk::line_text, {WK_M(wk_total_doors)}, nullptr, "doors-opened", nullptr, WK_FIELD_OPTIONAL},
    {wk_door_sys::messages_left, "messages left", 52, 5, wk_fk::line_text, {WK_M(wk_msgs_left)}, nullptr, "messages-left", nullptr, WK_FIELD_OPTIONAL},
};
// clang-format on
// A file of exactly this many line ends ends there: the reader stops after
// its last line (the shorter DOOR.SYS files some hosts write).
inline constexpr uint16_t wk_door_sys_short_lengths[] = {31, 35};

// ------------------------------------------------------------ CALLINFO.BBS
// clang-format off
enum class wk_callinfo : uint8_t {
  full_name, speed_code, city, security, minutes_left, monitor, password, user_record, total_calls,
  logon_time, unused_11, conferences, daily_files, max_sec, daily_bytes, dload_limit, phone,
  unused_18, expert, protocol, last_file_scan, total_calls_again, page_length, high_msg, uploads,
  downloads, parity, unused_28, local_flag, port, birthday, dte_speed, name_in_use, error_corrected,
  unused_35, unused_36, node, door_opened,
};
inline constexpr wk_dropfile_field<wk_callinfo> wk_callinfo_layout[] = {
    {wk_callinfo::full_name, "full name", 1, 25, wk_fk::line_text, {WK_M(wk_fullname), WK_M(wk_user.name), WK_DERIVED(wk_firstname)}, wk_then_first_name, "name"},
    {wk_callinfo::speed_code, "speed code (0 to 5)", 2, 1, wk_fk::line_number, {WK_DERIVED(wk_baud_rate), WK_DERIVED(wk_local), WK_DERIVED(wk_port)}, wk_then_speed_code, "speed-code"},
    {wk_callinfo::city, "city", 3, 24, wk_fk::line_text, {WK_M(wk_user.city)}, nullptr, "city"},
    {wk_callinfo::security, "security level", 4, 5, wk_fk::line_number, {WK_M(wk_security_level), WK_M(wk_user.security)}, nullptr, "security"},
    {wk_callinfo::minutes_left, "minutes left", 5, 5, wk_fk::line_number, {WK_M(wk_min_remaining), WK_M(wk_min_left)}, nullptr, "minutes"},
    {wk_callinfo::monitor, "monitor (COLOR or MONO)", 6, 5, wk_fk::line_text, {WK_M(wk_monitor_type), WK_DERIVED(wk_graphics), WK_DERIVED(wk_ANSI)}, wk_then_monitor, "monitor"},
    {wk_callinfo::password, "password", 7, 12, wk_fk::line_text, {WK_SECRET(wk_password), WK_SECRET(wk_user.pwrd)}, nullptr, "password"},
    {wk_callinfo::user_record, "users-file record", 8, 5, wk_fk::line_number, {WK_M(wk_user_record)}, nullptr, "record"},
    {wk_callinfo::total_calls, "total calls", 9, 5, wk_fk::line_number, {WK_M(wk_user.total_calls)}, nullptr, "calls"},
    // The door's opening time replaces it, so it is taken as any text.
    {wk_callinfo::logon_time, "logon time", 10, 5, wk_fk::line_text, {WK_M(wk_time_logged)}, nullptr, "logon"},
    {wk_callinfo::unused_11, "not read", 11, 0, wk_fk::line_unused},
    {wk_callinfo::conferences, "conferences", 12, 0, wk_fk::line_whole, {WK_M(wk_conferences)}, nullptr, "conferences"},
    {wk_callinfo::daily_files, "files downloaded today", 13, 5, wk_fk::line_text, {WK_M(wk_daily_files)}, nullptr, "daily-files"},
    {wk_callinfo::max_sec, "max seconds", 14, 5, wk_fk::line_text, {WK_M(wk_max_sec)}, nullptr, "max-seconds"},
    {wk_callinfo::daily_bytes, "bytes downloaded today", 15, 5, wk_fk::line_text, {WK_M(wk_daily_bytes)}, nullptr, "daily-bytes"},
    {wk_callinfo::dload_limit, "download limit", 16, 10, wk_fk::line_number, {WK_M(wk_dload_limit)}, nullptr, "kbytes"},
    {wk_callinfo::phone, "phone", 17, 13, wk_fk::line_text, {WK_M(wk_user.phone)}, nullptr, "phone"},
    {wk_callinfo::unused_18, "not read", 18, 0, wk_fk::line_unused},
    {wk_callinfo::expert, "expert mode", 19, 1, wk_fk::line_yes_no, {WK_M(wk_expert)}, nullptr, "expert"},
    {wk_callinfo::protocol, "protocol", 20, 15, wk_fk::line_text, {WK_M(wk_protocol)}, nullptr, "protocol"},
    {wk_callinfo::last_file_scan, "last new-files scan", 21, 8, wk_fk::line_text, {WK_M(wk_last_file_scan)}, nullptr, "last-scan"},
    {wk_callinfo::total_calls_again, "total calls", 22, 5, wk_fk::line_number, {WK_M(wk_user.total_calls)}, nullptr, "calls-again"},
    {wk_callinfo::page_length, "page length", 23, 3, wk_fk::line_number, {WK_M(wk_page_length), WK_M(wk_user.page_length)}, nullptr, "page-length"},
    {wk_callinfo::high_msg, "highest message read", 24, 10, wk_fk::line_text, {WK_M(wk_high_msg)}, nullptr, "high-msg"},
    {wk_callinfo::uploads, "uploads", 25, 5, wk_fk::line_text, {WK_M(wk_upload_total)}, nullptr, "uploads"},
    {wk_callinfo::downloads, "downloads", 26, 5, wk_fk::line_text, {WK_M(wk_dload_total)}, nullptr, "downloads"},
    {wk_callinfo::parity, "data bits", 27, 1, wk_fk::line_char, {WK_M(wk_parity)}, nullptr, "data-bits"},
    {wk_callinfo::unused_28, "not read", 28, 0, wk_fk::line_unused},
    {wk_callinfo::local_flag, "local (L) or remote", 29, 1, wk_fk::line_char, {WK_DERIVED(wk_local), WK_DERIVED(wk_baud_rate)}, wk_then_local_flag, "local"},
    {wk_callinfo::port, "port COMn", 30, 4, wk_fk::line_port, {WK_M(wk_aport), WK_M(wk_port)}, nullptr, "port"},
    {wk_callinfo::birthday, "birthday", 31, 8, wk_fk::line_text, {WK_M(wk_caller_bday)}, nullptr, "birthday", nullptr, WK_FIELD_OPTIONAL},
    {wk_callinfo::dte_speed, "DTE speed", 32, 10, wk_fk::line_speed, {WK_M(wk_bps_open)}, nullptr, "dte", nullptr, WK_FIELD_OPTIONAL},
    {wk_callinfo::name_in_use, "name in use (F: no)", 33, 1, wk_fk::line_char, {WK_DERIVED(wk_name_in_use)}, wk_then_name_in_use, "name-in-use", nullptr, WK_FIELD_OPTIONAL},
    {wk_callinfo::error_corrected, "error-corrected", 34, 1, wk_fk::line_yes_no, {WK_M(wk_error_connection)}, nullptr, "error-corrected", nullptr, WK_FIELD_OPTIONAL},
    {wk_callinfo::unused_35, "not read", 35, 0, wk_fk::line_unused, {}, nullptr, nullptr, nullptr, WK_FIELD_OPTIONAL},
    {wk_callinfo::unused_36, "not read", 36, 0, wk_fk::line_unused, {}, nullptr, nullptr, nullptr, WK_FIELD_OPTIONAL},
    {wk_callinfo::node, "node", 37, 3, wk_fk::line_text, {WK_M(wk_node)}, nullptr, "node", nullptr, WK_FIELD_OPTIONAL},
    {wk_callinfo::door_opened, "door opened", 38, 5, wk_fk::line_text, {WK_M(wk_door_opened)}, nullptr, "door-opened", nullptr, WK_FIELD_OPTIONAL},
};
// clang-format on

// ------------------------------------------------------------ DORINFOn.DEF
// clang-format off
enum class wk_dorinfo : uint8_t {
  bbs_name, sysop_first, sysop_last, port, speed, unused_6, first_name, last_name, city, graphics,
  security, minutes_left,
};
inline constexpr wk_dropfile_field<wk_dorinfo> wk_dorinfo_layout[] = {
    {wk_dorinfo::bbs_name, "BBS name", 1, 63, wk_fk::line_text, {WK_M(wk_BBSname)}, nullptr, "bbs-name"},
    {wk_dorinfo::sysop_first, "sysop first name", 2, 25, wk_fk::line_text, {WK_M(wk_sysop_name)}, nullptr, "sysop-first"},
    {wk_dorinfo::sysop_last, "sysop last name", 3, 25, wk_fk::line_text, {WK_DERIVED(wk_sysop_name)}, wk_then_join_sysop, "sysop-last"},
    {wk_dorinfo::port, "port COMn", 4, 4, wk_fk::line_port, {WK_M(wk_aport), WK_M(wk_port), WK_DERIVED(wk_baud_rate)}, wk_then_port_local, "port"},
    {wk_dorinfo::speed, "speed and parameters", 5, 10, wk_fk::line_speed, {WK_M(wk_baud_rate)}, nullptr, "speed", nullptr, WK_FIELD_AFTER_LOCAL},
    {wk_dorinfo::unused_6, "not read", 6, 0, wk_fk::line_unused},
    {wk_dorinfo::first_name, "first name", 7, 25, wk_fk::line_text, {WK_M(wk_fullname), WK_M(wk_firstname)}, nullptr, "first"},  // wk_firstname holds 15
    {wk_dorinfo::last_name, "last name", 8, 25, wk_fk::line_text, {WK_DERIVED(wk_fullname)}, wk_then_join_full_name, "last"},
    {wk_dorinfo::city, "city", 9, 24, wk_fk::line_text, {WK_M(wk_user.city)}, nullptr, "city"},
    {wk_dorinfo::graphics, "graphics number", 10, 15, wk_fk::line_number, {WK_DERIVED(wk_graphics), WK_DERIVED(wk_non_ibm), WK_DERIVED(wk_ANSI)}, wk_then_dorinfo_graphics, "graphics"},
    {wk_dorinfo::security, "security level", 11, 5, wk_fk::line_number, {WK_M(wk_security_level), WK_M(wk_user.security)}, nullptr, "security"},
    {wk_dorinfo::minutes_left, "minutes left", 12, 5, wk_fk::line_number, {WK_M(wk_min_remaining), WK_M(wk_min_left)}, nullptr, "minutes"},
};
// clang-format on

// ------------------------------------------------------------- GENERIC.SYS
enum class wk_generic_sys : uint8_t { sysop_name, port, minutes_left };
// clang-format off
inline constexpr wk_dropfile_field<wk_generic_sys> wk_generic_sys_layout[] = {
    {wk_generic_sys::sysop_name, "sysop name", 1, 15, wk_fk::line_text, {WK_M(wk_sysop_name)}, nullptr, "sysop-name"},
    {wk_generic_sys::port, "port COMn:", 2, 5, wk_fk::line_port, {WK_M(wk_aport), WK_M(wk_port), WK_DERIVED(wk_baud_rate)}, wk_then_port_local, "port"},
    {wk_generic_sys::minutes_left, "minutes left", 3, 5, wk_fk::line_number, {WK_M(wk_min_remaining), WK_M(wk_min_left)}, nullptr, "minutes"},
};
// clang-format on

// -------------------------------------------------------------- DOOR32.SYS
// clang-format off
enum class wk_door32_sys : uint8_t {
  comm_type, handle, speed, bbs_name, user_record, full_name, alias, security, minutes_left,
  emulation, node,
};
inline constexpr wk_dropfile_field<wk_door32_sys> wk_door32_sys_layout[] = {
    {wk_door32_sys::comm_type, "comm type (0 local, 1 serial, 2 telnet)", 1, 15, wk_fk::line_number, {WK_M(wk_comm_type), WK_DERIVED(wk_port), WK_DERIVED(wk_aport)}, wk_then_comm_type, "comm-type"},
    {wk_door32_sys::handle, "the connection's handle", 2, 15, wk_fk::line_number, {WK_DERIVED(wk_comm_handle)}, wk_then_comm_handle, "handle"},
    {wk_door32_sys::speed, "connect speed", 3, 10, wk_fk::line_speed, {WK_M(wk_baud_rate)}, nullptr, "speed", nullptr, WK_FIELD_AFTER_LOCAL},
    {wk_door32_sys::bbs_name, "BBS name", 4, 63, wk_fk::line_text, {WK_M(wk_BBSname)}, nullptr, "bbs-name"},
    {wk_door32_sys::user_record, "user record", 5, 5, wk_fk::line_number, {WK_M(wk_user_record)}, nullptr, "record"},
    {wk_door32_sys::full_name, "real name", 6, 25, wk_fk::line_text, {WK_M(wk_fullname), WK_M(wk_user.name), WK_DERIVED(wk_firstname)}, wk_then_first_name, "name"},
    {wk_door32_sys::alias, "alias", 7, 25, wk_fk::line_text, {WK_M(wk_alias)}, nullptr, "alias"},
    {wk_door32_sys::security, "security level", 8, 5, wk_fk::line_number, {WK_M(wk_security_level), WK_M(wk_user.security)}, nullptr, "security"},
    {wk_door32_sys::minutes_left, "minutes left", 9, 5, wk_fk::line_number, {WK_M(wk_min_remaining), WK_M(wk_min_left)}, nullptr, "minutes"},
    {wk_door32_sys::emulation, "emulation (0 ASCII, 1 ANSI, ...)", 10, 3, wk_fk::line_number, {WK_DERIVED(wk_graphics), WK_DERIVED(wk_non_ibm), WK_DERIVED(wk_ANSI)}, wk_then_emulation, "emulation", nullptr, WK_FIELD_OPTIONAL},
    {wk_door32_sys::node, "node", 11, 3, wk_fk::line_text, {WK_M(wk_node)}, nullptr, "node", nullptr, WK_FIELD_OPTIONAL},
};
// clang-format on

// ---------------------------------------------------------------- lookups
// A layout's row by its name.
constexpr const wk_dropfile_field<wk_pcbsys>& wk_field(wk_pcbsys id) {
  return wk_pcbsys_layout[size_t(id)];
}
constexpr const wk_dropfile_field<wk_pcb14>& wk_field(wk_pcb14 id) {
  return wk_pcb14_layout[size_t(id)];
}
constexpr const wk_dropfile_field<wk_pcb12>& wk_field(wk_pcb12 id) {
  return wk_pcb12_layout[size_t(id)];
}
constexpr const wk_dropfile_field<wk_door_sys>& wk_field(wk_door_sys id) {
  return wk_door_sys_layout[size_t(id)];
}
constexpr const wk_dropfile_field<wk_callinfo>& wk_field(wk_callinfo id) {
  return wk_callinfo_layout[size_t(id)];
}
constexpr const wk_dropfile_field<wk_dorinfo>& wk_field(wk_dorinfo id) {
  return wk_dorinfo_layout[size_t(id)];
}
constexpr const wk_dropfile_field<wk_generic_sys>& wk_field(wk_generic_sys id) {
  return wk_generic_sys_layout[size_t(id)];
}
constexpr const wk_dropfile_field<wk_door32_sys>& wk_field(wk_door32_sys id) {
  return wk_door32_sys_layout[size_t(id)];
}

// The checks every layout passes when it is compiled: each row stands
// where its name says, so wk_field finds it; the bytes of PCBOARD.SYS are
// covered field after field without a gap or an overlap, a text drop file
// has one row for each of its lines, and once a row may be missing, so may
// every row after it.
template <typename Id, size_t N>
constexpr bool wk_rows_in_place(const wk_dropfile_field<Id> (&layout)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (size_t(layout[i].id) != i) return false;
    if (i > 0 && (layout[i - 1].flags & WK_FIELD_OPTIONAL) &&
        !(layout[i].flags & WK_FIELD_OPTIONAL))
      return false;
  }
  return true;
}
template <typename Id, size_t N>
constexpr bool wk_bytes_in_order(const wk_dropfile_field<Id> (&layout)[N], uint16_t first) {
  for (size_t i = 0; i < N; ++i) {
    if (layout[i].at != (i == 0 ? first : layout[i - 1].at + layout[i - 1].width)) return false;
  }
  return wk_rows_in_place(layout);
}
template <typename Id, size_t N>
constexpr bool wk_lines_in_order(const wk_dropfile_field<Id> (&layout)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (layout[i].at != i + 1) return false;
  }
  return wk_rows_in_place(layout);
}

// The byte just past a binary layout's last field.
template <typename Id, size_t N>
constexpr uint16_t wk_layout_end(const wk_dropfile_field<Id> (&layout)[N]) {
  return uint16_t(layout[N - 1].at + layout[N - 1].width);
}
// The lines of a text layout.
template <typename Id, size_t N>
constexpr uint16_t wk_layout_lines(const wk_dropfile_field<Id> (&)[N]) {
  return uint16_t(N);
}
// The bytes or lines a file must hold: up to the last row that may not be
// missing.
template <typename Id, size_t N>
constexpr uint16_t wk_layout_needs(const wk_dropfile_field<Id> (&layout)[N]) {
  for (size_t i = N; i > 0; --i) {
    const auto& row = layout[i - 1];
    if (!(row.flags & WK_FIELD_OPTIONAL))
      return uint16_t(row.kind >= wk_fk::line_text ? row.at : row.at + row.width);
  }
  return 0;
}

static_assert(wk_bytes_in_order(wk_pcbsys_layout, 0));
static_assert(wk_bytes_in_order(wk_pcb14_layout, wk_layout_end(wk_pcbsys_layout)));
static_assert(wk_bytes_in_order(wk_pcb12_layout, wk_layout_end(wk_pcbsys_layout)));
static_assert(wk_lines_in_order(wk_door_sys_layout) && wk_lines_in_order(wk_callinfo_layout) &&
              wk_lines_in_order(wk_dorinfo_layout) && wk_lines_in_order(wk_generic_sys_layout) &&
              wk_lines_in_order(wk_door32_sys_layout));
// A DOOR.SYS needs its lines up to the caller's minutes left.
static_assert(wk_layout_needs(wk_door_sys_layout) == wk_field(wk_door_sys::minutes_left).at);

// ---------------------------------------------------- PCBOARD.SYS as a whole
constexpr uint16_t WK_PCB14_SIZE = wk_layout_end(wk_pcb14_layout);  // 129
constexpr uint16_t WK_PCB12_SIZE = wk_layout_end(wk_pcb12_layout);  // 128
// The 14 layout has the colon of its event time here; the 12 layout not.
constexpr uint16_t WK_PCBSYS_LAYOUT_BYTE = wk_field(wk_pcb14::event_time).at + 2;  // 114
// Node byte 255: the node number is the word in the file's last two bytes.
constexpr uint8_t WK_PCB14_NODE_AT_END = 255;
// The caller's part of the file, after the bytes both layouts begin with:
// a door whose caller leaves the system blanks it (up to byte 127), and a
// file whose first 20 of these bytes are spaces has nobody in it.
constexpr uint16_t WK_PCBSYS_CALLER_FIRST = wk_layout_end(wk_pcbsys_layout);  // 9
constexpr uint16_t WK_PCBSYS_CALLER_LAST = 127;
constexpr uint16_t WK_PCBSYS_BLANK_TEST_SIZE = 20;

// ------------------------------------------------------ one field, by kind
// Checks a field's bytes (a PCBOARD.SYS field of `width` bytes, or a line
// of `length` characters) against its kind. On success fills value (its
// text points into bytes) and returns null; otherwise returns what is
// wrong, for a message ("is not COMn or COMn:").
const char* wk_field_check(wk_field_kind kind, const char* allowed, const uint8_t* bytes,
                           uint16_t length, wk_value* value);
// Stores a value into a member: a text cut to `width` characters (0: no
// limit) and the member's capacity, a number saturated to the member's
// range, a character, raw bytes. Returns 9 when a conference text cannot
// be allocated, else 0.
int16_t wk_member_store(const wk_member& member, const wk_value& value, uint16_t width);
// What a number member holds.
int64_t wk_member_number(const wk_member& member);
// A member's value as wicket-info shows it: a text quoted, bytes beyond
// printable ASCII as \xNN, a secret as its length only.
void wk_member_show(const wk_member& member, char* out, size_t capacity);
// Writes a value into a PCBOARD.SYS image field: a flag as "-1" or " 0",
// a word low byte first, a letter or digit as its character, a text
// padded with spaces.
void wk_field_encode(wk_field_kind kind, uint8_t* bytes, uint16_t width, int64_t number,
                     const char* text);
// Bytes quoted the same way.
void wk_quote(const uint8_t* bytes, size_t n, char* out, size_t capacity);
