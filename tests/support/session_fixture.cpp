#include "tests/support/session_fixture.h"

#include <unistd.h>

#include <fstream>
#include <memory>

#include "pc/pc.h"
#include "pc/services.h"
#include "wicket/wicket.h"

namespace session_test {

namespace {

int counter = 0;

void no_video(pc::Regs&, pc::SRegs&) {}

pc::Handler dos_handler = nullptr;

void recording_dos(pc::Regs& r, pc::SRegs& s) {
  if (r.h.ah == 0x02) {
    SessionTest::console() += static_cast<char>(r.h.dl);
  } else if (r.h.ah == 0x40 && (r.x.bx == 1 || r.x.bx == 2)) {
    const uint8_t* data = pc::far_ptr(s.ds, r.x.dx);
    SessionTest::console().append(reinterpret_cast<const char*>(data), r.x.cx);
  }
  dos_handler(r, s);
}

}  // namespace

void SessionTest::SetUp() {
  dir_ = std::filesystem::temp_directory_path() /
         ("session_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(dir_);
  old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  auto m = std::make_unique<pc::Machine>();
  auto clock = std::make_unique<TestClock>();
  clock_ = clock.get();
  m->set_clock(std::move(clock));
  m->set_vector(0x10, no_video);
  pc::Machine* machine = m.get();
  pc::install_machine(std::move(m));
  pc::install_dos(*machine);
  dos_handler = machine->vector(0x21);
  machine->set_vector(0x21, recording_dos);
  console().clear();

  wk_kit_reset();
}

void SessionTest::TearDown() {
  wk_door_is_open = 0;
  wk_close_door();  // lets go of any file a test left open
  pc::take_machine();
  std::filesystem::current_path(old_cwd_);
  std::filesystem::remove_all(dir_);
}

std::string& SessionTest::console() {
  static std::string text;
  return text;
}

void SessionTest::write_file(const std::string& name, const Bytes& bytes) const {
  std::ofstream out(dir_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void SessionTest::write_file(const std::string& name, const std::string& bytes) const {
  write_file(name, Bytes(bytes.begin(), bytes.end()));
}

Bytes SessionTest::read_file(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

int16_t SessionTest::open(const std::string& dropfile, const std::string& usersfile) {
  std::vector<char> drop(dropfile.begin(), dropfile.end());
  drop.push_back(0);
  return wk_open_door(drop.data(), usersfile.c_str(), "");
}

Bytes SessionTest::held_image() {
  if (wk_dropfile_buf == nullptr) return {};
  return Bytes(wk_dropfile_buf, wk_dropfile_buf + wk_dropfile_size);
}

void put(Bytes& b, size_t offset, const std::string& text) {
  if (b.size() < offset + text.size()) b.resize(offset + text.size(), ' ');
  for (size_t i = 0; i < text.size(); ++i) b[offset + i] = static_cast<uint8_t>(text[i]);
}

void put_word(Bytes& b, size_t offset, uint16_t value) {
  if (b.size() < offset + 2) b.resize(offset + 2, ' ');
  b[offset] = static_cast<uint8_t>(value & 0xFF);
  b[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t word_at(const Bytes& b, size_t offset) {
  return static_cast<uint16_t>(b.at(offset) | (b.at(offset + 1) << 8));
}

Bytes mbf(uint32_t value) {
  if (value == 0) return {0, 0, 0, 0};
  int bits = 0;
  while ((value >> bits) != 0) ++bits;
  uint32_t mantissa = bits <= 24 ? value << (24 - bits) : value >> (bits - 24);
  return {static_cast<uint8_t>(mantissa & 0xFF), static_cast<uint8_t>((mantissa >> 8) & 0xFF),
          static_cast<uint8_t>((mantissa >> 16) & 0x7F), static_cast<uint8_t>(128 + bits)};
}

namespace {

// A file of `size` spaces but for the bytes both layouts begin with: the
// display and the page bell on, the printer and the caller alarm off.
Bytes common_part(size_t size) {
  Bytes b(size, ' ');
  put(b, wk_pcbsys::display, "-1");
  put(b, wk_pcbsys::printer, " 0");
  put(b, wk_pcbsys::pagebell, "-1");
  put(b, wk_pcbsys::callalarm, " 0");
  return b;
}

}  // namespace

Bytes pcboard14() {
  using F = wk_pcb14;
  Bytes b = common_part(WK_PCB14_SIZE);
  put(b, F::error_corrected, "-1");
  put(b, F::graphics, "Y");
  put(b, F::node_chat, "U");
  put(b, F::dte_speed, "38400");
  put(b, F::speed, "2400");
  put_word(b, F::user_record, 42);
  put(b, F::first_name, "JOHN");
  put(b, F::password, "SECRET");
  put_word(b, F::logon_minute, 600);
  put_word(b, F::prev_used, static_cast<uint16_t>(-20));
  put(b, F::logon_time, "10:00");
  put_word(b, F::time_limit, 60);
  put_word(b, F::dload_limit, 1024);
  put_byte(b, F::conference, 3);
  put(b, F::conf_joined, std::string("\x01\x02\x03\x04\x05", 5));
  put(b, F::conf_scanned, std::string("\x10\x20\x30\x40\x50", 5));
  put_word(b, F::time_added, 5);
  put_word(b, F::time_credit, 10);
  put(b, F::full_name, "JOHN SMITH");
  put_word(b, F::min_left, 45);
  put_byte(b, F::node, 7);
  put(b, F::event_time, "02:00");
  put(b, F::event_active, " 0");
  put(b, F::event_slide, " 0");
  put(b, F::mem_msg, std::string("\x00\x01\x00\x00", 4));
  put(b, F::port, "1");
  put(b, F::reserved, std::string(2, '\0'));
  put_byte(b, F::ansi, 1);
  return b;
}

Bytes pcboard12() {
  using F = wk_pcb12;
  Bytes b = common_part(WK_PCB12_SIZE);
  put(b, F::speed, "2400");
  put(b, F::full_name, "JANE DOE");
  put(b, F::first_name, "JANE");
  put(b, F::graphics, "-1");
  put(b, F::password, "HIDDEN");
  put_word(b, F::user_record, 17);
  Bytes on = mbf(10 * 3600 + 15 * 60);
  Bytes limit = mbf(60 * 60);
  put(b, F::logon_seconds, std::string(on.begin(), on.end()));
  put(b, F::time_allowed, std::string(limit.begin(), limit.end()));
  put(b, F::logon_time, "10:15");
  put_word(b, F::conference, 2);
  put_word(b, F::time_added, 0);
  put_word(b, F::time_credit, 10);
  put(b, F::error_corrected, " 0");
  put(b, F::node_chat, "U");
  return b;
}

std::string lines(const std::vector<std::string>& text, const std::string& eol) {
  std::string out;
  for (const std::string& line : text) out += line + eol;
  return out;
}

std::string lines(std::initializer_list<std::string> text, const std::string& eol) {
  return lines(std::vector<std::string>(text), eol);
}

std::vector<std::string> door_sys_lines() {
  return {
      "COM2:",
      "14400",
      "8",
      "3",
      "38400",
      "Y",
      "N",
      "Y",
      "N",
      "MARY JANE WATSON",
      "NEW YORK, NY",
      "212-555-0100",
      "212-555-0199",
      "PASSWORD",
      "20",
      "42",
      "12-31-92",
      "3600",
      "60",
      "GR",
      "24",
      "N",
      "1,2,3",
      "2",
      "01-15-95",
      "17",
      "Z",
      "5",
      "7",
      "1024",
      "512",
      "01/02/70",
      "C:\\PCB",
      "C:\\GEN",
      "THE SYSOP",
      "SYSOP",
      "02:00",
      "Y",
      "N",
      "Y",
      "7",
      "3",
      "03-01-94",
      "09:30",
      "18:45",
      "4",
      "50",
      "2048",
      "128",
      "A COMMENT",
      "12",
      "34",
  };
}

Bytes users_record(const std::string& name, const std::string& city, uint8_t security) {
  Bytes r(400, 0);
  auto field = [&](size_t offset, size_t length, const std::string& text) {
    for (size_t i = 0; i < length; ++i) r[offset + i] = i < text.size() ? text[i] : ' ';
  };
  field(0, 25, name);
  field(25, 24, city);
  field(49, 12, "PWD");
  field(61, 13, "555-0001");
  field(74, 13, "555-0002");
  field(87, 6, "940301");
  field(93, 5, "09:15");
  field(98, 1, "N");
  field(99, 1, "Z");
  r[100] = 0x81;
  field(101, 6, "940228");
  r[107] = security;
  r[108] = 0x34;  // 0x1234 calls
  r[109] = 0x12;
  r[110] = 24;
  r[111] = 5;
  r[113] = 9;
  field(123, 30, "");
  field(153, 30, "SECOND");
  field(185, 6, "991231");
  r[191] = 10;
  r[192] = 1;
  r[224] = 'N';
  return r;
}

}  // namespace session_test
