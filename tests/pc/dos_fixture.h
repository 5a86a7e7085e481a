// A small PC for the DOS and console tests: the machine core with a
// virtual clock, a plain BIOS video service over the text memory, and DOS.
// Each test gets a scratch folder as its current directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/services.h"

namespace pc {
void install_machine(std::unique_ptr<Machine> m);
std::unique_ptr<Machine> take_machine();
}  // namespace pc

namespace dos_test {

// Starts at 1994-03-05 14:30:15 and moves only when the machine waits.
class StepClock : public pc::Clock {
 public:
  pc::Nanos now() override { return now_; }
  void wait(pc::Nanos deadline, std::vector<pollfd>&) override {
    if (deadline != pc::kNever && deadline > now_) now_ = deadline;
  }
  bool is_virtual() const override { return true; }
  int64_t local_seconds(pc::Nanos t) override { return 762877815 + t / pc::kSecond; }
  pc::Nanos now_ = 0;
};

// BIOS video functions 02h, 03h, 06h, 09h and 0Eh on page 0, 80x25.
inline uint8_t& cursor_col() { return *pc::far_ptr(pc::BIOS_DATA_SEG, 0x50); }
inline uint8_t& cursor_row() { return *pc::far_ptr(pc::BIOS_DATA_SEG, 0x51); }
inline uint8_t* cell(int row, int col) { return pc::far_ptr(pc::TEXT_SEG, uint16_t((row * 80 + col) * 2)); }

inline void scroll_up(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      uint8_t* dst = cell(r, c);
      if (r + lines <= bottom) {
        dst[0] = cell(r + lines, c)[0];
        dst[1] = cell(r + lines, c)[1];
      } else {
        dst[0] = ' ';
        dst[1] = attr;
      }
    }
}

inline void video(pc::Regs& r, pc::SRegs&) {
  switch (r.h.ah) {
    case 0x02: cursor_row() = r.h.dh; cursor_col() = r.h.dl; break;
    case 0x03: r.h.dh = cursor_row(); r.h.dl = cursor_col(); break;
    case 0x06: scroll_up(r.h.al, r.h.bh, r.h.ch, r.h.cl, r.h.dh, r.h.dl); break;
    case 0x09:
      for (int i = 0; i < r.x.cx && cursor_col() + i < 80; ++i) {
        cell(cursor_row(), cursor_col() + i)[0] = r.h.al;
        cell(cursor_row(), cursor_col() + i)[1] = r.h.bl;
      }
      break;
    case 0x0E:
      if (r.h.al == '\r') {
        cursor_col() = 0;
      } else if (r.h.al == '\n') {
        if (cursor_row() == 24) {
          pc::Regs s{};
          s.h.ah = 0x06; s.h.al = 1; s.h.bh = 0x07; s.h.dh = 24; s.h.dl = 79;
          pc::int86(0x10, &s, &s);
        } else {
          ++cursor_row();
        }
      } else if (r.h.al == 0x08) {
        if (cursor_col()) --cursor_col();
      } else if (r.h.al != 0x07) {
        cell(cursor_row(), cursor_col())[0] = r.h.al;
        if (++cursor_col() == 80) { cursor_col() = 0; ++cursor_row(); }
      }
      break;
  }
}

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("dos_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    auto m = std::make_unique<pc::Machine>();
    machine_ = m.get();
    m->set_clock(std::make_unique<StepClock>());
    m->settings = settings();
    m->set_vector(0x10, video);
    pc::install_machine(std::move(m));
    pc::install_dos(*machine_);
    for (int i = 0; i < 80 * 25; ++i) {
      cell(0, i)[0] = ' ';
      cell(0, i)[1] = 0x07;
    }
  }
  void TearDown() override {
    pc::take_machine();
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }
  virtual std::vector<std::pair<std::string, std::string>> settings() { return {}; }

  std::string path(const std::string& rel) const { return (dir_ / rel).string(); }
  void write_file(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& rel) const {
    std::ifstream in(dir_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The characters of one screen row, trailing blanks cut.
  static std::string row_text(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(cell(row, c)[0]);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  static uint8_t attr_at(int row, int col) { return cell(row, col)[1]; }

  pc::Machine* machine_ = nullptr;
  std::filesystem::path dir_, old_cwd_;
  static inline int counter_ = 0;
};

}  // namespace dos_test
