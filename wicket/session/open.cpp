// Opening the door: recognise and read the drop file, the users record on
// request, choose local or remote and configure the port, stamp the clock,
// install the serial driver and hooks, draw the status bar and settle the
// time left. A failing step ends opening with its result code; nothing is
// undone.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "wicket/serial/serial.h"
#include "wicket/session/session.h"
#include "wicket/terminal/terminal.h"

namespace {

constexpr uint16_t kUsersRecordLength = 400;

void upper_case(char* text) {
  for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// PCBoard 12 carries the minutes allowed and the logon time, not the
// minutes left.
void pcboard12_minutes_left() {
  wk_get_time_text(wk_system_time_HHMMSS);
  int16_t used = wk_hhmm_to_minutes(wk_system_time_HHMMSS) - wk_hhmm_to_minutes(wk_time_logged);
  if (used < 0) used += 1440;
  wk_min_left = wk_time_limit - used;
}

}  // namespace

// The file's own name decides, never a folder on the way to it: a DOOR.SYS
// in a node folder named pcboard/ is still a DOOR.SYS. The name is tested
// for each kind's text anywhere in it, in this order, and the first match
// decides: PCBOARD1.SYS and PCBOARD.SYS.BAK are PCBoard's binary file,
// MYDOOR.SYS a DOOR.SYS, DORINFO10.DEF node 1's DORINFO.
const wk_dropfile_kind wk_dropfile_kinds[] = {
    {"PCBOARD.SYS", "PCBOARD", nullptr, wk_read_pcboard_sys},  // its reader sets wk_PCB
    {"CALLINFO.BBS", "CALLINFO.BBS", &wk_WILDCAT, wk_read_text_dropfile},
    {"DORINFOn.DEF", "DORINFO", &wk_RBBS, wk_read_text_dropfile},
    {"DOOR.SYS", "DOOR.SYS", &wk_GAP, wk_read_text_dropfile},
    {"GENERIC.SYS", "GENERIC.SYS", &wk_GENERIC, wk_read_text_dropfile},
    {"DOOR32.SYS", "DOOR32.SYS", &wk_DOOR32, wk_read_text_dropfile},
};
const uint16_t wk_dropfile_kind_count = sizeof wk_dropfile_kinds / sizeof wk_dropfile_kinds[0];

const char* wk_dropfile_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  }
  return name;
}

namespace {

// Where text stands in name, in any case, or null.
const char* find_in_name(const char* name, const char* text) {
  size_t n = std::strlen(text);
  for (const char* p = name; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] && std::toupper(static_cast<unsigned char>(p[i])) == text[i]) ++i;
    if (i == n) return p;
  }
  return nullptr;
}

}  // namespace

const wk_dropfile_kind* wk_dropfile_kind_of(const char* path) {
  const char* name = wk_dropfile_name(path);
  for (const wk_dropfile_kind& kind : wk_dropfile_kinds) {
    if (find_in_name(name, kind.match)) return &kind;
  }
  return nullptr;
}

int16_t wk_read_dropfile(char* dropfile) {
  wk_dropfile_fault[0] = 0;
  if (wk_NOSYSTEM) {
    wk_GENERIC = 1;
    return wk_read_text_dropfile(dropfile);
  }
  upper_case(dropfile);
  const wk_dropfile_kind* kind = wk_dropfile_kind_of(dropfile);
  if (kind == nullptr) return WK_OPEN_UNKNOWN_NAME;
  if (kind->flag != nullptr) *kind->flag = 1;
  // DORINFOn.DEF: the character after DORINFO is the node (DORINFO1.DEF: 1).
  if (kind->flag == &wk_RBBS) {
    const char* at = find_in_name(wk_dropfile_name(dropfile), kind->match);
    wk_node[0] = at[std::strlen(kind->match)];
    wk_node[1] = 0;
  }
  return kind->read(dropfile);
}

int16_t wk_open_door(char* dropfile, const char* usersfile, const char* portopt) {
  if (usersfile == nullptr) usersfile = "";
  if (portopt == nullptr) portopt = "";
  wk_set_attr(0x07);

  if (int16_t result = wk_read_dropfile(dropfile)) return result;

  if (wk_USERSFILE == 1) {
    if (int16_t result = wk_read_users_record(usersfile, kUsersRecordLength, &wk_user)) {
      return result;
    }
  }

  wk_note_opened_files(dropfile, usersfile);

  // DOOR32.SYS names the caller's connection by the handle the host
  // handed over: COM1 goes on it, unless the PC has a line there already
  // (an explicit PC_COM1 wins).
  if (wk_DOOR32 == 1 && wk_comm_type != WK_COMM_LOCAL) {
    if (int16_t result = wk_wire_com_handle(1, wk_comm_handle, wk_comm_type == WK_COMM_TELNET)) {
      return result;
    }
  }

  if (std::strchr(wk_baud_rate, 'L')) {
    wk_local = 1;
  } else {
    wk_local = 0;
    if (uint16_t result = wk_port_spec_parse(portopt, usersfile)) {
      return static_cast<int16_t>(result);
    }
  }

  if (wk_file_buffer == nullptr) {
    wk_file_buffer = static_cast<char*>(std::malloc(WK_FILE_BUFFER_SIZE));
    if (wk_file_buffer == nullptr) return WK_OPEN_NO_MEMORY;
  }

  wk_get_date_text(wk_todays_date_MMDDYY);
  wk_get_time_text(wk_system_time_HHMMSS);
  std::memcpy(wk_door_start_HHMMSS, wk_system_time_HHMMSS, sizeof wk_door_start_HHMMSS);

  wk_driver_install(static_cast<uint16_t>(wk_port));

  wk_status_clear();
  wk_cmdline[0] = 0;
  wk_status_refresh();

  wk_pcbsysbuf = wk_dropfile_buf;

  // Do not run past PCBoard's next event; credit from here on counts only
  // what the door grants.
  if (wk_event_active == 1 && wk_event_slide != 1 && wk_PCB12 == 0 && wk_PCB == 1 &&
      wk_text_dropfile == 0) {
    if (int16_t cut = wk_check_event()) {
      wk_min_left -= cut;
      wk_event_warning();
    }
  }
  wk_time_credit_old = wk_time_credit;
  wk_time_credit = 0;

  wk_newline();

  if (wk_PCB12 == 1) pcboard12_minutes_left();

  wk_door_is_open = 1;
  return WK_OPEN_OK;
}
