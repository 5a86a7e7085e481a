// mkpcbsys: writes a PCBOARD.SYS in the PCBoard 14 layout from readable
// values, so a sysop can try the door on a caller of their choosing. Every
// field of the layout (wicket/session/dropfile_layouts.h) with a value a
// sysop may choose is an option named by its row; each is written as its
// kind says and checked as the kit will read it.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/tool_args.h"

namespace {

using tool_args::die;

// The example caller, by option; a flag is "1" or "0".
std::map<std::string, std::string> defaults() {
  return {
      {"display", "1"},      {"printer", "0"},     {"page-bell", "0"},
      {"caller-alarm", "0"}, {"sysop-next", " "},  {"error-corrected", "0"},
      {"graphics", "Y"},     {"node-chat", "U"},   {"dte", "38400"},
      {"speed", "Local"},    {"record", "2"},      {"password", "SECRET"},
      {"used", "0"},         {"logon", "14:00"},   {"allowed", "60"},
      {"kbytes", "1024"},    {"conference", "0"},  {"added", "0"},
      {"credit", "0"},       {"language", ""},     {"name", "JOHN SYSOP-TEST"},
      {"minutes", "60"},     {"node", "1"},        {"event", "00:00"},
      {"event-active", "0"}, {"event-slide", "0"}, {"ansi", "1"},
  };
}

// The numbers a binary kind holds.
void range_of(wk_field_kind kind, long long* lo, long long* hi) {
  switch (kind) {
    case wk_field_kind::word:
      *lo = INT16_MIN, *hi = INT16_MAX;
      return;
    case wk_field_kind::uword:
      *lo = 0, *hi = UINT16_MAX;
      return;
    case wk_field_kind::word_negated:
      *lo = 0, *hi = INT16_MAX;
      return;
    default:
      *lo = 0, *hi = UINT8_MAX;
      return;
  }
}

bool is_number_kind(wk_field_kind kind) {
  return kind == wk_field_kind::word || kind == wk_field_kind::uword ||
         kind == wk_field_kind::word_negated || kind == wk_field_kind::byte;
}

template <typename Id, size_t N>
void usage_rows(const wk_dropfile_field<Id> (&layout)[N],
                const std::map<std::string, std::string>& d) {
  for (const auto& row : layout) {
    if (row.option == nullptr) continue;
    std::string opt = std::string("  --") + row.option;
    if (row.kind == wk_field_kind::flag) {
      opt += ", --no-" + std::string(row.option);
    } else {
      opt += is_number_kind(row.kind) ? " N" : " TEXT";
    }
    opt = opt.size() < 30 ? opt + std::string(30 - opt.size(), ' ')
                          : opt + "\n" + std::string(30, ' ');
    std::string value = d.count(row.option) ? d.at(row.option) : "";
    if (row.kind == wk_field_kind::flag) value = value == "1" ? "on" : "off";
    std::printf("%s offset %3u, %s (default %s)\n", opt.c_str(), row.at, row.name,
                value.empty() ? "none" : ("\"" + value + "\"").c_str());
  }
}

void usage() {
  std::fputs(
      "Usage: mkpcbsys [options] -o FILE\n"
      "Writes a PCBOARD.SYS drop file in the PCBoard 14 layout (129 bytes) of an example\n"
      "caller; each field is an option, checked as the door kit reads it.\n"
      "\n"
      "  -o, --output FILE             file to write (required)\n"
      "  -h, --help                    this text\n"
      "  --version                     the kit's version\n"
      "\n"
      "Fields (--first follows the first word of --name, --logon-minute --logon, --port\n"
      "is 0 for a Local --speed and 1 otherwise; PCBoard keeps five characters of a\n"
      "speed, so 115200 is written 11520; a node above 254 is written after the file's\n"
      "last field):\n",
      stdout);
  auto d = defaults();
  usage_rows(wk_pcbsys_layout, d);
  usage_rows(wk_pcb14_layout, d);
}

// Writes a row's field into the image from its option's value.
template <typename Id>
void put(std::vector<uint8_t>& img, const wk_dropfile_field<Id>& row, const std::string& value) {
  std::string opt = std::string("--") + (row.option ? row.option : row.name);
  uint8_t* at = img.data() + row.at;
  if (row.kind == wk_field_kind::raw || row.kind == wk_field_kind::unused) return;
  if (row.kind == wk_field_kind::flag) {
    wk_field_encode(row.kind, at, row.width, value == "1", nullptr);
  } else if (is_number_kind(row.kind)) {
    long long lo, hi;
    range_of(row.kind, &lo, &hi);
    wk_field_encode(row.kind, at, row.width, tool_args::number(opt, value.c_str(), lo, hi),
                    nullptr);
  } else {
    std::string text = value;
    if (row.kind == wk_field_kind::speed && text.size() > row.width) text.resize(row.width);
    if (text.size() > row.width)
      die(opt + " holds at most " + std::to_string(row.width) + " characters");
    if ((row.kind == wk_field_kind::letter || row.kind == wk_field_kind::port_digit) &&
        text.empty())
      die(opt + " wants a character");
    wk_field_encode(row.kind, at, row.width, 0, text.c_str());
  }
  wk_value checked;
  if (const char* wrong = wk_field_check(row.kind, row.allowed, at, row.width, &checked))
    die(opt + ": \"" + value + "\" " + wrong);
}

}  // namespace

int main(int argc, char** argv) {
  tool_args::program = "mkpcbsys";
  std::string out;
  std::map<std::string, std::string> given;
  tool_args::Args args(argc, argv);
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
      continue;
    }
    std::string name = a.rfind("--", 0) == 0 ? a.substr(2) : "";
    bool off = name.rfind("no-", 0) == 0;
    const auto* common = tool_args::row_for(wk_pcbsys_layout, off ? name.substr(3) : name);
    const auto* row14 = tool_args::row_for(wk_pcb14_layout, off ? name.substr(3) : name);
    wk_field_kind kind = common ? common->kind : row14 ? row14->kind : wk_field_kind::unused;
    if (!common && !row14) die("unknown option " + a);
    if (kind == wk_field_kind::flag) {
      given[off ? name.substr(3) : name] = off ? "0" : "1";
    } else if (off) {
      die("unknown option " + a);
    } else {
      given[name] = args.value();
    }
  }
  if (out.empty()) die("no output file (-o FILE)");

  std::map<std::string, std::string> v = defaults();
  for (const auto& [name, value] : given) v[name] = value;
  const std::string& name = v["name"];
  if (name.empty() || name[0] == ' ') die("--name must begin with a letter");
  if (!given.count("first")) v["first"] = name.substr(0, name.find(' '));
  if (!given.count("port")) v["port"] = v["speed"].find('L') != std::string::npos ? "0" : "1";
  if (!given.count("logon-minute")) {
    const std::string& t = v["logon"];
    if (t.size() != 5 || t[2] != ':') die("--logon: \"" + t + "\" is not a time HH:MM");
    v["logon-minute"] = std::to_string(std::atoi(t.c_str()) * 60 + std::atoi(t.c_str() + 3));
  }
  long long node = tool_args::number("--node", v["node"].c_str(), 0, 65535);
  // Node 255 and above: the byte says 255, the node follows as the file's last word.
  if (node >= WK_PCB14_NODE_AT_END) v["node"] = std::to_string(WK_PCB14_NODE_AT_END);

  std::vector<uint8_t> img(WK_PCB14_SIZE, ' ');
  for (const auto& row : wk_pcbsys_layout) put(img, row, v[row.option]);
  for (const auto& row : wk_pcb14_layout) {
    if (row.option != nullptr) put(img, row, v[row.option]);
  }
  // The raw fields: conference 0 joined and scanned, no memorized message.
  const auto& joined = wk_field(wk_pcb14::conf_joined);
  const auto& scanned = wk_field(wk_pcb14::conf_scanned);
  const auto& mem_msg = wk_field(wk_pcb14::mem_msg);
  for (uint16_t i = 0; i < joined.width; ++i) img[joined.at + i] = i == 0 ? 0x01 : 0;
  for (uint16_t i = 0; i < scanned.width; ++i) img[scanned.at + i] = i == 0 ? 0x01 : 0;
  for (uint16_t i = 0; i < mem_msg.width; ++i) img[mem_msg.at + i] = 0;
  if (node >= WK_PCB14_NODE_AT_END) {
    img.push_back(uint8_t(node & 0xFF));
    img.push_back(uint8_t(node >> 8));
  }

  tool_args::write_file(out, img.data(), img.size());
  return 0;
}
