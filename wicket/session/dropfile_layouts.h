// The drop files' layouts: one table per layout, one row per field, with
// the field's name, where it is (its byte offset in PCBOARD.SYS, its line
// in a text drop file, counted from 1), its width and how it is written.
// The readers, the write-back at closing, the sysop toggles, the tools and
// the tests all find a field here, by its name in the layout's enum:
// wk_field(wk_pcb14::time_credit).at is the time credit's offset.
#pragma once

#include <cstddef>
#include <cstdint>

// How a field is written in the file.
enum class wk_field_kind : uint8_t {
  // PCBOARD.SYS
  flag,    // two characters, "-1" on, " 0" off
  letter,  // one character
  byte,    // one binary byte
  word,    // 16-bit binary, low byte first
  text,    // characters padded with spaces
  raw,     // bytes as they are
  mbf,     // Microsoft Binary Format single
  // text drop files: a line taken as ...
  line_text,    // its first `width` characters
  line_number,  // a decimal number in its first `width` characters
  line_letter,  // Y or N
  line_char,    // its first character, a code
  line_date,    // MM-DD-YY
  line_port,    // COMn or COMn:, the port digit fourth
  line_whole,   // the whole line
  unused,       // bytes or a line not read
};

template <typename Id>
struct wk_dropfile_field {
  Id id;             // the row's own name, in its place (checked below)
  const char* name;  // what the field holds
  uint16_t at;       // byte offset, or line from 1
  uint16_t width;    // bytes, or characters taken from the line
  wk_field_kind kind;
};

// ------------------------------------------------------------- PCBOARD.SYS
// The bytes both layouts begin with.
enum class wk_pcbsys : uint8_t { display, printer, pagebell, callalarm, sysop_next };
inline constexpr wk_dropfile_field<wk_pcbsys> wk_pcbsys_layout[] = {
    {wk_pcbsys::display, "display", 0, 2, wk_field_kind::flag},
    {wk_pcbsys::printer, "printer", 2, 2, wk_field_kind::flag},
    {wk_pcbsys::pagebell, "page bell", 4, 2, wk_field_kind::flag},
    {wk_pcbsys::callalarm, "caller alarm", 6, 2, wk_field_kind::flag},
    {wk_pcbsys::sysop_next, "sysop next", 8, 1, wk_field_kind::letter},  // space, N or X
};

// The PCBoard 14 layout, from byte 9.
// clang-format off
enum class wk_pcb14 : uint8_t {
  error_corrected, graphics, node_chat, dte_speed, speed, user_record, first_name, password,
  logon_minute, prev_used, logon_time, time_limit, dload_limit, conference, conf_joined,
  conf_scanned, time_added, time_credit, language, full_name, min_left, node, event_time,
  event_active, event_slide, mem_msg, port, reserved, ansi,
};
// clang-format on
inline constexpr wk_dropfile_field<wk_pcb14> wk_pcb14_layout[] = {
    {wk_pcb14::error_corrected, "error-corrected connection", 9, 2, wk_field_kind::flag},
    {wk_pcb14::graphics, "graphics (Y, N or 7)", 11, 1, wk_field_kind::letter},
    {wk_pcb14::node_chat, "node chat", 12, 1, wk_field_kind::letter},
    {wk_pcb14::dte_speed, "DTE speed", 13, 5, wk_field_kind::text},
    {wk_pcb14::speed, "connect speed", 18, 5, wk_field_kind::text},
    {wk_pcb14::user_record, "users-file record", 23, 2, wk_field_kind::word},
    {wk_pcb14::first_name, "first name", 25, 15, wk_field_kind::text},
    {wk_pcb14::password, "password", 40, 12, wk_field_kind::text},
    {wk_pcb14::logon_minute, "logon minute of the day", 52, 2, wk_field_kind::word},
    {wk_pcb14::prev_used, "minutes used earlier, negated", 54, 2, wk_field_kind::word},
    {wk_pcb14::logon_time, "logon time HH:MM", 56, 5, wk_field_kind::text},
    {wk_pcb14::time_limit, "minutes allowed", 61, 2, wk_field_kind::word},
    {wk_pcb14::dload_limit, "download limit, kilobytes", 63, 2, wk_field_kind::word},
    {wk_pcb14::conference, "conference", 65, 1, wk_field_kind::byte},
    {wk_pcb14::conf_joined, "conferences joined", 66, 5, wk_field_kind::raw},
    {wk_pcb14::conf_scanned, "conferences scanned", 71, 5, wk_field_kind::raw},
    {wk_pcb14::time_added, "conference add time", 76, 2, wk_field_kind::word},
    {wk_pcb14::time_credit, "time credit, minutes", 78, 2, wk_field_kind::word},
    {wk_pcb14::language, "language", 80, 4, wk_field_kind::text},
    {wk_pcb14::full_name, "full name", 84, 25, wk_field_kind::text},
    {wk_pcb14::min_left, "minutes left", 109, 2, wk_field_kind::word},
    {wk_pcb14::node, "node", 111, 1, wk_field_kind::byte},
    {wk_pcb14::event_time, "event time HH:MM", 112, 5, wk_field_kind::text},
    {wk_pcb14::event_active, "event active", 117, 2, wk_field_kind::flag},
    {wk_pcb14::event_slide, "event slides", 119, 2, wk_field_kind::flag},
    {wk_pcb14::mem_msg, "memorized message", 121, 4, wk_field_kind::raw},
    {wk_pcb14::port, "port digit", 125, 1, wk_field_kind::letter},
    {wk_pcb14::reserved, "reserved", 126, 2, wk_field_kind::unused},
    {wk_pcb14::ansi, "ANSI", 128, 1, wk_field_kind::byte},
};

// The PCBoard 12 layout, from byte 9.
// clang-format off
enum class wk_pcb12 : uint8_t {
  reserved_9, speed, full_name, reserved_39, first_name, graphics, password, user_record,
  logon_seconds, time_allowed, reserved_80, logon_time, conference, reserved_91, time_added,
  reserved_111, time_credit, language, error_corrected, node_chat,
};
// clang-format on
inline constexpr wk_dropfile_field<wk_pcb12> wk_pcb12_layout[] = {
    {wk_pcb12::reserved_9, "reserved", 9, 1, wk_field_kind::unused},
    {wk_pcb12::speed, "connect speed", 10, 4, wk_field_kind::text},
    {wk_pcb12::full_name, "full name", 14, 25, wk_field_kind::text},
    {wk_pcb12::reserved_39, "reserved", 39, 2, wk_field_kind::unused},
    {wk_pcb12::first_name, "first name", 41, 15, wk_field_kind::text},
    {wk_pcb12::graphics, "graphics", 56, 2, wk_field_kind::flag},  // "7" and a zero: non-IBM
    {wk_pcb12::password, "password", 58, 12, wk_field_kind::text},
    {wk_pcb12::user_record, "users-file record", 70, 2, wk_field_kind::word},
    {wk_pcb12::logon_seconds, "logon second of the day", 72, 4, wk_field_kind::mbf},
    {wk_pcb12::time_allowed, "seconds allowed", 76, 4, wk_field_kind::mbf},
    {wk_pcb12::reserved_80, "reserved", 80, 4, wk_field_kind::unused},
    {wk_pcb12::logon_time, "logon time HH:MM", 84, 5, wk_field_kind::text},
    {wk_pcb12::conference, "conference", 89, 2, wk_field_kind::word},
    {wk_pcb12::reserved_91, "reserved", 91, 18, wk_field_kind::unused},
    {wk_pcb12::time_added, "conference add time", 109, 2, wk_field_kind::word},
    {wk_pcb12::reserved_111, "reserved", 111, 8, wk_field_kind::unused},
    {wk_pcb12::time_credit, "time credit, minutes", 119, 2, wk_field_kind::word},
    {wk_pcb12::language, "language", 121, 4, wk_field_kind::text},
    {wk_pcb12::error_corrected, "error-corrected connection", 125, 2, wk_field_kind::flag},
    {wk_pcb12::node_chat, "node chat", 127, 1, wk_field_kind::letter},
};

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
// clang-format on
inline constexpr wk_dropfile_field<wk_door_sys> wk_door_sys_layout[] = {
    {wk_door_sys::port, "port COMn:", 1, 5, wk_field_kind::line_port},
    {wk_door_sys::speed, "connect speed", 2, 5, wk_field_kind::line_text},
    {wk_door_sys::parity, "data bits", 3, 1, wk_field_kind::line_char},
    {wk_door_sys::node, "node", 4, 3, wk_field_kind::line_text},
    {wk_door_sys::dte_speed, "DTE speed", 5, 5, wk_field_kind::line_text},
    {wk_door_sys::display, "screen display", 6, 1, wk_field_kind::line_letter},
    {wk_door_sys::printer, "printer", 7, 1, wk_field_kind::line_letter},
    {wk_door_sys::pagebell, "page bell", 8, 1, wk_field_kind::line_letter},
    {wk_door_sys::callalarm, "caller alarm", 9, 1, wk_field_kind::line_letter},
    {wk_door_sys::full_name, "full name", 10, 25, wk_field_kind::line_text},
    {wk_door_sys::city, "city", 11, 24, wk_field_kind::line_text},
    {wk_door_sys::home_phone, "home phone", 12, 13, wk_field_kind::line_text},
    {wk_door_sys::data_phone, "data phone", 13, 13, wk_field_kind::line_text},
    {wk_door_sys::password, "password", 14, 12, wk_field_kind::line_text},
    {wk_door_sys::security, "security level", 15, 5, wk_field_kind::line_text},
    {wk_door_sys::total_calls, "total calls", 16, 5, wk_field_kind::line_number},
    {wk_door_sys::last_date, "last call date", 17, 8, wk_field_kind::line_date},
    {wk_door_sys::seconds_left, "seconds left", 18, 5, wk_field_kind::line_text},
    {wk_door_sys::minutes_left, "minutes left", 19, 5, wk_field_kind::line_text},
    {wk_door_sys::graphics, "graphics (GR, NG or 7E)", 20, 2, wk_field_kind::line_text},
    {wk_door_sys::page_length, "page length", 21, 3, wk_field_kind::line_number},
    {wk_door_sys::expert, "expert mode", 22, 1, wk_field_kind::line_letter},
    {wk_door_sys::conferences, "conferences", 23, 0, wk_field_kind::line_whole},
    {wk_door_sys::conference, "conference", 24, 3, wk_field_kind::line_number},
    {wk_door_sys::expire_date, "expiry date", 25, 8, wk_field_kind::line_date},
    {wk_door_sys::user_record, "users-file record", 26, 5, wk_field_kind::line_number},
    {wk_door_sys::protocol, "protocol", 27, 15, wk_field_kind::line_text},
    {wk_door_sys::uploads, "uploads", 28, 5, wk_field_kind::line_text},
    {wk_door_sys::downloads, "downloads", 29, 5, wk_field_kind::line_text},
    {wk_door_sys::daily_kbytes, "kilobytes downloaded today", 30, 5, wk_field_kind::line_text},
    {wk_door_sys::dload_limit, "daily download limit", 31, 5, wk_field_kind::line_number},
    {wk_door_sys::birthday, "birthday", 32, 8, wk_field_kind::line_text},
    {wk_door_sys::main_dir, "main directory", 33, 81, wk_field_kind::line_text},
    {wk_door_sys::gen_dir, "general directory", 34, 81, wk_field_kind::line_text},
    {wk_door_sys::sysop_name, "sysop name", 35, 15, wk_field_kind::line_text},
    {wk_door_sys::sysop_alias, "sysop alias", 36, 15, wk_field_kind::line_text},
    {wk_door_sys::event_time, "event time", 37, 5, wk_field_kind::line_text},
    {wk_door_sys::error_corrected, "error-corrected", 38, 1, wk_field_kind::line_letter},
    {wk_door_sys::ansi_ng, "ANSI in NG mode", 39, 1, wk_field_kind::line_letter},
    {wk_door_sys::record_lock, "record locking", 40, 1, wk_field_kind::line_letter},
    {wk_door_sys::default_color, "default colour", 41, 2, wk_field_kind::line_text},
    {wk_door_sys::time_credit, "time credit", 42, 5, wk_field_kind::line_number},
    {wk_door_sys::last_file_scan, "last new-files scan", 43, 8, wk_field_kind::line_text},
    {wk_door_sys::time_of_call, "time of this call", 44, 5, wk_field_kind::line_text},
    {wk_door_sys::last_call_time, "time of the last call", 45, 5, wk_field_kind::line_text},
    {wk_door_sys::daily_files, "files downloaded today", 46, 5, wk_field_kind::line_text},
    {wk_door_sys::max_files, "files allowed per day", 47, 4, wk_field_kind::line_text},
    {wk_door_sys::download_kbytes, "kilobytes downloaded", 48, 10, wk_field_kind::line_text},
    {wk_door_sys::upload_kbytes, "kilobytes uploaded", 49, 10, wk_field_kind::line_text},
    {wk_door_sys::comment, "comment", 50, 30, wk_field_kind::line_text},
    {wk_door_sys::doors_opened, "doors opened", 51, 5, wk_field_kind::line_text},
    {wk_door_sys::messages_left, "messages left", 52, 5, wk_field_kind::line_text},
};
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
// clang-format on
inline constexpr wk_dropfile_field<wk_callinfo> wk_callinfo_layout[] = {
    {wk_callinfo::full_name, "full name", 1, 25, wk_field_kind::line_text},
    {wk_callinfo::speed_code, "speed code", 2, 1, wk_field_kind::line_char},
    {wk_callinfo::city, "city", 3, 24, wk_field_kind::line_text},
    {wk_callinfo::security, "security level", 4, 5, wk_field_kind::line_text},
    {wk_callinfo::minutes_left, "minutes left", 5, 5, wk_field_kind::line_text},
    {wk_callinfo::monitor, "monitor (COLOR or MONO)", 6, 5, wk_field_kind::line_text},
    {wk_callinfo::password, "password", 7, 12, wk_field_kind::line_text},
    {wk_callinfo::user_record, "users-file record", 8, 5, wk_field_kind::line_number},
    {wk_callinfo::total_calls, "total calls", 9, 5, wk_field_kind::line_number},
    {wk_callinfo::logon_time, "logon time", 10, 5, wk_field_kind::line_text},
    {wk_callinfo::unused_11, "not read", 11, 0, wk_field_kind::unused},
    {wk_callinfo::conferences, "conferences", 12, 0, wk_field_kind::line_whole},
    {wk_callinfo::daily_files, "files downloaded today", 13, 5, wk_field_kind::line_text},
    {wk_callinfo::max_sec, "max seconds", 14, 5, wk_field_kind::line_text},
    {wk_callinfo::daily_bytes, "bytes downloaded today", 15, 5, wk_field_kind::line_text},
    {wk_callinfo::dload_limit, "download limit", 16, 5, wk_field_kind::line_number},
    {wk_callinfo::phone, "phone", 17, 13, wk_field_kind::line_text},
    {wk_callinfo::unused_18, "not read", 18, 0, wk_field_kind::unused},
    {wk_callinfo::expert, "expert mode", 19, 1, wk_field_kind::line_letter},
    {wk_callinfo::protocol, "protocol", 20, 15, wk_field_kind::line_text},
    {wk_callinfo::last_file_scan, "last new-files scan", 21, 8, wk_field_kind::line_text},
    {wk_callinfo::total_calls_again, "total calls", 22, 5, wk_field_kind::line_number},
    {wk_callinfo::page_length, "page length", 23, 3, wk_field_kind::line_number},
    {wk_callinfo::high_msg, "highest message read", 24, 10, wk_field_kind::line_text},
    {wk_callinfo::uploads, "uploads", 25, 5, wk_field_kind::line_text},
    {wk_callinfo::downloads, "downloads", 26, 5, wk_field_kind::line_text},
    {wk_callinfo::parity, "data bits", 27, 1, wk_field_kind::line_char},
    {wk_callinfo::unused_28, "not read", 28, 0, wk_field_kind::unused},
    {wk_callinfo::local_flag, "local (L) or remote", 29, 1, wk_field_kind::line_char},
    {wk_callinfo::port, "port COMn", 30, 4, wk_field_kind::line_port},
    {wk_callinfo::birthday, "birthday", 31, 8, wk_field_kind::line_text},
    {wk_callinfo::dte_speed, "DTE speed", 32, 5, wk_field_kind::line_text},
    {wk_callinfo::name_in_use, "name in use (F: no)", 33, 1, wk_field_kind::line_char},
    {wk_callinfo::error_corrected, "error-corrected", 34, 1, wk_field_kind::line_letter},
    {wk_callinfo::unused_35, "not read", 35, 0, wk_field_kind::unused},
    {wk_callinfo::unused_36, "not read", 36, 0, wk_field_kind::unused},
    {wk_callinfo::node, "node", 37, 3, wk_field_kind::line_text},
    {wk_callinfo::door_opened, "door opened", 38, 5, wk_field_kind::line_text},
};

// ------------------------------------------------------------ DORINFOn.DEF
// clang-format off
enum class wk_dorinfo : uint8_t {
  bbs_name, sysop_first, sysop_last, port, speed, unused_6, first_name, last_name, city, graphics,
  security, minutes_left,
};
// clang-format on
inline constexpr wk_dropfile_field<wk_dorinfo> wk_dorinfo_layout[] = {
    {wk_dorinfo::bbs_name, "BBS name", 1, 63, wk_field_kind::line_text},
    {wk_dorinfo::sysop_first, "sysop first name", 2, 25, wk_field_kind::line_text},
    {wk_dorinfo::sysop_last, "sysop last name", 3, 25, wk_field_kind::line_text},
    {wk_dorinfo::port, "port COMn", 4, 4, wk_field_kind::line_port},
    {wk_dorinfo::speed, "speed and parameters", 5, 5, wk_field_kind::line_text},
    {wk_dorinfo::unused_6, "not read", 6, 0, wk_field_kind::unused},
    {wk_dorinfo::first_name, "first name", 7, 15, wk_field_kind::line_text},
    {wk_dorinfo::last_name, "last name", 8, 25, wk_field_kind::line_text},
    {wk_dorinfo::city, "city", 9, 24, wk_field_kind::line_text},
    {wk_dorinfo::graphics, "graphics number", 10, 15, wk_field_kind::line_number},
    {wk_dorinfo::security, "security level", 11, 5, wk_field_kind::line_text},
    {wk_dorinfo::minutes_left, "minutes left", 12, 5, wk_field_kind::line_text},
};

// ------------------------------------------------------------- GENERIC.SYS
enum class wk_generic_sys : uint8_t { sysop_name, port, minutes_left };
inline constexpr wk_dropfile_field<wk_generic_sys> wk_generic_sys_layout[] = {
    {wk_generic_sys::sysop_name, "sysop name", 1, 15, wk_field_kind::line_text},
    {wk_generic_sys::port, "port COMn:", 2, 5, wk_field_kind::line_port},
    {wk_generic_sys::minutes_left, "minutes left", 3, 5, wk_field_kind::line_text},
};

// -------------------------------------------------------------- DOOR32.SYS
// clang-format off
enum class wk_door32_sys : uint8_t {
  comm_type, handle, speed, bbs_name, user_record, full_name, alias, security, minutes_left,
  emulation, node,
};
// clang-format on
inline constexpr wk_dropfile_field<wk_door32_sys> wk_door32_sys_layout[] = {
    {wk_door32_sys::comm_type, "comm type (0 local, 1 serial, 2 telnet)", 1, 15,
     wk_field_kind::line_number},
    {wk_door32_sys::handle, "the connection's handle", 2, 15, wk_field_kind::line_number},
    {wk_door32_sys::speed, "connect speed", 3, 5, wk_field_kind::line_text},
    {wk_door32_sys::bbs_name, "BBS name", 4, 63, wk_field_kind::line_text},
    {wk_door32_sys::user_record, "user record", 5, 5, wk_field_kind::line_number},
    {wk_door32_sys::full_name, "real name", 6, 25, wk_field_kind::line_text},
    {wk_door32_sys::alias, "alias", 7, 25, wk_field_kind::line_text},
    {wk_door32_sys::security, "security level", 8, 5, wk_field_kind::line_text},
    {wk_door32_sys::minutes_left, "minutes left", 9, 5, wk_field_kind::line_text},
    {wk_door32_sys::emulation, "emulation (0 ASCII, 1 ANSI, ...)", 10, 3,
     wk_field_kind::line_number},
    {wk_door32_sys::node, "node", 11, 3, wk_field_kind::line_text},
};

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
// covered field after field without a gap or an overlap, and a text drop
// file has one row for each of its lines.
template <typename Id, size_t N>
constexpr bool wk_rows_in_place(const wk_dropfile_field<Id> (&layout)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (size_t(layout[i].id) != i) return false;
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

static_assert(wk_bytes_in_order(wk_pcbsys_layout, 0));
static_assert(wk_bytes_in_order(wk_pcb14_layout, wk_layout_end(wk_pcbsys_layout)));
static_assert(wk_bytes_in_order(wk_pcb12_layout, wk_layout_end(wk_pcbsys_layout)));
static_assert(wk_lines_in_order(wk_door_sys_layout) && wk_lines_in_order(wk_callinfo_layout) &&
              wk_lines_in_order(wk_dorinfo_layout) && wk_lines_in_order(wk_generic_sys_layout) &&
              wk_lines_in_order(wk_door32_sys_layout));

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
