// The door run inside a booted PC: each test gets a scratch folder as its
// current directory, the node1 examples at hand and quotix_main to call with
// the arguments a sysop's batch file would give.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/testing.h"
#include "quotix/run.h"
#include "wicket/wicket.h"

namespace quotix_test {

namespace fs = std::filesystem;

class BootedDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("QUOTIX_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    examples_ = fs::path(src) / "examples" / "node1";
    char tmpl[] = "/tmp/quotix_door_XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = fs::current_path();
    fs::current_path(dir_);
    wk_kit_reset();
  }
  void TearDown() override {
    pc::testing::shutdown();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  int run(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("QUOTIX")};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return quotix_main(static_cast<int>(argv.size() - 1), argv.data());
  }
  fs::path examples_, dir_, old_;
};

}  // namespace quotix_test
