// The door run inside a booted PC: the usage screen on the local console.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/testing.h"
#include "quotix/quotix.h"
#include "wicket/record.h"

namespace fs = std::filesystem;

namespace {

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
    wk_record_init();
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

TEST_F(BootedDoor, UsageScreenOnTheLocalConsole) {
  pc::testing::boot();
  EXPECT_EQ(run({"ONLY", "TWO"}), 1);
  std::string screen = pc::testing::screen_text();
  EXPECT_NE(screen.find("Tallyward Version 1.4   18-03-93\n\n"
                        "Usage:  QUOTIX <Pcboard.sys> <Users.sys> <Pwrd>\n\n"
                        "ErrorLevel: 1"),
            std::string::npos)
      << screen;
  EXPECT_TRUE(fs::exists("QUOTIX.LOG"));
  EXPECT_EQ(fs::file_size("QUOTIX.LOG"), 0u);
}

}  // namespace
