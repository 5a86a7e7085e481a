// The line-oriented drop files of other BBS programs (DOOR.SYS,
// CALLINFO.BBS, DORINFOn.DEF, GENERIC.SYS, DOOR32.SYS) and the no-file
// record. Each is read whole and cut into lines; every field is taken from
// the line its layout gives it (wicket/session/dropfile_layouts.h), by one
// reader for all of them, and checked against its row's kind. A line
// ends at CR LF or at a lone LF (Linux hosts write those); a lone CR is an
// ordinary character. Nothing is taken past the end of a line, and lines
// missing at the end of the file leave their members as they were.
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

// Line ends in the data (CR LF, or a lone LF).
int16_t count_line_ends(const char* data, uint16_t size) {
  int16_t count = 0;
  for (uint16_t i = 0; i < size; ++i) count += data[i] == '\n';
  return count;
}

// The port line named no port: the speed line after it is not read.
bool port_made_local = false;

// Why the file is not valid, naming the line and the field.
template <typename Id>
int16_t fault(const wk_dropfile_field<Id>& row, const Line& line, const char* wrong) {
  char shown[64];
  if (row.fills[0].type == wk_member_type::secret) {
    std::snprintf(shown, sizeof shown, "(%u characters)", line.length);
  } else {
    uint16_t n = line.length < 40 ? line.length : 40;
    wk_quote(reinterpret_cast<const uint8_t*>(line.text), n, shown, sizeof shown);
  }
  std::snprintf(wk_dropfile_fault, sizeof wk_dropfile_fault, "line %u, %s: %s %s", row.at, row.name,
                shown, wrong);
  return WK_OPEN_DROPFILE_INVALID;
}

// Fills the session record from a layout's rows, each line checked against
// its row's kind. The file may end after the last line it needs; the
// members of the lines it lacks stay as they were.
template <typename Id, size_t N>
int16_t read_lines(const wk_dropfile_field<Id> (&layout)[N], const char* kind) {
  const uint16_t needs = wk_layout_needs(layout);
  port_made_local = false;
  for (const auto& row : layout) {
    Line line;
    if (!line_at(row.at, line)) {
      if (row.flags & WK_FIELD_OPTIONAL) break;
      std::snprintf(wk_dropfile_fault, sizeof wk_dropfile_fault,
                    "the file ends before line %u (%s); a %s holds at least %u lines", row.at,
                    row.name, kind, needs);
      return WK_OPEN_DROPFILE_INVALID;
    }
    if (row.kind == wk_field_kind::line_unused) continue;
    if ((row.flags & WK_FIELD_AFTER_LOCAL) && port_made_local) continue;
    wk_value value;
    const char* wrong = wk_field_check(
        row.kind, row.allowed, reinterpret_cast<const uint8_t*>(line.text), line.length, &value);
    if (wrong) return fault(row, line, wrong);
    if (value.empty) continue;
    for (const wk_member& member : row.fills) {
      if (member.derived) continue;
      if (int16_t result = wk_member_store(member, value, row.width)) return result;
    }
    if (row.then && (wrong = row.then(value))) return fault(row, line, wrong);
  }
  return 0;
}

void set_local_speed() { std::strcpy(wk_baud_rate, "Local"); }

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

// A line's text appended after a space, at most capacity - 1 in all.
void join(char* dest, size_t capacity, const wk_value& value) {
  size_t used = std::strlen(dest);
  if (used + 1 >= capacity) return;
  dest[used++] = ' ';
  size_t take = value.length < capacity - 1 - used ? value.length : capacity - 1 - used;
  std::memcpy(dest + used, value.text, take);
  dest[used + take] = 0;
}

uint8_t upper(char c) { return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c); }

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
  wk_dropfile_fault[0] = 0;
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
    std::snprintf(wk_dropfile_fault, sizeof wk_dropfile_fault, "the file holds one byte");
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
    result = read_lines(wk_door_sys_layout, "DOOR.SYS");
  } else if (wk_DOOR32) {
    result = read_lines(wk_door32_sys_layout, "DOOR32.SYS");
  } else if (wk_WILDCAT) {
    result = read_lines(wk_callinfo_layout, "CALLINFO.BBS");
  } else if (wk_RBBS) {
    result = read_lines(wk_dorinfo_layout, "DORINFOn.DEF");
  } else {
    result = read_lines(wk_generic_sys_layout, "GENERIC.SYS");
    // GENERIC.SYS carries no conference line: an empty text.
    if (result == 0) result = set_conferences("", 0);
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

// ----------------------------------------------------------------------
// What the rows' values set beyond their members.

const char* wk_then_first_name(const wk_value&) {
  size_t n = 0;
  while (n < 14 && wk_fullname[n] != 0 && wk_fullname[n] != ' ') ++n;
  std::memcpy(wk_firstname, wk_fullname, n);
  wk_firstname[n] = 0;
  return nullptr;
}

const char* wk_then_prev_used_none(const wk_value&) {
  wk_prev_used = 0;
  return nullptr;
}

const char* wk_then_port_local(const wk_value& value) {
  if (value.number == 0) {
    set_local_speed();
    port_made_local = true;
  }
  return nullptr;
}

// GR colour, NG none, 7E a 7-bit non-IBM terminal: by the second letter.
const char* wk_then_graphics_code(const wk_value& value) {
  if (value.length == 0) return nullptr;
  uint8_t first = value.length == 2 ? upper(value.text[0]) : 0;
  uint8_t c = value.length == 2 ? upper(value.text[1]) : 0;
  if (!((first == 'G' && c == 'R') || (first == 'N' && c == 'G') || (first == '7' && c == 'E')))
    return "is not GR, NG or 7E";
  wk_graphics = (c & 1) == 0;
  wk_non_ibm = (c & 2) == 0;
  wk_ANSI |= wk_graphics;
  return nullptr;
}

const char* wk_then_or_ansi(const wk_value& value) {
  wk_ANSI |= static_cast<int16_t>(value.number != 0);
  return nullptr;
}

const char* wk_then_speed_code(const wk_value& value) {
  static const char* const kSpeeds[6] = {"2400", "300", "1200", "9600", "19200", "Local"};
  if (value.number < 0 || value.number > 5) return "is not a speed code 0 to 5";
  std::strcpy(wk_baud_rate, kSpeeds[value.number]);
  if (value.number == 5) {
    wk_local = 1;
    wk_port = 0;
  }
  return nullptr;
}

// C colour, M monochrome.
const char* wk_then_monitor(const wk_value&) {
  if (wk_monitor_type[0] != 0) {
    wk_graphics = static_cast<int16_t>(((wk_monitor_type[0] - 'M') >> 1) & 1);
    wk_ANSI |= wk_graphics;
  }
  return nullptr;
}

const char* wk_then_local_flag(const wk_value& value) {
  wk_local = value.text[0] == 'L';
  if (wk_local) set_local_speed();
  return nullptr;
}

const char* wk_then_name_in_use(const wk_value& value) {
  wk_name_in_use = value.text[0] != 'F';
  return nullptr;
}

const char* wk_then_join_sysop(const wk_value& value) {
  join(wk_sysop_name, sizeof wk_sysop_name, value);
  return nullptr;
}

const char* wk_then_join_full_name(const wk_value& value) {
  join(wk_fullname, sizeof wk_fullname, value);
  return nullptr;
}

const char* wk_then_dorinfo_graphics(const wk_value& value) {
  int64_t g = value.number;
  if (g == 0) wk_non_ibm = 1;
  wk_ANSI |= static_cast<int16_t>(g & 1);
  wk_ansi_ng |= static_cast<int16_t>(g & 1);
  wk_graphics = static_cast<int16_t>((g >> 1) & 1);
  wk_ANSI |= wk_graphics;
  return nullptr;
}

// The host's connection is COM1, the port the line service wires.
const char* wk_then_comm_type(const wk_value& value) {
  if (value.number < WK_COMM_LOCAL || value.number > WK_COMM_TELNET)
    return "is not a comm type 0, 1 or 2";
  wk_port = value.number == WK_COMM_LOCAL ? 0 : 1;
  wk_aport[0] = static_cast<char>('0' + wk_port);
  wk_aport[1] = 0;
  if (value.number == WK_COMM_LOCAL) {
    set_local_speed();  // and the speed line is not read
    port_made_local = true;
  }
  return nullptr;
}

const char* wk_then_comm_handle(const wk_value& value) {
  if (value.number < INT32_MIN || value.number > INT32_MAX) return "is not a handle number";
  wk_comm_handle = wk_comm_type == WK_COMM_LOCAL ? -1 : static_cast<int32_t>(value.number);
  return nullptr;
}

// 0 ASCII; 1 ANSI, 2 Avatar, 3 RIP, 4 the most graphics: all take ANSI colour.
const char* wk_then_emulation(const wk_value& value) {
  wk_graphics = value.number != 0;
  wk_non_ibm = value.number == 0;
  wk_ANSI |= wk_graphics;
  return nullptr;
}
