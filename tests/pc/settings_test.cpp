// The table of the PC's settings: every name the PC reads is known, and a
// name it does not read is said with the nearest one it does.
#include "pc/settings.h"

#include <gtest/gtest.h>

#include "pc/services.h"

namespace {

TEST(Settings, UnknownNamesAreSaidWithTheNearestKnownOne) {
  const struct {
    const char* name;
    const char* problem;  // nullptr: a known setting
  } rows[] = {
      {"PC_COM1", nullptr},
      {"PC_COM4_TELNET", nullptr},
      {"PC_COM3_BASE", nullptr},
      {"PC_DRIVE_Z", nullptr},
      {"PC_CLOCK", nullptr},
      {"PC_COM5", "no such setting; COM ports are PC_COM1 .. PC_COM4"},
      {"PC_COM0", "no such setting; COM ports are PC_COM1 .. PC_COM4"},
      {"PC_COM12_IRQ", "no such setting; COM ports are PC_COM1 .. PC_COM4"},
      {"PC_COM1_TELNETT", "no such setting; did you mean PC_COM1_TELNET?"},
      {"PC_CONSOL", "no such setting; did you mean PC_CONSOLE?"},
      {"PC_FOSSILS", "no such setting; did you mean PC_FOSSIL?"},
      {"PC_COM2_IQR", "no such setting; did you mean PC_COM2_IRQ?"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(pc::known_setting(row.name), row.problem == nullptr);
    if (row.problem) {
      EXPECT_EQ(pc::unknown_setting_problem(row.name), row.problem);
    }
  }
}

TEST(Settings, CheckWarnsOfUnknownNamesAndRefusesAnEmptyKnownOne) {
  auto warnings = pc::check_setting_names(
      {{"PC_COM1", "stdio"}, {"PC_COM5", "stdio"}, {"PC_COM1_TELNETT", "0"}, {"PC_TYPO", ""}});
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "PC_COM5: no such setting; COM ports are PC_COM1 .. PC_COM4",
                          "PC_COM1_TELNETT: no such setting; did you mean PC_COM1_TELNET?",
                          "PC_TYPO: no such setting; did you mean PC_UART?"}));
  try {
    pc::check_setting_names({{"PC_CLOCK", "virtual"}, {"PC_COM1", ""}});
    ADD_FAILURE() << "an empty PC_COM1 passed";
  } catch (const pc::BootError& e) {
    EXPECT_EQ(e.setting(), "PC_COM1");
    EXPECT_STREQ(e.what(), "PC_COM1: empty; unset it, or give it a value");
  }
}

}  // namespace
