// wicket-info DROPFILE [USERSFILE]
//
// Shows what a BBS hands a door: reads the drop file (and the caller's
// record from the PCBoard users file, when named) the way the door does,
// and prints one line per member of the door session record the file sets,
// "wk_member=value", then "result=N". Nothing is written back and no port
// is touched. Passwords are masked: only their length is shown. The exit
// status is the result; a usage error is 64.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "wicket/wicket.h"

namespace {

enum Kind {
  kText,
  kChar,
  kRaw,
  kWord16,
  kWord8,
  kUWord16,
  kUWord32,
  kWord32,
  kSecret,
  kConf,
  kLastRead
};

struct Member {
  const char* name;
  Kind kind;
  const void* where;
  size_t size;  // bytes of a text or raw member
  int line;     // line of a text drop file that sets it (0: always)
};

// The line that holds a field of a text drop file.
template <typename Id>
constexpr int line(Id id) {
  return wk_field(id).at;
}
using D = wk_door_sys;
using C = wk_callinfo;
using R = wk_dorinfo;
using G = wk_generic_sys;
using T = wk_door32_sys;

#define TEXT(m, line) \
  { #m, kText, m, sizeof m, line }
#define SECRET(m, line) \
  { #m, kSecret, m, sizeof m, line }
#define RAW(m, line) \
  { #m, kRaw, m, sizeof m, line }
#define CHR(m, line) \
  { #m, kChar, &m, 1, line }
#define NUM(m, line) \
  { #m, sizeof(m) == 1 ? kWord8 : kWord16, &m, sizeof m, line }
#define UNUM(m, line) \
  { #m, kUWord16, &m, sizeof m, line }
#define U32(m, line) \
  { #m, kUWord32, &m, sizeof m, line }
#define I32(m, line) \
  { #m, kWord32, &m, sizeof m, line }

const Member kPcboard14[] = {
    NUM(wk_PCB, 0),
    NUM(wk_PCB12, 0),
    NUM(wk_display, 0),
    NUM(wk_printer, 0),
    NUM(wk_pagebell, 0),
    NUM(wk_callalarm, 0),
    CHR(wk_sysop_next, 0),
    NUM(wk_error_connection, 0),
    NUM(wk_graphics, 0),
    NUM(wk_non_ibm, 0),
    NUM(wk_ANSI, 0),
    CHR(wk_netchat, 0),
    TEXT(wk_bps_open, 0),
    TEXT(wk_baud_rate, 0),
    UNUM(wk_user_record, 0),
    TEXT(wk_firstname, 0),
    SECRET(wk_password, 0),
    NUM(wk_time_on, 0),
    NUM(wk_prev_used, 0),
    TEXT(wk_time_logged, 0),
    NUM(wk_time_limit, 0),
    NUM(wk_dload_limit, 0),
    NUM(wk_current_conf, 0),
    RAW(wk_conf_joined, 0),
    RAW(wk_conf_scanned, 0),
    NUM(wk_time_added, 0),
    NUM(wk_time_credit, 0),
    TEXT(wk_language, 0),
    TEXT(wk_fullname, 0),
    NUM(wk_min_left, 0),
    TEXT(wk_node, 0),
    TEXT(wk_event_time, 0),
    NUM(wk_event_active, 0),
    NUM(wk_event_slide, 0),
    RAW(wk_mem_msg, 0),
    TEXT(wk_aport, 0),
    NUM(wk_port, 0),
    NUM(wk_ansi_ng, 0),
    UNUM(wk_dropfile_size, 0),
};

const Member kPcboard12[] = {
    NUM(wk_PCB, 0),          NUM(wk_PCB12, 0),          NUM(wk_display, 0),
    NUM(wk_printer, 0),      NUM(wk_pagebell, 0),       NUM(wk_callalarm, 0),
    CHR(wk_sysop_next, 0),   TEXT(wk_baud_rate, 0),     NUM(wk_port, 0),
    TEXT(wk_fullname, 0),    TEXT(wk_firstname, 0),     NUM(wk_graphics, 0),
    NUM(wk_non_ibm, 0),      NUM(wk_ANSI, 0),           SECRET(wk_password, 0),
    UNUM(wk_user_record, 0), NUM(wk_time_on, 0),        NUM(wk_time_limit, 0),
    TEXT(wk_time_logged, 0), NUM(wk_current_conf, 0),   NUM(wk_time_added, 0),
    NUM(wk_time_credit, 0),  TEXT(wk_language, 0),      NUM(wk_error_connection, 0),
    CHR(wk_netchat, 0),      UNUM(wk_dropfile_size, 0),
};

#define TEXT_COMMON                                                               \
  NUM(wk_PCB, 0), NUM(wk_PCB12, 0), NUM(wk_display, 0), NUM(wk_text_dropfile, 0), \
      NUM(wk_USERSFILE, 0), TEXT(wk_time_logged, 0), NUM(wk_dropfile_lines, 0)

const Member kDoorSys[] = {
    NUM(wk_GAP, 0),
    TEXT_COMMON,
    NUM(wk_port, line(D::port)),
    TEXT(wk_aport, line(D::port)),
    TEXT(wk_baud_rate, line(D::port)),
    NUM(wk_parity, line(D::parity)),
    TEXT(wk_node, line(D::node)),
    TEXT(wk_bps_open, line(D::dte_speed)),
    NUM(wk_prev_used, line(D::dte_speed)),
    NUM(wk_printer, line(D::printer)),
    NUM(wk_pagebell, line(D::pagebell)),
    NUM(wk_callalarm, line(D::callalarm)),
    TEXT(wk_fullname, line(D::full_name)),
    TEXT(wk_firstname, line(D::full_name)),
    TEXT(wk_user.name, line(D::full_name)),
    TEXT(wk_user.city, line(D::city)),
    TEXT(wk_user.phone, line(D::home_phone)),
    TEXT(wk_user.bphone, line(D::data_phone)),
    SECRET(wk_password, line(D::password)),
    SECRET(wk_user.pwrd, line(D::password)),
    TEXT(wk_security_level, line(D::security)),
    NUM(wk_user.security, line(D::security)),
    NUM(wk_user.total_calls, line(D::total_calls)),
    TEXT(wk_user.last_date, line(D::last_date)),
    TEXT(wk_sec_remaining, line(D::seconds_left)),
    TEXT(wk_min_remaining, line(D::minutes_left)),
    NUM(wk_min_left, line(D::minutes_left)),
    NUM(wk_graphics, line(D::graphics)),
    NUM(wk_non_ibm, line(D::graphics)),
    NUM(wk_ANSI, line(D::graphics)),
    NUM(wk_page_length, line(D::page_length)),
    NUM(wk_user.page_length, line(D::page_length)),
    NUM(wk_expert, line(D::expert)),
    TEXT(wk_user.expert, line(D::expert)),
    {"wk_conferences", kConf, &wk_conferences, 0, line(D::conferences)},
    NUM(wk_current_conf, line(D::conference)),
    NUM(wk_user.current_conf, line(D::conference)),
    TEXT(wk_user.expire_date, line(D::expire_date)),
    UNUM(wk_user_record, line(D::user_record)),
    TEXT(wk_user.protocol, line(D::protocol)),
    TEXT(wk_protocol, line(D::protocol)),
    TEXT(wk_upload_total, line(D::uploads)),
    TEXT(wk_dload_total, line(D::downloads)),
    TEXT(wk_daily_bytes, line(D::daily_kbytes)),
    NUM(wk_dload_limit, line(D::dload_limit)),
    TEXT(wk_caller_bday, line(D::birthday)),
    TEXT(wk_main_dir, line(D::main_dir)),
    TEXT(wk_gen_dir, line(D::gen_dir)),
    TEXT(wk_sysop_name, line(D::sysop_name)),
    TEXT(wk_sysop_alias, line(D::sysop_alias)),
    TEXT(wk_event_time, line(D::event_time)),
    NUM(wk_error_connection, line(D::error_corrected)),
    NUM(wk_ansi_ng, line(D::ansi_ng)),
    NUM(wk_record_lock, line(D::record_lock)),
    TEXT(wk_default_color, line(D::default_color)),
    NUM(wk_time_credit, line(D::time_credit)),
    TEXT(wk_last_file_scan, line(D::last_file_scan)),
    TEXT(wk_last_called, line(D::last_call_time)),
    TEXT(wk_user.last_time, line(D::last_call_time)),
    TEXT(wk_daily_files, line(D::daily_files)),
    TEXT(wk_max_files, line(D::max_files)),
    TEXT(wk_download_Kbytes, line(D::download_kbytes)),
    TEXT(wk_upload_Kbytes, line(D::upload_kbytes)),
    TEXT(wk_user.comment1, line(D::comment)),
    TEXT(wk_total_doors, line(D::doors_opened)),
    TEXT(wk_msgs_left, line(D::messages_left)),
};

const Member kCallinfo[] = {
    NUM(wk_WILDCAT, 0),
    TEXT_COMMON,
    TEXT(wk_fullname, line(C::full_name)),
    TEXT(wk_firstname, line(C::full_name)),
    TEXT(wk_user.name, line(C::full_name)),
    TEXT(wk_baud_rate, line(C::speed_code)),
    NUM(wk_local, line(C::speed_code)),
    TEXT(wk_user.city, line(C::city)),
    TEXT(wk_security_level, line(C::security)),
    NUM(wk_user.security, line(C::security)),
    TEXT(wk_min_remaining, line(C::minutes_left)),
    NUM(wk_min_left, line(C::minutes_left)),
    TEXT(wk_monitor_type, line(C::monitor)),
    NUM(wk_graphics, line(C::monitor)),
    NUM(wk_ANSI, line(C::monitor)),
    SECRET(wk_password, line(C::password)),
    SECRET(wk_user.pwrd, line(C::password)),
    UNUM(wk_user_record, line(C::user_record)),
    NUM(wk_user.total_calls, line(C::total_calls)),
    {"wk_conferences", kConf, &wk_conferences, 0, line(C::conferences)},
    TEXT(wk_daily_files, line(C::daily_files)),
    TEXT(wk_max_sec, line(C::max_sec)),
    TEXT(wk_daily_bytes, line(C::daily_bytes)),
    NUM(wk_dload_limit, line(C::dload_limit)),
    TEXT(wk_user.phone, line(C::phone)),
    NUM(wk_expert, line(C::expert)),
    TEXT(wk_protocol, line(C::protocol)),
    TEXT(wk_last_file_scan, line(C::last_file_scan)),
    NUM(wk_page_length, line(C::page_length)),
    NUM(wk_user.page_length, line(C::page_length)),
    TEXT(wk_high_msg, line(C::high_msg)),
    TEXT(wk_upload_total, line(C::uploads)),
    TEXT(wk_dload_total, line(C::downloads)),
    NUM(wk_parity, line(C::parity)),
    NUM(wk_port, line(C::port)),
    TEXT(wk_aport, line(C::port)),
    TEXT(wk_caller_bday, line(C::birthday)),
    TEXT(wk_bps_open, line(C::dte_speed)),
    NUM(wk_name_in_use, line(C::name_in_use)),
    NUM(wk_error_connection, line(C::error_corrected)),
    TEXT(wk_node, line(C::node)),
    TEXT(wk_door_opened, line(C::door_opened)),
};

const Member kDorinfo[] = {
    NUM(wk_RBBS, 0),
    TEXT_COMMON,
    TEXT(wk_node, 0),
    TEXT(wk_BBSname, line(R::bbs_name)),
    TEXT(wk_sysop_name, line(R::sysop_first)),
    NUM(wk_port, line(R::port)),
    TEXT(wk_aport, line(R::port)),
    TEXT(wk_baud_rate, line(R::port)),
    TEXT(wk_firstname, line(R::first_name)),
    TEXT(wk_fullname, line(R::first_name)),
    TEXT(wk_user.city, line(R::city)),
    NUM(wk_non_ibm, line(R::graphics)),
    NUM(wk_graphics, line(R::graphics)),
    NUM(wk_ANSI, line(R::graphics)),
    NUM(wk_ansi_ng, line(R::graphics)),
    TEXT(wk_security_level, line(R::security)),
    NUM(wk_user.security, line(R::security)),
    TEXT(wk_min_remaining, line(R::minutes_left)),
    NUM(wk_min_left, line(R::minutes_left)),
};

const Member kGenericSys[] = {
    NUM(wk_GENERIC, 0),
    TEXT_COMMON,
    {"wk_conferences", kConf, &wk_conferences, 0, 0},
    TEXT(wk_sysop_name, line(G::sysop_name)),
    NUM(wk_port, line(G::port)),
    TEXT(wk_aport, line(G::port)),
    TEXT(wk_baud_rate, line(G::port)),
    TEXT(wk_min_remaining, line(G::minutes_left)),
    NUM(wk_min_left, line(G::minutes_left)),
};

const Member kDoor32Sys[] = {
    NUM(wk_DOOR32, 0),
    TEXT_COMMON,
    NUM(wk_comm_type, line(T::comm_type)),
    NUM(wk_port, line(T::comm_type)),
    TEXT(wk_aport, line(T::comm_type)),
    I32(wk_comm_handle, line(T::handle)),
    TEXT(wk_baud_rate, line(T::speed)),
    TEXT(wk_BBSname, line(T::bbs_name)),
    UNUM(wk_user_record, line(T::user_record)),
    TEXT(wk_fullname, line(T::full_name)),
    TEXT(wk_firstname, line(T::full_name)),
    TEXT(wk_user.name, line(T::full_name)),
    TEXT(wk_alias, line(T::alias)),
    TEXT(wk_security_level, line(T::security)),
    NUM(wk_user.security, line(T::security)),
    TEXT(wk_min_remaining, line(T::minutes_left)),
    NUM(wk_min_left, line(T::minutes_left)),
    NUM(wk_graphics, line(T::emulation)),
    NUM(wk_non_ibm, line(T::emulation)),
    NUM(wk_ANSI, line(T::emulation)),
    TEXT(wk_node, line(T::node)),
};

const Member kUsers14[] = {
    TEXT(wk_user.name, 0),
    TEXT(wk_user.city, 0),
    SECRET(wk_user.pwrd, 0),
    TEXT(wk_user.bphone, 0),
    TEXT(wk_user.phone, 0),
    TEXT(wk_user.last_date, 0),
    TEXT(wk_user.last_time, 0),
    TEXT(wk_user.expert, 0),
    TEXT(wk_user.protocol, 0),
    TEXT(wk_protocol, 0),
    NUM(wk_user.packed_byte, 0),
    TEXT(wk_user.filedate, 0),
    NUM(wk_user.security, 0),
    NUM(wk_user.total_calls, 0),
    NUM(wk_user.page_length, 0),
    NUM(wk_page_length, 0),
    NUM(wk_user.uploads, 0),
    NUM(wk_user.downloads, 0),
    RAW(wk_user.dload_bytes, 0),
    TEXT(wk_user.comment1, 0),
    TEXT(wk_user.comment2, 0),
    NUM(wk_user.time_used, 0),
    TEXT(wk_user.expire_date, 0),
    NUM(wk_user.expire_level, 0),
    NUM(wk_user.current_conf, 0),
    {"wk_user.conferences", kRaw, wk_user.conferences, 5, 0},
    {"wk_user.expire_conf", kRaw, wk_user.expire_conf, 5, 0},
    {"wk_user.scan_conf", kRaw, wk_user.scan_conf, 5, 0},
    RAW(wk_user.dload_total, 0),
    RAW(wk_user.upload_total, 0),
    TEXT(wk_user.delete_user, 0),
    U32(wk_user.last_msg_read, 0),
    {"wk_user.last_read", kLastRead, wk_user.last_read, 0, 0},
};

const Member kUsers12[] = {
    TEXT(wk_user.name, 0),      TEXT(wk_user.city, 0),       SECRET(wk_user.pwrd, 0),
    TEXT(wk_user.bphone, 0),    TEXT(wk_user.phone, 0),      TEXT(wk_user.last_date, 0),
    TEXT(wk_user.last_time, 0), TEXT(wk_user.expert, 0),     TEXT(wk_user.protocol, 0),
    TEXT(wk_protocol, 0),       NUM(wk_user.packed_byte, 0),
};

// Bytes as held: printable ASCII as itself, anything else (and the quote
// and backslash, so the text reads back unambiguously) as \xNN.
std::string quoted(const uint8_t* bytes, size_t n) {
  std::string out = "\"";
  char hex[5];
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

std::string value_of(const Member& m) {
  switch (m.kind) {
    case kText: {
      const auto* text = static_cast<const char*>(m.where);
      return quoted(reinterpret_cast<const uint8_t*>(text), strnlen(text, m.size));
    }
    case kSecret: {
      const auto* text = static_cast<const char*>(m.where);
      return "\"****** (" + std::to_string(strnlen(text, m.size)) + ")\"";
    }
    case kChar:
    case kRaw:
      return quoted(static_cast<const uint8_t*>(m.where), m.size);
    case kConf: {
      const char* text = *static_cast<char* const*>(m.where);
      if (text == nullptr) return "";
      return quoted(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    }
    case kWord16:
      return std::to_string(*static_cast<const int16_t*>(m.where));
    case kWord8:
      return std::to_string(*static_cast<const uint8_t*>(m.where));
    case kUWord16:
      return std::to_string(*static_cast<const uint16_t*>(m.where));
    case kUWord32:
      return std::to_string(*static_cast<const uint32_t*>(m.where));
    case kWord32:
      return std::to_string(*static_cast<const int32_t*>(m.where));
    case kLastRead: {
      std::string out;
      for (size_t i = 0; i < sizeof wk_user.last_read / sizeof wk_user.last_read[0]; ++i) {
        out += (i ? "," : "") + std::to_string(wk_user.last_read[i]);
      }
      return out;
    }
  }
  return "";
}

template <size_t N>
void print(const Member (&members)[N], int lines_taken) {
  std::vector<std::string> done;
  for (const Member& m : members) {
    if (m.line > lines_taken) continue;
    bool seen = false;
    for (const std::string& name : done) seen = seen || name == m.name;
    if (seen) continue;
    done.emplace_back(m.name);
    std::printf("%s=%s\n", m.name, value_of(m).c_str());
  }
}

// Clear of the kit's result codes, which are the exit status otherwise
// (sysexits' EX_USAGE).
constexpr int kExitUsage = 64;

const char* result_text(int16_t result) {
  switch (result) {
    case 1:
      return "the drop file cannot be opened";
    case 2:
      return "the drop file's contents are invalid";
    case 3:
      return "the drop file's name is not one the kit knows";
    case 4:
      return "the users file cannot be opened";
    case 5:
      return "the users file has no record for the caller";
    case 6:
      return "the users-file record cannot be read";
    case 9:
      return "not enough memory";
    default:
      return "";
  }
}

int wicket_info(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: wicket-info DROPFILE [USERSFILE]\n", stderr);
    return kExitUsage;
  }
  wk_read_only = 1;
  wk_USERSFILE = argc == 3 ? 1 : 0;
  std::string path = argv[1];
  std::vector<char> dropfile(path.begin(), path.end());
  dropfile.push_back(0);

  int16_t result = wk_read_dropfile(dropfile.data());
  if (result == 0) {
    if (wk_PCB) {
      if (wk_PCB12) {
        print(kPcboard12, 0);
      } else {
        print(kPcboard14, 0);
      }
    } else if (wk_GAP) {
      print(kDoorSys, wk_dropfile_lines_taken);
    } else if (wk_WILDCAT) {
      print(kCallinfo, wk_dropfile_lines_taken);
    } else if (wk_RBBS) {
      print(kDorinfo, wk_dropfile_lines_taken);
    } else if (wk_DOOR32) {
      print(kDoor32Sys, wk_dropfile_lines_taken);
    } else {
      print(kGenericSys, wk_dropfile_lines_taken);
    }
  }
  if (result == 0 && wk_USERSFILE == 1) {
    result = wk_read_users_record(argv[2], 400, &wk_user);
    if (result == 0) {
      if (wk_PCB12) {
        print(kUsers12, 0);
      } else {
        print(kUsers14, 0);
      }
    }
  }
  wk_close_door();  // lets go of the files; the door never opened, so nothing is written
  std::printf("result=%d\n", result);
  std::fflush(stdout);
  if (result != 0) std::fprintf(stderr, "wicket-info: %s\n", result_text(result));
  return result;
}

}  // namespace

// The report goes to the host's standard output, so it can be piped and
// compared. Only files are read: the PC gets no COM line and no console,
// whatever the door's environment wires them to (in a start script
// PC_COM1 may be the caller on this very stdin).
int main(int argc, char** argv) {
  for (const char* com : {"PC_COM1", "PC_COM2", "PC_COM3", "PC_COM4"}) unsetenv(com);
  setenv("PC_CONSOLE", "none", 1);
  return pc::run(argc, argv, wicket_info);
}
