// DOS paths: drive letters through PC_DRIVE_x, backslashes, and names
// found whatever their case, component by component.
#include <cctype>

#include "pc/services.h"
#include "tests/pc/dos_fixture.h"

namespace {

using dos_test::DosTest;

class DosPathTest : public DosTest {
 protected:
  // Drive C is a folder inside the test's scratch folder; D is C:\PCB.
  pc::testing::Settings settings() override {
    std::filesystem::create_directories(drive_c() + "/pcb");
    return {{"PC_DRIVE_C", drive_c()}, {"PC_DRIVE_D", drive_c() + "/pcb"}};
  }
  std::string drive_c() const { return path("drive_c"); }
  static void put(const std::string& host, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
  }
  static std::string slurp(const char* dos_path) {
    pc::File* f = pc::fopen(dos_path, "rb");
    if (!f) return "<error " + std::to_string(pc::last_error()) + ">";
    char buf[256];
    size_t n = pc::fread(buf, 1, sizeof buf, f);
    pc::fclose(f);
    return std::string(buf, n);
  }
};

TEST_F(DosPathTest, DriveLettersAndAnyCaseFindTheHostFile) {
  put(drive_c() + "/pcb/pcboard.sys", "node");
  for (const char* p : {"C:\\PCB\\PCBOARD.SYS", "c:\\pcb\\pcboard.sys", "C:/Pcb/PcBoard.Sys",
                        "C:\\PCB\\.\\PCBOARD.SYS", "D:\\PCBOARD.SYS", "d:pcboard.sys"}) {
    EXPECT_EQ(slurp(p), "node") << p;
    EXPECT_TRUE(pc::exists(p)) << p;
  }
  // A host path in capitals finds its lower-case original.
  std::string upper = drive_c() + "/PCB/PCBOARD.SYS";
  for (char& c : upper) c = char(std::toupper(uint8_t(c)));
  EXPECT_EQ(slurp(upper.c_str()), "node");
}

TEST_F(DosPathTest, AnExactMatchWinsOverOneInAnotherCase) {
  put(drive_c() + "/Log.txt", "mixed");
  put(drive_c() + "/LOG.TXT", "upper");
  put(drive_c() + "/log.txt", "lower");
  EXPECT_EQ(slurp("C:\\Log.txt"), "mixed");
  EXPECT_EQ(slurp("C:\\LOG.TXT"), "upper");
  EXPECT_EQ(slurp("C:\\log.txt"), "lower");
  // No exact match: the first name in byte order, every time.
  EXPECT_EQ(slurp("C:\\lOG.TXT"), "upper");
}

TEST_F(DosPathTest, NewFilesGoIntoTheExistingFolderUnderTheGivenName) {
  pc::File* f = pc::fopen("C:\\PCB\\UPGRADE.TXT", "a");
  ASSERT_NE(f, nullptr);
  pc::fputs("x\n", f);
  pc::fclose(f);
  EXPECT_TRUE(std::filesystem::exists(drive_c() + "/pcb/UPGRADE.TXT"));
  // A relative DOS path with backslashes stays below the current folder.
  std::filesystem::create_directory(path("sub"));
  ASSERT_GE(pc::dos_create("SUB\\NEW.DAT"), 0);
  EXPECT_TRUE(std::filesystem::exists(path("sub/NEW.DAT")));
  // A missing folder is not made up.
  EXPECT_EQ(pc::fopen("C:\\NOPE\\X.TXT", "w"), nullptr);
  EXPECT_EQ(pc::last_error(), 3);
}

TEST_F(DosPathTest, RenameAndRemoveUseTheSameRules) {
  put(drive_c() + "/pcb/quotix.pwd", "pw");
  EXPECT_EQ(pc::rename("C:\\PCB\\QUOTIX.PWD", "C:\\PCB\\PWRD"), 0);
  EXPECT_TRUE(std::filesystem::exists(drive_c() + "/pcb/PWRD"));
  EXPECT_EQ(pc::remove("c:\\pcb\\pwrd"), 0);
  EXPECT_FALSE(std::filesystem::exists(drive_c() + "/pcb/PWRD"));
}

TEST(DosDriveSetting, ADriveNamingNoFolderStopsBootNamingTheSetting) {
  try {
    pc::testing::boot({{"PC_DRIVE_E", "/no/such/folder"}});
    ADD_FAILURE() << "booted";
  } catch (const pc::BootError& e) {
    EXPECT_EQ(e.setting(), "PC_DRIVE_E");
    EXPECT_NE(std::string(e.what()).find("/no/such/folder"), std::string::npos) << e.what();
  }
  pc::testing::shutdown();
}

}  // namespace
