// mkdoorsys: writes a 52-line DOOR.SYS drop file, with CR LF line ends as
// DOS BBSes write them or LF only as Linux hosts do, or with --door32 the
// 11-line DOOR32.SYS of today's hosts. Every line of the layout
// (wicket/session/dropfile_layouts.h) is an option named by its row, and
// is checked as the kit will read it.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tools/tool_args.h"

namespace {

using tool_args::die;

// The lines of a text drop file, one per row, each set by the row's id.
template <typename Id, size_t N>
class Lines {
 public:
  explicit Lines(const wk_dropfile_field<Id> (&layout)[N])
      : layout_(layout), lines_(N), given_(N) {}
  std::string& operator[](Id id) { return lines_.at(size_t(id)); }
  bool given(Id id) const { return given_.at(size_t(id)); }
  // --OPTION VALUE for a row of this layout; false when no row has it.
  bool set(const std::string& option, const std::string& value) {
    const auto* row = tool_args::row_for(layout_, option);
    if (row == nullptr) return false;
    lines_.at(size_t(row->id)) = value;
    given_.at(size_t(row->id)) = true;
    return true;
  }
  // Every line as the kit will read it, then the file.
  std::string joined(const char* eol) const {
    std::string text;
    for (const auto& row : layout_) {
      tool_args::check_line(row, lines_[size_t(row.id)]);
      text += lines_[size_t(row.id)] + eol;
    }
    return text;
  }
  void usage() const {
    for (const auto& row : layout_) {
      if (row.option == nullptr) continue;
      std::string opt = std::string("  --") + row.option + " TEXT";
      if (opt.size() < 24) opt.resize(24, ' ');
      std::printf("%s line %2u, %s (default \"%s\")\n", opt.c_str(), row.at, row.name,
                  lines_[size_t(row.id)].c_str());
    }
  }

 private:
  const wk_dropfile_field<Id> (&layout_)[N];
  std::vector<std::string> lines_;
  std::vector<bool> given_;
};

// The example caller both files describe by default.
Lines<wk_door_sys, std::size(wk_door_sys_layout)> door_sys_defaults() {
  using F = wk_door_sys;
  Lines<F, std::size(wk_door_sys_layout)> l(wk_door_sys_layout);
  const std::pair<F, const char*> defaults[] = {
      {F::port, "COM0:"},
      {F::speed, "38400"},
      {F::parity, "8"},
      {F::node, "1"},
      {F::dte_speed, "38400"},
      {F::display, "Y"},
      {F::printer, "N"},
      {F::pagebell, "N"},
      {F::callalarm, "N"},
      {F::full_name, "JOHN SYSOP-TEST"},
      {F::city, "SPRINGFIELD, IL"},
      {F::home_phone, "217-555-0100"},
      {F::data_phone, "217-555-0199"},
      {F::password, "SECRET"},
      {F::security, "10"},
      {F::total_calls, "30"},
      {F::last_date, "12-01-26"},
      {F::seconds_left, "3600"},
      {F::minutes_left, "60"},
      {F::graphics, "GR"},
      {F::page_length, "23"},
      {F::expert, "N"},
      {F::conferences, "1,2,3"},
      {F::conference, "1"},
      {F::expire_date, "12-31-99"},
      {F::user_record, "2"},
      {F::protocol, "Z"},
      {F::uploads, "4"},
      {F::downloads, "20"},
      {F::daily_kbytes, "0"},
      {F::dload_limit, "9999"},
      {F::birthday, "01-01-70"},
      {F::main_dir, "C:\\BBS\\"},
      {F::gen_dir, "C:\\BBS\\GEN\\"},
      {F::sysop_name, "SYSOP"},
      {F::sysop_alias, "SYSOP"},
      {F::event_time, "00:00"},
      {F::error_corrected, "Y"},
      {F::ansi_ng, "N"},
      {F::record_lock, "Y"},
      {F::default_color, "7"},
      {F::time_credit, "0"},
      {F::last_file_scan, "12-01-26"},
      {F::time_of_call, "14:00"},
      {F::last_call_time, "13:00"},
      {F::daily_files, "0"},
      {F::max_files, "9999"},
      {F::download_kbytes, "0"},
      {F::upload_kbytes, "0"},
      {F::comment, ""},
      {F::doors_opened, "0"},
      {F::messages_left, "0"},
  };
  for (const auto& [id, text] : defaults) l[id] = text;
  return l;
}

Lines<wk_door32_sys, std::size(wk_door32_sys_layout)> door32_defaults() {
  using F = wk_door32_sys;
  Lines<F, std::size(wk_door32_sys_layout)> l(wk_door32_sys_layout);
  const std::pair<F, const char*> defaults[] = {
      {F::comm_type, "0"},     {F::handle, "0"},
      {F::speed, "38400"},     {F::bbs_name, "Tallyward BBS"},
      {F::user_record, "2"},   {F::full_name, "JOHN SYSOP-TEST"},
      {F::alias, "JOHN"},      {F::security, "10"},
      {F::minutes_left, "60"}, {F::emulation, "1"},
      {F::node, "1"},
  };
  for (const auto& [id, text] : defaults) l[id] = text;
  return l;
}

void usage() {
  std::fputs(
      "Usage: mkdoorsys [options] -o FILE\n"
      "Writes a DOOR.SYS drop file (52 lines), or a DOOR32.SYS (11 lines), of an\n"
      "example caller; each line is an option, checked as the door kit reads it.\n"
      "\n"
      "  -o, --output FILE       file to write (required)\n"
      "  --lf                    end lines with LF only (default CR LF)\n"
      "  --door32                write DOOR32.SYS instead\n"
      "  -h, --help              this text\n"
      "  --version               the kit's version\n"
      "\n"
      "DOOR.SYS lines (--port N is COMn:; --seconds follows --minutes and --dte follows\n"
      "--speed unless given):\n",
      stdout);
  door_sys_defaults().usage();
  std::fputs(
      "\nDOOR32.SYS lines (--comm-type: 0 local, 1 serial, 2 telnet; 2 by default when\n"
      "--handle is given; --alias follows the first word of --name):\n",
      stdout);
  door32_defaults().usage();
}

}  // namespace

int main(int argc, char** argv) {
  tool_args::program = "mkdoorsys";
  std::string out;
  bool lf_only = false, door32 = false;
  std::vector<std::pair<std::string, std::string>> fields;  // --option value, in order
  tool_args::Args args(argc, argv);
  auto door_sys = door_sys_defaults();
  auto door32_sys = door32_defaults();
  while (args.next()) {
    const std::string& a = args.option();
    if (a == "-h" || a == "--help") {
      usage();
      return 0;
    } else if (a == "--version") {
      tool_args::version();
      return 0;
    } else if (a == "-o" || a == "--output") {
      out = args.value();
    } else if (a == "--lf") {
      lf_only = true;
    } else if (a == "--door32") {
      door32 = true;
    } else if (a.rfind("--", 0) == 0 && (tool_args::row_for(wk_door_sys_layout, a.substr(2)) ||
                                         tool_args::row_for(wk_door32_sys_layout, a.substr(2)))) {
      fields.emplace_back(a.substr(2), args.value());
    } else {
      die("unknown option " + a);
    }
  }
  if (out.empty()) die("no output file (-o FILE)");
  const char* eol = lf_only ? "\n" : "\r\n";
  std::string text;

  if (door32) {
    using F = wk_door32_sys;
    for (const auto& [option, value] : fields)
      if (!door32_sys.set(option, value)) die("--" + option + " is for DOOR.SYS, not DOOR32.SYS");
    if (door32_sys.given(F::handle) && !door32_sys.given(F::comm_type))
      door32_sys[F::comm_type] = "2";
    if (!door32_sys.given(F::alias)) {
      const std::string& name = door32_sys[F::full_name];
      door32_sys[F::alias] = name.substr(0, name.find(' '));
    }
    text = door32_sys.joined(eol);
  } else {
    using F = wk_door_sys;
    for (const auto& [option, value] : fields)
      if (!door_sys.set(option, value)) die("--" + option + " is for DOOR32.SYS (--door32)");
    if (!door_sys.given(F::seconds_left) && door_sys.given(F::minutes_left)) {
      tool_args::check_line(wk_field(F::minutes_left), door_sys[F::minutes_left]);
      door_sys[F::seconds_left] = std::to_string(std::atol(door_sys[F::minutes_left].c_str()) * 60);
    }
    if (!door_sys.given(F::dte_speed) && door_sys.given(F::speed))
      door_sys[F::dte_speed] = door_sys[F::speed];
    // --port 2 is COM2:.
    std::string& port = door_sys[F::port];
    if (port.size() == 1 && port[0] >= '0' && port[0] <= '9') port = "COM" + port + ":";
    if (door_sys[F::full_name].empty()) die("--name wants the caller's name");
    text = door_sys.joined(eol);
  }
  tool_args::write_file(out, text.data(), text.size());
  return 0;
}
