// The line-oriented drop files of other BBS programs (DOOR.SYS,
// CALLINFO.BBS, DORINFOn.DEF, GENERIC.SYS, DOOR32.SYS) and the no-file
// record. Each is read whole and cut into lines; every field is taken from
// the line its layout gives it (wicket/session/dropfile_layouts.h). A line
// ends at CR LF or at a lone LF (Linux hosts write those); a lone CR is an
// ordinary character. Nothing is taken past the end of a line, and lines
// missing at the end of the file leave their members as they were.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "wicket/session/session.h"

namespace {

constexpr uint8_t kCtrlZ = 0x1A;

struct Line {
  const char* text;
  uint16_t length;
};

// The file's lines, found by their number from the layout. The lines past
// the last a layout has are never looked at.
constexpr uint16_t kMaxLines = wk_layout_lines(wk_door_sys_layout);  // the longest layout
static_assert(kMaxLines >= wk_layout_lines(wk_callinfo_layout) &&
              kMaxLines >= wk_layout_lines(wk_dorinfo_layout) &&
              kMaxLines >= wk_layout_lines(wk_generic_sys_layout) &&
              kMaxLines >= wk_layout_lines(wk_door32_sys_layout));

struct Lines {
  const char* data;
  uint16_t count;                 // lines in the file, up to kMaxLines
  uint16_t start[kMaxLines + 1];  // where each begins; start[count] ends the last
  uint16_t last;                  // the reader takes no line after this one
};

Lines lines;

void cut_into_lines(const char* data, uint16_t size, uint16_t last) {
  lines.data = data;
  lines.last = last;
  lines.count = 0;
  uint16_t pos = 0;
  while (pos < size && lines.count < kMaxLines) {
    lines.start[lines.count++] = pos;
    while (pos < size && data[pos] != '\n') ++pos;
    if (pos < size) ++pos;  // past the LF
  }
  lines.start[lines.count] = pos;
}

// Line n of the file (from 1), or false when the file has no such line or
// the reader stops before it. Nothing of the line end is part of the line.
bool line_at(uint16_t n, Line& line) {
  if (n > lines.last) return false;
  // The lines a reader took: up to the one it asked for last, as far as
  // the file goes.
  uint16_t taken = n < lines.count ? n : lines.count;
  if (taken > wk_dropfile_lines_taken) wk_dropfile_lines_taken = static_cast<int16_t>(taken);
  if (n == 0 || n > lines.count) return false;
  uint16_t begin = lines.start[n - 1];
  uint16_t end = lines.start[n];
  if (end > begin && lines.data[end - 1] == '\n') --end;  // the LF, and a CR before it
  if (end > begin && end < lines.start[n] && lines.data[end - 1] == '\r') --end;
  line = {lines.data + begin, static_cast<uint16_t>(end - begin)};
  return true;
}

template <typename Id>
bool take(Id id, Line& line) {
  return line_at(wk_field(id).at, line);
}

template <typename Id>
uint16_t width(Id id) {
  return wk_field(id).width;
}

// Line ends in the data (CR LF, or a lone LF).
int16_t count_line_ends(const char* data, uint16_t size) {
  int16_t count = 0;
  for (uint16_t i = 0; i < size; ++i) count += data[i] == '\n';
  return count;
}

void copy_text(char* dest, size_t capacity, const Line& line, size_t n) {
  size_t take = line.length < n ? line.length : n;
  if (take > capacity - 1) take = capacity - 1;
  std::memcpy(dest, line.text, take);
  dest[take] = 0;
}

// text N, N the field's width
template <typename Id>
bool text(char* dest, size_t capacity, Id id) {
  Line line;
  if (!take(id, line)) return false;
  copy_text(dest, capacity, line, width(id));
  return true;
}

// Leading decimal digits of at most n characters, as the C library reads
// them (blanks and a sign first); 0 when there are none.
long number_of(const Line& line, size_t n) {
  char buf[16];
  copy_text(buf, sizeof buf, line, n);
  return std::strtol(buf, nullptr, 10);
}

template <typename Id>
bool number(long& value, Id id) {
  Line line;
  if (!take(id, line)) return false;
  value = number_of(line, width(id));
  return true;
}

// Y gives 1, N gives 0: the code's distance from N's, odd or even.
int16_t letter_of(char c) { return (static_cast<uint8_t>(c) - 'N') & 1; }

// A letter line; an empty line sets nothing.
template <typename Id>
bool letter(int16_t& flag, Id id) {
  Line line;
  if (!take(id, line) || line.length == 0) return false;
  flag = letter_of(line.text[0]);
  return true;
}

template <typename Id>
bool first_char(Id id, Line& line) {
  return take(id, line) && line.length > 0;
}

// MM-DD-YY stored as YYMMDD; characters the line lacks become spaces.
template <typename Id>
void date(char* dest, Id id) {
  Line line;
  if (!take(id, line)) return;
  static const int kFrom[6] = {6, 7, 0, 1, 3, 4};
  for (int i = 0; i < 6; ++i) dest[i] = kFrom[i] < line.length ? line.text[kFrom[i]] : ' ';
  dest[6] = 0;
}

// COMn or COMn:, the port digit at index 3. Returns the digit, or -1 when
// the line is missing or too short to hold it.
template <typename Id>
int port_line(Id id) {
  Line line;
  if (!take(id, line) || line.length < 4) return -1;
  wk_aport[0] = line.text[3];
  wk_aport[1] = 0;
  wk_port = static_cast<int16_t>(line.text[3] - '0');
  return line.text[3];
}

void set_local_speed() { std::strcpy(wk_baud_rate, "Local"); }

// Two lines joined by a space, at most capacity - 1 characters in all.
template <typename Id>
bool joined(char* dest, size_t capacity, Id first_id, Id second_id, Line* first) {
  Line a, b;
  if (!take(first_id, a)) return false;
  if (first) *first = a;
  copy_text(dest, capacity, a, a.length);
  if (!take(second_id, b)) return true;
  size_t used = std::strlen(dest);
  if (used + 1 < capacity) {
    dest[used++] = ' ';
    size_t take = b.length < capacity - 1 - used ? b.length : capacity - 1 - used;
    std::memcpy(dest + used, b.text, take);
    dest[used + take] = 0;
  }
  return true;
}

// The first name: the full name up to its first space, at most 14.
void first_name_from_full() {
  size_t n = 0;
  while (n < 14 && wk_fullname[n] != 0 && wk_fullname[n] != ' ') ++n;
  std::memcpy(wk_firstname, wk_fullname, n);
  wk_firstname[n] = 0;
}

// wk_conferences in an allocation of its own (door closing releases it).
int16_t set_conferences(const char* text, uint16_t length) {
  auto* copy = static_cast<char*>(std::malloc(length + 1u));
  if (copy == nullptr) return 9;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  std::free(wk_conferences);
  wk_conferences = copy;
  return 0;
}

// A whole line for wk_conferences.
template <typename Id>
int16_t conference_line(Id id) {
  Line line;
  if (!take(id, line)) return 0;
  return set_conferences(line.text, line.length);
}

template <typename Id>
void full_name_line(Id id) {
  if (!text(wk_fullname, sizeof wk_fullname, id)) return;
  std::strcpy(wk_user.name, wk_fullname);
  first_name_from_full();
}

template <typename Id>
void security_line(Id id) {
  if (!text(wk_security_level, sizeof wk_security_level, id)) return;
  wk_user.security = static_cast<uint8_t>(std::atoi(wk_security_level));
}

template <typename Id>
void minutes_line(Id id) {
  if (!text(wk_min_remaining, sizeof wk_min_remaining, id)) return;
  wk_min_left = static_cast<int16_t>(std::atoi(wk_min_remaining));
}

template <typename Id>
void password_line(Id id) {
  if (!text(wk_password, sizeof wk_password, id)) return;
  std::strcpy(wk_user.pwrd, wk_password);
}

template <typename Id>
void page_length_line(Id id) {
  long value;
  if (!number(value, id)) return;
  wk_page_length = static_cast<uint8_t>(value);
  wk_user.page_length = static_cast<uint8_t>(value);
}

template <typename T, typename Id>
void number_into(T& dest, Id id) {
  long value;
  if (number(value, id)) dest = static_cast<T>(value);
}

int16_t read_door_sys() {
  using F = wk_door_sys;
  int port = port_line(F::port);
  if (port == '0') {
    set_local_speed();  // and the speed line is not read
  } else {
    text(wk_baud_rate, sizeof wk_baud_rate, F::speed);
  }
  Line line;
  if (first_char(F::parity, line)) wk_parity = static_cast<uint8_t>(line.text[0]);
  text(wk_node, sizeof wk_node, F::node);
  if (text(wk_bps_open, sizeof wk_bps_open, F::dte_speed)) wk_prev_used = 0;
  letter(wk_display, F::display);
  letter(wk_printer, F::printer);
  letter(wk_pagebell, F::pagebell);
  letter(wk_callalarm, F::callalarm);
  full_name_line(F::full_name);
  text(wk_user.city, sizeof wk_user.city, F::city);
  text(wk_user.phone, sizeof wk_user.phone, F::home_phone);
  text(wk_user.bphone, sizeof wk_user.bphone, F::data_phone);
  password_line(F::password);
  security_line(F::security);
  number_into(wk_user.total_calls, F::total_calls);
  date(wk_user.last_date, F::last_date);
  text(wk_sec_remaining, sizeof wk_sec_remaining, F::seconds_left);
  minutes_line(F::minutes_left);
  // GR colour, NG none, 7E a 7-bit non-IBM terminal.
  if (take(F::graphics, line) && line.length >= width(F::graphics)) {
    uint8_t c = static_cast<uint8_t>(line.text[1]);
    wk_graphics = (c & 1) == 0;
    wk_non_ibm = (c & 2) == 0;
    wk_ANSI |= wk_graphics;
  }
  page_length_line(F::page_length);
  if (first_char(F::expert, line)) {
    wk_expert = letter_of(line.text[0]);
    wk_user.expert[0] = line.text[0];
    wk_user.expert[1] = 0;
  }
  if (int16_t result = conference_line(F::conferences)) return result;
  long conf;
  if (number(conf, F::conference)) {
    wk_current_conf = static_cast<int16_t>(conf);
    wk_user.current_conf = static_cast<uint8_t>(conf);
  }
  date(wk_user.expire_date, F::expire_date);
  number_into(wk_user_record, F::user_record);
  if (take(F::protocol, line)) {
    copy_text(wk_user.protocol, sizeof wk_user.protocol, line, 1);
    copy_text(wk_protocol, sizeof wk_protocol, line, width(F::protocol));
  }
  text(wk_upload_total, sizeof wk_upload_total, F::uploads);
  text(wk_dload_total, sizeof wk_dload_total, F::downloads);
  text(wk_daily_bytes, sizeof wk_daily_bytes, F::daily_kbytes);
  number_into(wk_dload_limit, F::dload_limit);
  text(wk_caller_bday, sizeof wk_caller_bday, F::birthday);
  text(wk_main_dir, sizeof wk_main_dir, F::main_dir);
  text(wk_gen_dir, sizeof wk_gen_dir, F::gen_dir);
  text(wk_sysop_name, sizeof wk_sysop_name, F::sysop_name);
  text(wk_sysop_alias, sizeof wk_sysop_alias, F::sysop_alias);
  text(wk_event_time, sizeof wk_event_time, F::event_time);
  letter(wk_error_connection, F::error_corrected);
  int16_t ansi_ng;
  if (letter(ansi_ng, F::ansi_ng)) {
    wk_ansi_ng = ansi_ng;
    wk_ANSI |= ansi_ng;
  }
  letter(wk_record_lock, F::record_lock);
  text(wk_default_color, sizeof wk_default_color, F::default_color);
  number_into(wk_time_credit, F::time_credit);
  text(wk_last_file_scan, sizeof wk_last_file_scan, F::last_file_scan);
  text(wk_time_logged, sizeof wk_time_logged, F::time_of_call);
  if (text(wk_last_called, sizeof wk_last_called, F::last_call_time)) {
    std::strcpy(wk_user.last_time, wk_last_called);
  }
  text(wk_daily_files, sizeof wk_daily_files, F::daily_files);
  text(wk_max_files, sizeof wk_max_files, F::max_files);
  text(wk_download_Kbytes, sizeof wk_download_Kbytes, F::download_kbytes);
  text(wk_upload_Kbytes, sizeof wk_upload_Kbytes, F::upload_kbytes);
  text(wk_user.comment1, sizeof wk_user.comment1, F::comment);
  text(wk_total_doors, sizeof wk_total_doors, F::doors_opened);
  text(wk_msgs_left, sizeof wk_msgs_left, F::messages_left);
  return 0;
}

int16_t read_callinfo() {
  using F = wk_callinfo;
  static const char* const kSpeeds[6] = {"2400", "300", "1200", "9600", "19200", "Local"};
  full_name_line(F::full_name);
  Line line;
  if (first_char(F::speed_code, line)) {
    int code = line.text[0] - '0';
    if (code >= 0 && code <= 5) std::strcpy(wk_baud_rate, kSpeeds[code]);
    if (code == 5) {
      wk_local = 1;
      wk_port = 0;
    }
  }
  text(wk_user.city, sizeof wk_user.city, F::city);
  security_line(F::security);
  minutes_line(F::minutes_left);
  if (text(wk_monitor_type, sizeof wk_monitor_type, F::monitor) && wk_monitor_type[0] != 0) {
    // C colour, M monochrome.
    wk_graphics = ((wk_monitor_type[0] - 'M') >> 1) & 1;
    wk_ANSI |= wk_graphics;
  }
  password_line(F::password);
  number_into(wk_user_record, F::user_record);
  number_into(wk_user.total_calls, F::total_calls);
  text(wk_time_logged, sizeof wk_time_logged, F::logon_time);
  if (int16_t result = conference_line(F::conferences)) return result;
  text(wk_daily_files, sizeof wk_daily_files, F::daily_files);
  text(wk_max_sec, sizeof wk_max_sec, F::max_sec);
  text(wk_daily_bytes, sizeof wk_daily_bytes, F::daily_bytes);
  number_into(wk_dload_limit, F::dload_limit);
  text(wk_user.phone, sizeof wk_user.phone, F::phone);
  letter(wk_expert, F::expert);
  text(wk_protocol, sizeof wk_protocol, F::protocol);
  text(wk_last_file_scan, sizeof wk_last_file_scan, F::last_file_scan);
  number_into(wk_user.total_calls, F::total_calls_again);
  page_length_line(F::page_length);
  text(wk_high_msg, sizeof wk_high_msg, F::high_msg);
  text(wk_upload_total, sizeof wk_upload_total, F::uploads);
  text(wk_dload_total, sizeof wk_dload_total, F::downloads);
  if (first_char(F::parity, line)) wk_parity = static_cast<uint8_t>(line.text[0]);
  if (first_char(F::local_flag, line)) {
    wk_local = line.text[0] == 'L';
    if (wk_local) set_local_speed();
  }
  port_line(F::port);
  text(wk_caller_bday, sizeof wk_caller_bday, F::birthday);
  text(wk_bps_open, sizeof wk_bps_open, F::dte_speed);
  if (first_char(F::name_in_use, line)) wk_name_in_use = line.text[0] != 'F';
  letter(wk_error_connection, F::error_corrected);
  text(wk_node, sizeof wk_node, F::node);
  text(wk_door_opened, sizeof wk_door_opened, F::door_opened);
  return 0;
}

int16_t read_dorinfo() {
  using F = wk_dorinfo;
  text(wk_BBSname, sizeof wk_BBSname, F::bbs_name);
  joined(wk_sysop_name, sizeof wk_sysop_name, F::sysop_first, F::sysop_last, nullptr);
  if (port_line(F::port) == '0') {
    set_local_speed();  // and the speed line is not read
  } else {
    text(wk_baud_rate, sizeof wk_baud_rate, F::speed);
  }
  Line first;
  if (joined(wk_fullname, sizeof wk_fullname, F::first_name, F::last_name, &first)) {
    copy_text(wk_firstname, sizeof wk_firstname, first, width(F::first_name));
  }
  text(wk_user.city, sizeof wk_user.city, F::city);
  long graphics;
  if (number(graphics, F::graphics)) {
    if (graphics == 0) wk_non_ibm = 1;
    wk_ANSI |= graphics & 1;
    wk_ansi_ng |= graphics & 1;
    wk_graphics = (graphics >> 1) & 1;
    wk_ANSI |= wk_graphics;
  }
  security_line(F::security);
  minutes_line(F::minutes_left);
  return 0;
}

int16_t read_generic_sys() {
  using F = wk_generic_sys;
  text(wk_sysop_name, sizeof wk_sysop_name, F::sysop_name);
  if (port_line(F::port) == '0') set_local_speed();
  minutes_line(F::minutes_left);
  // GENERIC.SYS carries no conference line: an empty text.
  return set_conferences("", 0);
}

// A line that is a whole decimal number, blanks around it allowed.
bool whole_number(const Line& line, long* value) {
  char buf[16];
  if (line.length >= sizeof buf) return false;
  copy_text(buf, sizeof buf, line, line.length);
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(buf, &end, 10);
  if (end == buf || errno != 0) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == 0;
}

// DOOR32.SYS: how the host reaches the caller (comm type, and the handle
// of the connection it hands over), then who the caller is. A file whose
// first line is no comm type, or whose connection has no handle number,
// cannot be a DOOR32.SYS.
int16_t read_door32_sys() {
  using F = wk_door32_sys;
  Line line;
  long type, handle = -1;
  if (!take(F::comm_type, line) || !whole_number(line, &type) || type < WK_COMM_LOCAL ||
      type > WK_COMM_TELNET)
    return 2;
  bool has_handle = take(F::handle, line) && whole_number(line, &handle) && handle >= INT32_MIN &&
                    handle <= INT32_MAX;
  if (type != WK_COMM_LOCAL && !has_handle) return 2;
  wk_comm_type = static_cast<int16_t>(type);
  wk_comm_handle = type == WK_COMM_LOCAL ? -1 : static_cast<int32_t>(handle);
  // The host's connection is COM1, the port the line service wires.
  wk_port = type == WK_COMM_LOCAL ? 0 : 1;
  wk_aport[0] = static_cast<char>('0' + wk_port);
  wk_aport[1] = 0;
  if (type == WK_COMM_LOCAL) {
    set_local_speed();  // and the speed line is not read
  } else {
    text(wk_baud_rate, sizeof wk_baud_rate, F::speed);
  }
  text(wk_BBSname, sizeof wk_BBSname, F::bbs_name);
  number_into(wk_user_record, F::user_record);
  full_name_line(F::full_name);
  text(wk_alias, sizeof wk_alias, F::alias);
  security_line(F::security);
  minutes_line(F::minutes_left);
  // 0 ASCII; 1 ANSI, 2 Avatar, 3 RIP, 4 the most graphics: all take ANSI colour.
  long emulation;
  if (number(emulation, F::emulation)) {
    wk_graphics = emulation != 0;
    wk_non_ibm = emulation == 0;
    wk_ANSI |= wk_graphics;
  }
  text(wk_node, sizeof wk_node, F::node);
  return 0;
}

void read_no_file_record(const wicketgeneric* record) {
  wk_GENERIC = 1;
  wk_USERSFILE = 0;
  wk_aport[0] = record->port[3];
  wk_aport[1] = 0;
  wk_port = static_cast<int16_t>(record->port[3] - '0');
  if (record->port[3] == '0') set_local_speed();
  wk_min_left = record->min_left;
  wk_display = 1;
  wk_GENERIC = 0;
}

// A DOOR.SYS of one of the shorter lengths ends with its last line.
uint16_t door_sys_last_line(int16_t line_ends) {
  for (uint16_t length : wk_door_sys_short_lengths) {
    if (line_ends == length) return length;
  }
  return wk_layout_lines(wk_door_sys_layout);
}

// The door's opening time replaces any logon time the file gave.
void finish() {
  char now[9];
  wk_get_time_text(now);
  std::memcpy(wk_time_logged, now, 5);
  wk_time_logged[5] = 0;
  wk_text_dropfile = 1;
}

}  // namespace

int16_t wk_read_text_dropfile(const char* path) {
  wk_dropfile_lines_taken = 0;
  if (wk_NOSYSTEM) {
    read_no_file_record(reinterpret_cast<const wicketgeneric*>(path));
    finish();
    return 0;
  }
  int handle = pc::dos_open(path, pc::ACCESS_READ | pc::SHARE_DENY_NONE);
  if (handle < 0) return 1;
  long length = pc::dos_seek(handle, 0, SEEK_END);
  if (length < 0 || pc::dos_seek(handle, 0, SEEK_SET) < 0) {
    pc::dos_close(handle);
    return 1;
  }
  if (length > 0xFFFD) length = 0xFFFD;  // buffer of length + 2 in 16 bits
  auto* buf = static_cast<uint8_t*>(std::malloc(length + 2));
  if (buf == nullptr) {
    pc::dos_close(handle);
    return 9;
  }
  long got = length > 0 ? pc::dos_read(handle, buf, static_cast<uint16_t>(length)) : 0;
  if (got == 1) {
    std::free(buf);
    pc::dos_close(handle);
    return 2;
  }
  if (got < 0) got = 0;
  buf[got] = kCtrlZ;
  buf[got + 1] = 0;
  wk_dropfile_buf = buf;
  wk_dropfile_size = static_cast<uint16_t>(got);
  uint16_t size = wk_dropfile_size;
  if (size > 0 && buf[size - 1] == kCtrlZ) --size;  // a Ctrl-Z at the end is not data
  const char* data = reinterpret_cast<const char*>(buf);
  wk_dropfile_lines = count_line_ends(data, size);
  cut_into_lines(data, size, wk_GAP ? door_sys_last_line(wk_dropfile_lines) : kMaxLines);

  wk_display = 1;
  wk_PCB = 0;
  wk_PCB12 = 0;
  if (!wk_GAP && !wk_DOOR32) wk_USERSFILE = 0;
  int16_t result = 0;
  if (wk_GAP) {
    result = read_door_sys();
  } else if (wk_DOOR32) {
    result = read_door32_sys();
  } else if (wk_WILDCAT) {
    result = read_callinfo();
  } else if (wk_RBBS) {
    result = read_dorinfo();
  } else {
    result = read_generic_sys();
  }

  pc::dos_close(handle);
  std::free(buf);
  wk_dropfile_buf = nullptr;
  wk_dropfile_size = 0;
  lines = {};
  if (result != 0) return result;
  finish();
  return 0;
}
