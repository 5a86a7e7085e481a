// mkpcbsys: writes a PCBOARD.SYS in the PCBoard 14 layout from readable
// values, so a sysop can try the door on a caller of their choosing.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tool_args.h"
#include "wicket/session/dropfile_layouts.h"

namespace {

using tool_args::die;

const char kUsage[] =
    "Usage: mkpcbsys [options] -o FILE\n"
    "Writes a PCBOARD.SYS drop file in the PCBoard 14 layout (129 bytes).\n"
    "\n"
    "  -o, --output FILE     file to write (required)\n"
    "  --name \"FIRST LAST\"   caller's full name (default \"JOHN SYSOP-TEST\")\n"
    "  --first NAME          first name (default: first word of --name)\n"
    "  --password TEXT       caller's password (default \"SECRET\")\n"
    "  --record N            caller's record number in the users file (default 2)\n"
    "  --speed TEXT          connect speed, or Local for a local session (default Local)\n"
    "  --dte N               port-open (DTE) speed (default 38400)\n"
    "  --port N              COM port digit, 0 for none (default 0 when Local, else 1)\n"
    "  --node N              node number (default 1; above 254 it is stored at the end)\n"
    "  --minutes N           minutes the caller has left (default 60)\n"
    "  --allowed N           minutes allowed today (default 60)\n"
    "  --used N              minutes used earlier today (default 0)\n"
    "  --logon HH:MM         logon time (default 14:00)\n"
    "  --credit N            upload and chat time credit, minutes (default 0)\n"
    "  --kbytes N            download allowance in kilobytes (default 1024)\n"
    "  --conference N        current conference (default 0)\n"
    "  --graphics Y|N|7      graphics letter: Y colour, N none, 7 non-IBM (default Y)\n"
    "  --ansi 0|1            ANSI flag (default 1)\n"
    "  --error-corrected     the connection is error-corrected\n"
    "  --event HH:MM         next event time (default 00:00)\n"
    "  --event-active        the event is active\n"
    "  --event-slide         the event slides\n"
    "  --sysop-next N|X      sysop flag letter (default none)\n"
    "  -h, --help            this text\n";

int hhmm_minutes(const char* opt, const std::string& t) {
  if (t.size() != 5 || t[2] != ':' || !isdigit(t[0]) || !isdigit(t[1]) || !isdigit(t[3]) ||
      !isdigit(t[4]))
    die(std::string(opt) + " wants a time HH:MM, not \"" + t + "\"");
  int h = (t[0] - '0') * 10 + (t[1] - '0');
  int m = (t[3] - '0') * 10 + (t[4] - '0');
  if (h > 23 || m > 59) die(std::string(opt) + " wants a time of day, not \"" + t + "\"");
  return h * 60 + m;
}

using Image = std::vector<uint8_t>;

// A text field, padded with spaces; too long a value is an error rather
// than a silent cut.
template <typename Id>
void put_text(Image& img, Id id, const std::string& v, const char* what) {
  const auto& f = wk_field(id);
  if (v.size() > f.width)
    die(std::string(what) + " holds at most " + std::to_string(f.width) + " characters");
  for (size_t i = 0; i < f.width; ++i) img[f.at + i] = i < v.size() ? uint8_t(v[i]) : ' ';
}

template <typename Id>
void put_word(Image& img, Id id, uint16_t v) {
  img[wk_field(id).at] = uint8_t(v & 0xFF);
  img[wk_field(id).at + 1] = uint8_t(v >> 8);
}

template <typename Id>
void put_flag(Image& img, Id id, bool on) {
  img[wk_field(id).at] = on ? '-' : ' ';
  img[wk_field(id).at + 1] = on ? '1' : '0';
}

template <typename Id>
void put_bytes(Image& img, Id id, const std::vector<uint8_t>& bytes) {
  const auto& f = wk_field(id);
  for (size_t i = 0; i < f.width; ++i) img[f.at + i] = i < bytes.size() ? bytes[i] : 0;
}

}  // namespace

int main(int argc, char** argv) {
  tool_args::program = "mkpcbsys";
  std::string out, name = "JOHN SYSOP-TEST", first, password = "SECRET", speed = "Local",
                   logon = "14:00", event = "00:00", graphics = "Y", sysop_next = " ";
  long record = 2, dte = 38400, port = -1, node = 1, minutes = 60, allowed = 60, used = 0,
       credit = 0, kbytes = 1024, conference = 0, ansi = 1;
  bool error_corrected = false, event_active = false, event_slide = false;

  tool_args::Args args(argc, argv);
  while (args.next()) {
    const std::string& a = args.option();
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "-o" || a == "--output")
      out = args.value();
    else if (a == "--name")
      name = args.value();
    else if (a == "--first")
      first = args.value();
    else if (a == "--password")
      password = args.value();
    else if (a == "--record")
      record = args.number(0, 65535);
    else if (a == "--speed")
      speed = args.value();
    else if (a == "--dte")
      dte = args.number(0, 99999);
    else if (a == "--port")
      port = args.number(0, 9);
    else if (a == "--node")
      node = args.number(0, 65535);
    else if (a == "--minutes")
      minutes = args.number(-32768, 32767);
    else if (a == "--allowed")
      allowed = args.number(0, 65535);
    else if (a == "--used")
      used = args.number(0, 32767);
    else if (a == "--logon")
      logon = args.value();
    else if (a == "--credit")
      credit = args.number(-32768, 32767);
    else if (a == "--kbytes")
      kbytes = args.number(0, 65535);
    else if (a == "--conference")
      conference = args.number(0, 255);
    else if (a == "--graphics")
      graphics = args.value();
    else if (a == "--ansi")
      ansi = args.number(0, 1);
    else if (a == "--error-corrected")
      error_corrected = true;
    else if (a == "--event")
      event = args.value();
    else if (a == "--event-active")
      event_active = true;
    else if (a == "--event-slide")
      event_slide = true;
    else if (a == "--sysop-next")
      sysop_next = args.value();
    else
      die("unknown option " + a);
  }
  if (out.empty()) die("no output file (-o FILE)");
  if (name.empty() || name[0] == ' ') die("--name must begin with a letter");
  if (first.empty()) first = name.substr(0, name.find(' '));
  if (graphics != "Y" && graphics != "N" && graphics != "7") die("--graphics wants Y, N or 7");
  if (sysop_next != " " && sysop_next != "N" && sysop_next != "X") die("--sysop-next wants N or X");
  bool local = speed.find('L') != std::string::npos;
  if (port < 0) port = local ? 0 : 1;
  int logon_min = hhmm_minutes("--logon", logon);
  hhmm_minutes("--event", event);

  using F = wk_pcb14;
  Image img(WK_PCB14_SIZE, ' ');
  put_flag(img, wk_pcbsys::display, true);
  put_flag(img, wk_pcbsys::printer, false);
  put_flag(img, wk_pcbsys::pagebell, false);
  put_flag(img, wk_pcbsys::callalarm, false);
  put_text(img, wk_pcbsys::sysop_next, sysop_next, "--sysop-next");
  put_flag(img, F::error_corrected, error_corrected);
  put_text(img, F::graphics, graphics, "--graphics");
  put_text(img, F::node_chat, "U", "node chat");  // unavailable
  put_text(img, F::dte_speed, std::to_string(dte), "--dte");
  put_text(img, F::speed, speed, "--speed");
  put_word(img, F::user_record, uint16_t(record));
  put_text(img, F::first_name, first, "--first");
  put_text(img, F::password, password, "--password");
  put_word(img, F::logon_minute, uint16_t(logon_min));
  put_word(img, F::prev_used, uint16_t(-used));  // stored negated
  put_text(img, F::logon_time, logon, "--logon");
  put_word(img, F::time_limit, uint16_t(allowed));
  put_word(img, F::dload_limit, uint16_t(kbytes));
  put_bytes(img, F::conference, {uint8_t(conference)});
  put_bytes(img, F::conf_joined, {0x01});  // conference 0
  put_bytes(img, F::conf_scanned, {0x01});
  put_word(img, F::time_added, 0);
  put_word(img, F::time_credit, uint16_t(credit));
  put_text(img, F::language, "", "language");
  put_text(img, F::full_name, name, "--name");
  put_word(img, F::min_left, uint16_t(minutes));
  put_text(img, F::event_time, event, "--event");
  put_flag(img, F::event_active, event_active);
  put_flag(img, F::event_slide, event_slide);
  put_bytes(img, F::mem_msg, {});  // memorized message number
  put_text(img, F::port, std::string(1, char('0' + port)), "--port");
  put_text(img, F::reserved, "", "reserved");
  put_bytes(img, F::ansi, {uint8_t(ansi)});
  if (node < WK_PCB14_NODE_AT_END) {
    put_bytes(img, F::node, {uint8_t(node)});
  } else {
    put_bytes(img, F::node, {WK_PCB14_NODE_AT_END});  // the node follows as the file's last word
    img.push_back(uint8_t(node & 0xFF));
    img.push_back(uint8_t(node >> 8));
  }

  tool_args::write_file(out, img.data(), img.size());
  return 0;
}
