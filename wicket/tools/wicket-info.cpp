// wicket-info DROPFILE [USERSFILE]
//
// Shows what a BBS hands a door: reads the drop file (and the caller's
// record from the PCBoard users file, when named) the way the door does,
// and prints, row by row of the file's layout (wicket/session/
// dropfile_layouts.h), the row's place, name and members as a comment line
// and the members' values as "wk_member=value" (each member once, where it
// first comes), then "result=N". Nothing is
// written back and no port is touched. Passwords are masked: only their
// length is shown. The exit status is the kit's result; a usage error
// is 64.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "wicket/wicket.h"

namespace {

const char kUsage[] =
    "Usage: wicket-info DROPFILE [USERSFILE]\n"
    "Reads a drop file (PCBOARD.SYS, DOOR.SYS, DORINFOn.DEF, CALLINFO.BBS, GENERIC.SYS,\n"
    "DOOR32.SYS) as the WICKET door kit does, and prints each field of its layout\n"
    "(\"# line N, name: members\") with the values of the members it fills\n"
    "(wk_member=value, each once), then result=N.\n"
    "With USERSFILE, the caller's record from PCBoard's users file too.\n"
    "\n"
    "  -h, --help     this text\n"
    "  --version      the kit's version\n"
    "\n"
    "Exit status: the kit's result (0 read, 1 cannot be opened, 2 not valid, 3 a name\n"
    "the kit does not know, 4 to 6 the users file, 9 no memory); 64 a usage error.\n";

constexpr int kExitUsage = 64;  // sysexits' EX_USAGE

// The members printed so far: a member two rows fill is printed once.
std::vector<const void*> shown;

void print_member(const wk_member& m) {
  if (m.type == wk_member_type::none) return;
  for (const void* at : shown)
    if (at == m.at) return;
  shown.push_back(m.at);
  char value[400];
  wk_member_show(m, value, sizeof value);
  std::printf("%s=%s\n", m.name, value);
}

// Every row the file held, with the members it filled.
template <typename Id, size_t N>
void print_rows(const wk_dropfile_field<Id> (&layout)[N], bool lines, int lines_taken) {
  for (const auto& row : layout) {
    if (row.kind == wk_field_kind::unused || row.kind == wk_field_kind::line_unused) continue;
    if (lines ? row.at > lines_taken : row.at + row.width > wk_dropfile_size) continue;
    // The row, and the members it fills; each member's value is printed
    // where it first comes (wicket-info prints a member once).
    std::string fills;
    for (const wk_member& m : row.fills)
      if (m.type != wk_member_type::none) fills += std::string(" ") + m.name;
    std::printf("# %s %u, %s:%s\n", lines ? "line" : "offset", row.at, row.name, fills.c_str());
    for (const wk_member& m : row.fills) print_member(m);
  }
}

// What the reader itself sets: the kind, and what it read.
void print_bookkeeping() {
  for (const wk_member& m :
       {WK_M(wk_PCB), WK_M(wk_PCB12), WK_M(wk_GAP), WK_M(wk_WILDCAT), WK_M(wk_RBBS),
        WK_M(wk_GENERIC), WK_M(wk_DOOR32), WK_M(wk_text_dropfile), WK_M(wk_USERSFILE)})
    print_member(m);
  if (wk_PCB) {
    print_member(WK_M(wk_dropfile_size));
  } else {
    print_member(WK_M(wk_display));
    print_member(WK_M(wk_dropfile_lines));
    print_member(WK_M(wk_time_logged));  // the door's opening time
  }
  if (wk_RBBS) print_member(WK_M(wk_node));  // from the file's name
  if (wk_GENERIC) print_member(WK_M(wk_conferences));
}

// The caller's users-file record as the kit holds it.
void print_users_record() {
  for (const wk_member& m :
       {WK_M(wk_user.name), WK_M(wk_user.city), WK_SECRET(wk_user.pwrd), WK_M(wk_user.bphone),
        WK_M(wk_user.phone), WK_M(wk_user.last_date), WK_M(wk_user.last_time), WK_M(wk_user.expert),
        WK_M(wk_user.protocol), WK_M(wk_protocol), WK_M(wk_user.packed_byte)}) {
    print_member(m);
  }
  if (wk_PCB12) return;  // the 12 layout's record holds no more the kit keeps
  for (const wk_member& m :
       {WK_M(wk_user.filedate), WK_M(wk_user.security), WK_M(wk_user.total_calls),
        WK_M(wk_user.page_length), WK_M(wk_page_length), WK_M(wk_user.uploads),
        WK_M(wk_user.downloads), WK_M(wk_user.dload_bytes), WK_M(wk_user.comment1),
        WK_M(wk_user.comment2), WK_M(wk_user.time_used), WK_M(wk_user.expire_date),
        WK_M(wk_user.expire_level), WK_M(wk_user.current_conf), WK_M(wk_user.dload_total),
        WK_M(wk_user.upload_total), WK_M(wk_user.delete_user)}) {
    print_member(m);
  }
  // The conference bitmaps: five bytes as stored (the sixth is the kit's zero).
  for (wk_member m :
       {WK_M(wk_user.conferences), WK_M(wk_user.expire_conf), WK_M(wk_user.scan_conf)}) {
    m.size = 5;
    print_member(m);
  }
  std::printf("wk_user.last_msg_read=%u\n", wk_user.last_msg_read);
  std::string last_read;
  for (size_t i = 0; i < sizeof wk_user.last_read / sizeof wk_user.last_read[0]; ++i) {
    if (i) last_read += ',';
    last_read += std::to_string(wk_user.last_read[i]);
  }
  std::printf("wk_user.last_read=%s\n", last_read.c_str());
}

const char* result_text(int16_t result) {
  switch (result) {
    case WK_OPEN_DROPFILE_UNREADABLE:
      return "the drop file cannot be opened";
    case WK_OPEN_DROPFILE_INVALID:
      return "the drop file's contents are not valid";
    case WK_OPEN_UNKNOWN_NAME:
      return "not a drop file the kit knows by its name";
    case WK_OPEN_USERS_UNREADABLE:
      return "the users file cannot be opened";
    case WK_OPEN_USERS_NO_RECORD:
      return "the users file has no record for the caller";
    case WK_OPEN_USERS_SHORT_READ:
      return "the users-file record cannot be read";
    case WK_OPEN_NO_MEMORY:
      return "not enough memory";
    default:
      return "the kit refused it";
  }
}

int wicket_info(int argc, char** argv) {
  wk_read_only = 1;
  wk_USERSFILE = argc == 3 ? 1 : 0;
  std::string path = argv[1];
  std::vector<char> dropfile(path.begin(), path.end());
  dropfile.push_back(0);

  int16_t result = wk_read_dropfile(dropfile.data());
  if (result == 0) {
    print_bookkeeping();
    if (wk_PCB) {
      print_rows(wk_pcbsys_layout, false, 0);
      if (wk_PCB12) {
        print_rows(wk_pcb12_layout, false, 0);
      } else {
        print_rows(wk_pcb14_layout, false, 0);
      }
    } else if (wk_GAP) {
      print_rows(wk_door_sys_layout, true, wk_dropfile_lines_taken);
    } else if (wk_WILDCAT) {
      print_rows(wk_callinfo_layout, true, wk_dropfile_lines_taken);
    } else if (wk_RBBS) {
      print_rows(wk_dorinfo_layout, true, wk_dropfile_lines_taken);
    } else if (wk_DOOR32) {
      print_rows(wk_door32_sys_layout, true, wk_dropfile_lines_taken);
    } else {
      print_rows(wk_generic_sys_layout, true, wk_dropfile_lines_taken);
    }
  }
  const char* failed_file = argv[1];
  if (result == 0 && wk_USERSFILE == 1) {
    result = wk_read_users_record(argv[2], 400, &wk_user);
    failed_file = argv[2];
    if (result == 0) {
      std::printf("# users file record %u\n", wk_user_record);
      shown.clear();
      print_users_record();
    }
  }
  wk_close_door();  // lets go of the files; the door never opened, so nothing is written
  std::printf("result=%d\n", result);
  std::fflush(stdout);
  if (result != 0) {
    std::string why = result_text(result);
    if (result == WK_OPEN_DROPFILE_INVALID && wk_dropfile_fault[0])
      why += std::string(" (") + wk_dropfile_fault + ")";
    std::fprintf(stderr, "wicket-info: %s: %s\n", failed_file, why.c_str());
  }
  return result;
}

}  // namespace

// The report goes to the host's standard output, so it can be piped and
// compared. Only files are read: the PC gets no COM line and no console,
// whatever the door's environment wires them to (in a start script
// PC_COM1 may be the caller on this very stdin).
int main(int argc, char** argv) {
  std::vector<char*> files;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!options_done && (a == "-h" || a == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!options_done && a == "--version") {
      std::printf("wicket-info (WICKET door kit) %s\n", wk_kit_version);
      return 0;
    }
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "wicket-info: unknown option %s; wicket-info --help tells more\n", argv[i]);
      return kExitUsage;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty() || files.size() > 2) {
    std::fputs("wicket-info: wants DROPFILE [USERSFILE]; wicket-info --help tells more\n", stderr);
    return kExitUsage;
  }
  for (const char* com : {"PC_COM1", "PC_COM2", "PC_COM3", "PC_COM4"}) unsetenv(com);
  setenv("PC_CONSOLE", "none", 1);
  std::vector<char*> args = {argv[0]};
  args.insert(args.end(), files.begin(), files.end());
  args.push_back(nullptr);
  return pc::run(int(files.size() + 1), args.data(), wicket_info);
}
