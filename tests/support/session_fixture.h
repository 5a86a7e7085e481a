// A small PC for the door-session tests: the machine core with a clock the
// test sets to any time of day, DOS, and a scratch folder as the current
// directory. Drop files and users files are built here as bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "pc/machine.h"
#include "wicket/session/dropfile_layouts.h"

namespace session_test {

using Bytes = std::vector<uint8_t>;

// Wall-clock time of day that stays where the test puts it.
class TestClock : public pc::Clock {
 public:
  pc::Nanos now() override { return now_; }
  bool wait(pc::Nanos deadline, std::vector<pollfd>&) override {
    if (deadline != pc::kNever && deadline > now_) now_ = deadline;
    return false;
  }
  bool is_virtual() const override { return true; }
  int64_t local_seconds(pc::Nanos t) override {
    return day_ + time_of_day_ + (t - mark_) / pc::kSecond;
  }
  void set(int hour, int minute, int second) {
    time_of_day_ = hour * 3600 + minute * 60 + second;
    mark_ = now_;
  }
  pc::Nanos now_ = 0;
  pc::Nanos mark_ = 0;
  int64_t day_ = 762825600;  // 1994-03-05 00:00:00
  int64_t time_of_day_ = 10 * 3600;
};

class SessionTest : public ::testing::Test {
 public:
  // What reached the local console through DOS (display output and writes
  // to the standard handles) since the test began.
  static std::string& console();

 protected:
  void SetUp() override;
  void TearDown() override;

  void at(int hour, int minute, int second = 0) { clock_->set(hour, minute, second); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write_file(const std::string& name, const Bytes& bytes) const;
  void write_file(const std::string& name, const std::string& bytes) const;
  Bytes read_file(const std::string& name) const;
  // Opens the door on a drop file (a writable copy of the path).
  int16_t open(const std::string& dropfile, const std::string& usersfile = "");
  // The PCBOARD.SYS image as the open door holds it.
  static std::vector<uint8_t> held_image();

  TestClock* clock_ = nullptr;
  std::filesystem::path dir_, old_cwd_;
};

// ------------------------------------------------------------- PCBOARD.SYS
// Bytes at an offset, the file grown with spaces to hold them.
void put(Bytes& b, size_t offset, const std::string& text);
void put_word(Bytes& b, size_t offset, uint16_t value);
uint16_t word_at(const Bytes& b, size_t offset);

// A field by its name in the layout (wk_pcb14::min_left): its text padded
// with spaces to the field's width, its word, its byte.
template <typename Id>
concept Field = std::is_enum_v<Id>;
template <Field Id>
void put(Bytes& b, Id id, const std::string& text) {
  const auto& field = wk_field(id);
  EXPECT_LE(text.size(), field.width) << field.name;
  put(b, field.at,
      text + std::string(field.width - std::min<size_t>(text.size(), field.width), ' '));
}
template <Field Id>
void put_word(Bytes& b, Id id, uint16_t value) {
  put_word(b, wk_field(id).at, value);
}
template <Field Id>
void put_byte(Bytes& b, Id id, uint8_t value) {
  put(b, wk_field(id).at, std::string(1, static_cast<char>(value)));
}
template <Field Id>
uint16_t word_at(const Bytes& b, Id id) {
  return word_at(b, wk_field(id).at);
}
// A field's bytes as they are in the file.
template <Field Id>
Bytes bytes_of(const Bytes& b, Id id) {
  const auto& field = wk_field(id);
  return Bytes(b.begin() + field.at, b.begin() + field.at + field.width);
}
// A whole number as a Microsoft Binary Format single.
Bytes mbf(uint32_t value);

// A PCBoard 14 file of 129 bytes: JOHN SMITH on node 7, COM1 at 2400, 45
// minutes left, credit 10, event 02:00 inactive.
Bytes pcboard14();
// A PCBoard 12 file of 128 bytes: JANE DOE, 2400, logged on 10:15 with 60
// minutes allowed, credit 10.
Bytes pcboard12();

// -------------------------------------------------------- text drop files
// Lines joined with the line end, which also ends the last line.
std::string lines(std::initializer_list<std::string> text, const std::string& eol = "\r\n");
std::string lines(const std::vector<std::string>& text, const std::string& eol = "\r\n");
// The 52 lines of a full DOOR.SYS.
std::vector<std::string> door_sys_lines();
// The line of a text drop file that holds a field (wk_door_sys::node).
template <Field Id>
std::string& line(std::vector<std::string>& text, Id id) {
  return text.at(wk_field(id).at - 1);
}

// --------------------------------------------------------------- users file
// One 400-byte PCBoard 14 record, space-padded texts.
Bytes users_record(const std::string& name, const std::string& city, uint8_t security);

}  // namespace session_test
