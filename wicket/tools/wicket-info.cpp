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

enum Kind { kText, kChar, kRaw, kWord16, kWord8, kUWord16, kUWord32, kWord32, kSecret, kConf,
            kLastRead };

struct Member {
  const char* name;
  Kind kind;
  const void* where;
  size_t size;  // bytes of a text or raw member
  int line;     // line of a text drop file that sets it (0: always)
};

#define TEXT(m, line) {#m, kText, m, sizeof m, line}
#define SECRET(m, line) {#m, kSecret, m, sizeof m, line}
#define RAW(m, line) {#m, kRaw, m, sizeof m, line}
#define CHR(m, line) {#m, kChar, &m, 1, line}
#define NUM(m, line) {#m, sizeof(m) == 1 ? kWord8 : kWord16, &m, sizeof m, line}
#define UNUM(m, line) {#m, kUWord16, &m, sizeof m, line}
#define U32(m, line) {#m, kUWord32, &m, sizeof m, line}
#define I32(m, line) {#m, kWord32, &m, sizeof m, line}

const Member kPcboard14[] = {
    NUM(wk_PCB, 0), NUM(wk_PCB12, 0), NUM(wk_display, 0), NUM(wk_printer, 0),
    NUM(wk_pagebell, 0), NUM(wk_callalarm, 0), CHR(wk_sysop_next, 0),
    NUM(wk_error_connection, 0), NUM(wk_graphics, 0), NUM(wk_non_ibm, 0), NUM(wk_ANSI, 0),
    CHR(wk_netchat, 0), TEXT(wk_bps_open, 0), TEXT(wk_baud_rate, 0), UNUM(wk_user_record, 0),
    TEXT(wk_firstname, 0), SECRET(wk_password, 0), NUM(wk_time_on, 0), NUM(wk_prev_used, 0),
    TEXT(wk_time_logged, 0), NUM(wk_time_limit, 0), NUM(wk_dload_limit, 0),
    NUM(wk_current_conf, 0), RAW(wk_conf_joined, 0), RAW(wk_conf_scanned, 0),
    NUM(wk_time_added, 0), NUM(wk_time_credit, 0), TEXT(wk_language, 0), TEXT(wk_fullname, 0),
    NUM(wk_min_left, 0), TEXT(wk_node, 0), TEXT(wk_event_time, 0), NUM(wk_event_active, 0),
    NUM(wk_event_slide, 0), RAW(wk_mem_msg, 0), TEXT(wk_aport, 0), NUM(wk_port, 0),
    NUM(wk_ansi_ng, 0), UNUM(wk_dropfile_size, 0),
};

const Member kPcboard12[] = {
    NUM(wk_PCB, 0), NUM(wk_PCB12, 0), NUM(wk_display, 0), NUM(wk_printer, 0),
    NUM(wk_pagebell, 0), NUM(wk_callalarm, 0), CHR(wk_sysop_next, 0), TEXT(wk_baud_rate, 0),
    NUM(wk_port, 0), TEXT(wk_fullname, 0), TEXT(wk_firstname, 0), NUM(wk_graphics, 0),
    NUM(wk_non_ibm, 0), NUM(wk_ANSI, 0), SECRET(wk_password, 0), UNUM(wk_user_record, 0),
    NUM(wk_time_on, 0), NUM(wk_time_limit, 0), TEXT(wk_time_logged, 0),
    NUM(wk_current_conf, 0), NUM(wk_time_added, 0), NUM(wk_time_credit, 0),
    TEXT(wk_language, 0), NUM(wk_error_connection, 0), CHR(wk_netchat, 0),
    UNUM(wk_dropfile_size, 0),
};

#define TEXT_COMMON                                                              \
  NUM(wk_PCB, 0), NUM(wk_PCB12, 0), NUM(wk_display, 0), NUM(wk_text_dropfile, 0), \
      NUM(wk_USERSFILE, 0), TEXT(wk_time_logged, 0), NUM(wk_dropfile_lines, 0)

const Member kDoorSys[] = {
    NUM(wk_GAP, 0), TEXT_COMMON, NUM(wk_port, 1), TEXT(wk_aport, 1), TEXT(wk_baud_rate, 1),
    NUM(wk_parity, 3), TEXT(wk_node, 4), TEXT(wk_bps_open, 5), NUM(wk_prev_used, 5),
    NUM(wk_printer, 7), NUM(wk_pagebell, 8), NUM(wk_callalarm, 9), TEXT(wk_fullname, 10),
    TEXT(wk_firstname, 10), TEXT(wk_user.name, 10), TEXT(wk_user.city, 11),
    TEXT(wk_user.phone, 12), TEXT(wk_user.bphone, 13), SECRET(wk_password, 14),
    SECRET(wk_user.pwrd, 14), TEXT(wk_security_level, 15), NUM(wk_user.security, 15),
    NUM(wk_user.total_calls, 16), TEXT(wk_user.last_date, 17), TEXT(wk_sec_remaining, 18),
    TEXT(wk_min_remaining, 19), NUM(wk_min_left, 19), NUM(wk_graphics, 20),
    NUM(wk_non_ibm, 20), NUM(wk_ANSI, 20), NUM(wk_page_length, 21),
    NUM(wk_user.page_length, 21), NUM(wk_expert, 22), TEXT(wk_user.expert, 22),
    {"wk_conferences", kConf, &wk_conferences, 0, 23}, NUM(wk_current_conf, 24),
    NUM(wk_user.current_conf, 24), TEXT(wk_user.expire_date, 25), UNUM(wk_user_record, 26),
    TEXT(wk_user.protocol, 27), TEXT(wk_protocol, 27), TEXT(wk_upload_total, 28),
    TEXT(wk_dload_total, 29), TEXT(wk_daily_bytes, 30), NUM(wk_dload_limit, 31),
    TEXT(wk_caller_bday, 32), TEXT(wk_main_dir, 33), TEXT(wk_gen_dir, 34),
    TEXT(wk_sysop_name, 35), TEXT(wk_sysop_alias, 36), TEXT(wk_event_time, 37),
    NUM(wk_error_connection, 38), NUM(wk_ansi_ng, 39), NUM(wk_record_lock, 40),
    TEXT(wk_default_color, 41), NUM(wk_time_credit, 42), TEXT(wk_last_file_scan, 43),
    TEXT(wk_last_called, 45), TEXT(wk_user.last_time, 45), TEXT(wk_daily_files, 46),
    TEXT(wk_max_files, 47), TEXT(wk_download_Kbytes, 48), TEXT(wk_upload_Kbytes, 49),
    TEXT(wk_user.comment1, 50), TEXT(wk_total_doors, 51), TEXT(wk_msgs_left, 52),
};

const Member kCallinfo[] = {
    NUM(wk_WILDCAT, 0), TEXT_COMMON, TEXT(wk_fullname, 1), TEXT(wk_firstname, 1),
    TEXT(wk_user.name, 1), TEXT(wk_baud_rate, 2), NUM(wk_local, 2), TEXT(wk_user.city, 3),
    TEXT(wk_security_level, 4), NUM(wk_user.security, 4), TEXT(wk_min_remaining, 5),
    NUM(wk_min_left, 5), TEXT(wk_monitor_type, 6), NUM(wk_graphics, 6), NUM(wk_ANSI, 6),
    SECRET(wk_password, 7), SECRET(wk_user.pwrd, 7), UNUM(wk_user_record, 8),
    NUM(wk_user.total_calls, 9), {"wk_conferences", kConf, &wk_conferences, 0, 12},
    TEXT(wk_daily_files, 13), TEXT(wk_max_sec, 14), TEXT(wk_daily_bytes, 15),
    NUM(wk_dload_limit, 16), TEXT(wk_user.phone, 17), NUM(wk_expert, 19),
    TEXT(wk_protocol, 20), TEXT(wk_last_file_scan, 21), NUM(wk_page_length, 23),
    NUM(wk_user.page_length, 23), TEXT(wk_high_msg, 24), TEXT(wk_upload_total, 25),
    TEXT(wk_dload_total, 26), NUM(wk_parity, 27), NUM(wk_port, 30), TEXT(wk_aport, 30),
    TEXT(wk_caller_bday, 31), TEXT(wk_bps_open, 32), NUM(wk_name_in_use, 33),
    NUM(wk_error_connection, 34), TEXT(wk_node, 37), TEXT(wk_door_opened, 38),
};

const Member kDorinfo[] = {
    NUM(wk_RBBS, 0), TEXT_COMMON, TEXT(wk_node, 0), TEXT(wk_BBSname, 1),
    TEXT(wk_sysop_name, 2), NUM(wk_port, 4), TEXT(wk_aport, 4), TEXT(wk_baud_rate, 4),
    TEXT(wk_firstname, 7), TEXT(wk_fullname, 7), TEXT(wk_user.city, 9), NUM(wk_non_ibm, 10),
    NUM(wk_graphics, 10), NUM(wk_ANSI, 10), NUM(wk_ansi_ng, 10), TEXT(wk_security_level, 11),
    NUM(wk_user.security, 11), TEXT(wk_min_remaining, 12), NUM(wk_min_left, 12),
};

const Member kGenericSys[] = {
    NUM(wk_GENERIC, 0), TEXT_COMMON, {"wk_conferences", kConf, &wk_conferences, 0, 0},
    TEXT(wk_sysop_name, 1), NUM(wk_port, 2), TEXT(wk_aport, 2), TEXT(wk_baud_rate, 2),
    TEXT(wk_min_remaining, 3), NUM(wk_min_left, 3),
};

const Member kDoor32Sys[] = {
    NUM(wk_DOOR32, 0), TEXT_COMMON, NUM(wk_comm_type, 1), NUM(wk_port, 1), TEXT(wk_aport, 1),
    I32(wk_comm_handle, 2), TEXT(wk_baud_rate, 3), TEXT(wk_BBSname, 4), UNUM(wk_user_record, 5),
    TEXT(wk_fullname, 6), TEXT(wk_firstname, 6), TEXT(wk_user.name, 6), TEXT(wk_alias, 7),
    TEXT(wk_security_level, 8), NUM(wk_user.security, 8), TEXT(wk_min_remaining, 9),
    NUM(wk_min_left, 9), NUM(wk_graphics, 10), NUM(wk_non_ibm, 10), NUM(wk_ANSI, 10),
    TEXT(wk_node, 11),
};

const Member kUsers14[] = {
    TEXT(wk_user.name, 0), TEXT(wk_user.city, 0), SECRET(wk_user.pwrd, 0),
    TEXT(wk_user.bphone, 0), TEXT(wk_user.phone, 0), TEXT(wk_user.last_date, 0),
    TEXT(wk_user.last_time, 0), TEXT(wk_user.expert, 0), TEXT(wk_user.protocol, 0),
    TEXT(wk_protocol, 0), NUM(wk_user.packed_byte, 0), TEXT(wk_user.filedate, 0),
    NUM(wk_user.security, 0), NUM(wk_user.total_calls, 0), NUM(wk_user.page_length, 0),
    NUM(wk_page_length, 0), NUM(wk_user.uploads, 0), NUM(wk_user.downloads, 0),
    RAW(wk_user.dload_bytes, 0), TEXT(wk_user.comment1, 0), TEXT(wk_user.comment2, 0),
    NUM(wk_user.time_used, 0), TEXT(wk_user.expire_date, 0), NUM(wk_user.expire_level, 0),
    NUM(wk_user.current_conf, 0), {"wk_user.conferences", kRaw, wk_user.conferences, 5, 0},
    {"wk_user.expire_conf", kRaw, wk_user.expire_conf, 5, 0},
    {"wk_user.scan_conf", kRaw, wk_user.scan_conf, 5, 0}, RAW(wk_user.dload_total, 0),
    RAW(wk_user.upload_total, 0), TEXT(wk_user.delete_user, 0),
    U32(wk_user.last_msg_read, 0), {"wk_user.last_read", kLastRead, wk_user.last_read, 0, 0},
};

const Member kUsers12[] = {
    TEXT(wk_user.name, 0), TEXT(wk_user.city, 0), SECRET(wk_user.pwrd, 0),
    TEXT(wk_user.bphone, 0), TEXT(wk_user.phone, 0), TEXT(wk_user.last_date, 0),
    TEXT(wk_user.last_time, 0), TEXT(wk_user.expert, 0), TEXT(wk_user.protocol, 0),
    TEXT(wk_protocol, 0), NUM(wk_user.packed_byte, 0),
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
    case 1: return "the drop file cannot be opened";
    case 2: return "the drop file's contents are invalid";
    case 3: return "the drop file's name is not one the kit knows";
    case 4: return "the users file cannot be opened";
    case 5: return "the users file has no record for the caller";
    case 6: return "the users-file record cannot be read";
    case 9: return "not enough memory";
    default: return "";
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
// compared; the PC's own screen is not needed and stays headless.
int main(int argc, char** argv) {
  setenv("PC_CONSOLE", "none", 0);
  return pc::run(argc, argv, wicket_info);
}
