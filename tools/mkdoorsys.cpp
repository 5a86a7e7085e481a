// mkdoorsys: writes a 52-line DOOR.SYS drop file from readable values, with
// CR LF line ends as DOS BBSes write them or LF only as Synchronet does, or
// with --door32 the 11-line DOOR32.SYS of today's hosts.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tool_args.h"

namespace {

using tool_args::die;

const char kUsage[] =
    "Usage: mkdoorsys [options] -o FILE\n"
    "Writes a DOOR.SYS drop file (52 lines), or a DOOR32.SYS (11 lines).\n"
    "\n"
    "  -o, --output FILE   file to write (required)\n"
    "  --lf                end lines with LF only (default CR LF)\n"
    "  --door32            write DOOR32.SYS instead (the caller on COM1, local with\n"
    "                      --port 0)\n"
    "  --comm-type N       DOOR32.SYS: 0 local, 1 serial, 2 telnet (default: 2, or 0\n"
    "                      with --port 0)\n"
    "  --handle N          DOOR32.SYS: the connection's descriptor, -1 for none\n"
    "                      (default -1)\n"
    "  --alias TEXT        DOOR32.SYS: caller's alias (default: the first name)\n"
    "  --name \"FIRST LAST\" caller's full name (default \"JOHN SYSOP-TEST\")\n"
    "  --city TEXT         caller's city (default \"SPRINGFIELD, IL\")\n"
    "  --port N            COM port number, 0 for a local session (default 0)\n"
    "  --speed N           connect speed (default 38400)\n"
    "  --node N            node number (default 1)\n"
    "  --security N        security level (default 10)\n"
    "  --calls N           calls in total (default 30)\n"
    "  --minutes N         minutes left (default 60)\n"
    "  --graphics GR|NG|7E caller's graphics (default GR)\n"
    "  --record N          caller's users-file record number (default 2)\n"
    "  -h, --help          this text\n";

}  // namespace

int main(int argc, char** argv) {
  tool_args::program = "mkdoorsys";
  std::string out, name = "JOHN SYSOP-TEST", city = "SPRINGFIELD, IL", graphics = "GR";
  long port = 0, speed = 38400, node = 1, security = 10, calls = 30, minutes = 60, record = 2;
  bool lf_only = false, door32 = false;
  long comm_type = -1, handle = -1;
  std::string alias;
  tool_args::Args args(argc, argv);
  while (args.next()) {
    const std::string& a = args.option();
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "-o" || a == "--output")
      out = args.value();
    else if (a == "--lf")
      lf_only = true;
    else if (a == "--door32")
      door32 = true;
    else if (a == "--comm-type")
      comm_type = args.number(0, 2);
    else if (a == "--handle")
      handle = args.number(-1, 65535);
    else if (a == "--alias")
      alias = args.value();
    else if (a == "--name")
      name = args.value();
    else if (a == "--city")
      city = args.value();
    else if (a == "--port")
      port = args.number(0, 9);
    else if (a == "--speed")
      speed = args.number(0, 99999);
    else if (a == "--node")
      node = args.number(0, 999);
    else if (a == "--security")
      security = args.number(0, 65535);
    else if (a == "--calls")
      calls = args.number(0, 65535);
    else if (a == "--minutes")
      minutes = args.number(0, 32767);
    else if (a == "--graphics")
      graphics = args.value();
    else if (a == "--record")
      record = args.number(0, 65535);
    else
      die("unknown option " + a);
  }
  if (out.empty()) die("no output file (-o FILE)");
  if (graphics != "GR" && graphics != "NG" && graphics != "7E")
    die("--graphics wants GR, NG or 7E");
  if (name.empty() || name.size() > 25) die("--name wants 1 to 25 characters");
  if (city.size() > 24) die("--city holds at most 24 characters");
  if (alias.size() > 25) die("--alias holds at most 25 characters");
  if (!door32 && (comm_type >= 0 || handle >= 0 || !alias.empty()))
    die("--comm-type, --handle and --alias are for DOOR32.SYS (--door32)");
  const char* eol = lf_only ? "\n" : "\r\n";
  std::string text;

  if (door32) {
    if (comm_type < 0) comm_type = port == 0 ? 0 : 2;
    if (alias.empty()) alias = name.substr(0, name.find(' '));
    const std::vector<std::string> lines = {
        std::to_string(comm_type),                    // 1 comm type
        std::to_string(comm_type == 0 ? 0 : handle),  // 2 the connection's handle
        std::to_string(speed),                        // 3 baud rate
        "Tallyward BBS",                              // 4 BBS name and version
        std::to_string(record),                       // 5 user record
        name,                                         // 6 real name
        alias,                                        // 7 alias
        std::to_string(security),                     // 8 security level
        std::to_string(minutes),                      // 9 minutes left
        graphics == "GR" ? "1" : "0",                 // 10 emulation: ANSI or ASCII
        std::to_string(node),                         // 11 node
    };
    for (const auto& l : lines) text += l + eol;
    tool_args::write_file(out, text.data(), text.size());
    return 0;
  }

  const std::vector<std::string> lines = {
      "COM" + std::to_string(port) + ":",  // 1 port
      std::to_string(speed),               // 2 connect speed
      "8",                                 // 3 data bits
      std::to_string(node),                // 4 node
      std::to_string(speed),               // 5 DTE speed
      "Y",                                 // 6 screen display
      "N",                                 // 7 printer
      "N",                                 // 8 page bell
      "N",                                 // 9 caller alarm
      name,                                // 10
      city,                                // 11
      "217-555-0100",                      // 12 home phone
      "217-555-0199",                      // 13 data phone
      "SECRET",                            // 14 password
      std::to_string(security),            // 15
      std::to_string(calls),               // 16 total calls
      "12-01-26",                          // 17 last call date
      std::to_string(minutes * 60),        // 18 seconds left
      std::to_string(minutes),             // 19 minutes left
      graphics,                            // 20
      "23",                                // 21 page length
      "N",                                 // 22 expert
      "1,2,3",                             // 23 conferences
      "1",                                 // 24 current conference
      "12-31-99",                          // 25 expiry date
      std::to_string(record),              // 26 users-file record
      "Z",                                 // 27 protocol
      "4",                                 // 28 uploads
      "20",                                // 29 downloads
      "0",                                 // 30 kilobytes downloaded today
      "9999",                              // 31 daily download limit
      "01-01-70",                          // 32 birthday
      "C:\\BBS\\",                         // 33 main directory
      "C:\\BBS\\GEN\\",                    // 34 general directory
      "SYSOP",                             // 35 sysop name
      "SYSOP",                             // 36 sysop alias
      "00:00",                             // 37 event time
      "Y",                                 // 38 error-corrected
      "N",                                 // 39 ANSI in NG mode
      "Y",                                 // 40 record locking
      "7",                                 // 41 default colour
      "0",                                 // 42 time credit
      "12-01-26",                          // 43 last new-files scan
      "14:00",                             // 44 time of this call
      "13:00",                             // 45 time of last call
      "0",                                 // 46 files downloaded today
      "9999",                              // 47 files allowed per day
      "0",                                 // 48 kilobytes downloaded
      "0",                                 // 49 kilobytes uploaded
      "",                                  // 50 comment
      "0",                                 // 51 doors opened
      "0",                                 // 52 messages left
  };
  for (const auto& l : lines) text += l + eol;
  tool_args::write_file(out, text.data(), text.size());
  return 0;
}
