// The DOS and console tests run on a booted PC (virtual clock, headless
// console) in a scratch folder that is their current directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pc/pc.h"
#include "pc/testing.h"

namespace dos_test {

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("dos_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    pc::testing::boot(settings());
  }
  void TearDown() override {
    pc::testing::shutdown();
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }
  virtual pc::testing::Settings settings() { return {}; }

  std::string path(const std::string& rel) const { return (dir_ / rel).string(); }
  void write_file(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& rel) const {
    std::ifstream in(dir_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string row_text(int row) { return pc::testing::row_text(row); }
  static uint8_t char_at(int row, int col) { return pc::testing::cell(row, col).ch; }
  static uint8_t attr_at(int row, int col) { return pc::testing::cell(row, col).attr; }
  static int row() { return pc::testing::cursor_row(); }
  static int col() { return pc::testing::cursor_col(); }

  std::filesystem::path dir_, old_cwd_;
  static inline int counter_ = 0;
};

}  // namespace dos_test
