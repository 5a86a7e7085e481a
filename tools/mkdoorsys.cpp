// mkdoorsys: writes a 52-line DOOR.SYS drop file from readable values, with
// CR LF line ends as DOS BBSes write them or LF only as Synchronet does, or
// with --door32 the 11-line DOOR32.SYS of today's hosts.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tool_args.h"
#include "wicket/session/dropfile_layouts.h"

namespace {

using tool_args::die;

// The lines of a text drop file, each set by the field it holds.
class Lines {
 public:
  template <typename Id, size_t N>
  explicit Lines(const wk_dropfile_field<Id> (&)[N]) : lines_(N) {}
  template <typename Id>
  std::string& operator[](Id id) {
    return lines_.at(wk_field(id).at - 1);
  }
  std::string joined(const char* eol) const {
    std::string text;
    for (const auto& l : lines_) text += l + eol;
    return text;
  }

 private:
  std::vector<std::string> lines_;
};

const char kUsage[] =
    "Usage: mkdoorsys [options] -o FILE\n"
    "Writes a DOOR.SYS drop file (52 lines), or a DOOR32.SYS (11 lines).\n"
    "\n"
    "  -o, --output FILE   file to write (required)\n"
    "  --lf                end lines with LF only (default CR LF)\n"
    "  --door32            write DOOR32.SYS instead (local, as with --port 0; the\n"
    "                      caller on COM1 with --port 1)\n"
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
  bool handle_given = false;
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
    else if (a == "--handle") {
      handle = args.number(-1, 65535);
      handle_given = true;  // -1 too: it means none, and is still for DOOR32.SYS
    } else if (a == "--alias")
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
  const size_t name_width = wk_field(wk_door_sys::full_name).width;
  const size_t city_width = wk_field(wk_door_sys::city).width;
  const size_t alias_width = wk_field(wk_door32_sys::alias).width;
  if (name.empty() || name.size() > name_width)
    die("--name wants 1 to " + std::to_string(name_width) + " characters");
  if (city.size() > city_width)
    die("--city holds at most " + std::to_string(city_width) + " characters");
  if (alias.size() > alias_width)
    die("--alias holds at most " + std::to_string(alias_width) + " characters");
  if (!door32 && (comm_type >= 0 || handle_given || !alias.empty()))
    die("--comm-type, --handle and --alias are for DOOR32.SYS (--door32)");
  const char* eol = lf_only ? "\n" : "\r\n";
  std::string text;

  if (door32) {
    using F = wk_door32_sys;
    if (comm_type < 0) comm_type = port == 0 ? 0 : 2;
    // A local session has no connection: a handle given for one would be
    // dropped without a word.
    if (comm_type == 0 && handle >= 0)
      die("--handle names a connection, and a local DOOR32.SYS (comm type 0, the default with "
          "--port 0) has none");
    if (alias.empty()) alias = name.substr(0, name.find(' '));
    Lines lines(wk_door32_sys_layout);
    lines[F::comm_type] = std::to_string(comm_type);
    lines[F::handle] = std::to_string(comm_type == 0 ? 0 : handle);
    lines[F::speed] = std::to_string(speed);
    lines[F::bbs_name] = "Tallyward BBS";
    lines[F::user_record] = std::to_string(record);
    lines[F::full_name] = name;
    lines[F::alias] = alias;
    lines[F::security] = std::to_string(security);
    lines[F::minutes_left] = std::to_string(minutes);
    lines[F::emulation] = graphics == "GR" ? "1" : "0";  // ANSI or ASCII
    lines[F::node] = std::to_string(node);
    text = lines.joined(eol);
    tool_args::write_file(out, text.data(), text.size());
    return 0;
  }

  using F = wk_door_sys;
  Lines lines(wk_door_sys_layout);
  lines[F::port] = "COM" + std::to_string(port) + ":";
  lines[F::speed] = std::to_string(speed);
  lines[F::parity] = "8";  // data bits
  lines[F::node] = std::to_string(node);
  lines[F::dte_speed] = std::to_string(speed);
  lines[F::display] = "Y";
  lines[F::printer] = "N";
  lines[F::pagebell] = "N";
  lines[F::callalarm] = "N";
  lines[F::full_name] = name;
  lines[F::city] = city;
  lines[F::home_phone] = "217-555-0100";
  lines[F::data_phone] = "217-555-0199";
  lines[F::password] = "SECRET";
  lines[F::security] = std::to_string(security);
  lines[F::total_calls] = std::to_string(calls);
  lines[F::last_date] = "12-01-26";
  lines[F::seconds_left] = std::to_string(minutes * 60);
  lines[F::minutes_left] = std::to_string(minutes);
  lines[F::graphics] = graphics;
  lines[F::page_length] = "23";
  lines[F::expert] = "N";
  lines[F::conferences] = "1,2,3";
  lines[F::conference] = "1";
  lines[F::expire_date] = "12-31-99";
  lines[F::user_record] = std::to_string(record);
  lines[F::protocol] = "Z";
  lines[F::uploads] = "4";
  lines[F::downloads] = "20";
  lines[F::daily_kbytes] = "0";
  lines[F::dload_limit] = "9999";
  lines[F::birthday] = "01-01-70";
  lines[F::main_dir] = "C:\\BBS\\";
  lines[F::gen_dir] = "C:\\BBS\\GEN\\";
  lines[F::sysop_name] = "SYSOP";
  lines[F::sysop_alias] = "SYSOP";
  lines[F::event_time] = "00:00";
  lines[F::error_corrected] = "Y";
  lines[F::ansi_ng] = "N";
  lines[F::record_lock] = "Y";
  lines[F::default_color] = "7";
  lines[F::time_credit] = "0";
  lines[F::last_file_scan] = "12-01-26";
  lines[F::time_of_call] = "14:00";
  lines[F::last_call_time] = "13:00";
  lines[F::daily_files] = "0";
  lines[F::max_files] = "9999";
  lines[F::download_kbytes] = "0";
  lines[F::upload_kbytes] = "0";
  lines[F::comment] = "";
  lines[F::doors_opened] = "0";
  lines[F::messages_left] = "0";
  text = lines.joined(eol);
  tool_args::write_file(out, text.data(), text.size());
  return 0;
}
