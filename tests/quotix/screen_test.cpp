// The door printf, byte counts and the statistics screen as the caller
// receives it (colour numbers sent as the kit's ANSI sequences).
#include <gtest/gtest.h>

#include <string>

#include "quotix/counters.h"
#include "quotix/ratio.h"
#include "quotix/screen.h"
#include "tests/quotix/worked_example_screen.h"

namespace {

using quotix_test::M;
using quotix_test::R;
using quotix_test::W;

std::string received;
int clears;

const char* ansi(int16_t n) {
  switch (n) {
    case 10:
      return "\x1b[1;32m";
    case 11:
      return "\x1b[1;36m";
    case 12:
      return "\x1b[1;31m";
    case 13:
      return "\x1b[1;35m";
    case 14:
      return "\x1b[1;33m";
    case 15:
      return "\x1b[1;37m";
  }
  return "<unexpected colour>";
}

class CallerScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = screen;
    received.clear();
    clears = 0;
    screen.clear = [] {
      EXPECT_TRUE(received.empty()) << "the screen is cleared first";
      ++clears;
    };
    screen.color = [](int16_t n) { received += ansi(n); };
    screen.puts = [](const char* t) { received += t; };
  }
  void TearDown() override { screen = saved_; }
  screen_ops saved_;
};

TEST_F(CallerScreen, ByteTypeGroups) {
  const struct {
    int32_t value;
    const char* printed;
  } rows[] = {{0, "0"},
              {999, "999"},
              {1000, "1,000"},
              {1005, "1,005"},
              {12345, "12,345"},
              {1000000, "1,000,000"},
              {1002003, "1,002,003"},
              {1234567, "1,234,567"},
              {1050, "1,050"},
              {2147483647, "2147,483,647"},
              {-5000, "-5000"}};
  for (const auto& row : rows) {
    received.clear();
    byte_type(row.value);
    EXPECT_EQ(received, row.printed) << row.value;
  }
}

TEST_F(CallerScreen, DoorPrintfCutsAtItsBuffer) {
  s_printf("%s", std::string(200, 'x').c_str());
  EXPECT_EQ(received, std::string(81, 'x'));
}

TEST_F(CallerScreen, WorkedExampleAsItsGoldenShowsIt) {
  counters c{10, 30, 4, 20, 1000000, 150000, 10};
  ratio_rec r{10, 5, 10, 3, 100, 0.5f, 800, 500, 20};
  show_stats(c, r, evaluate(c, r));

  EXPECT_EQ(clears, 1);
  std::string golden = quotix_test::worked_example_golden();
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(quotix_test::shown_text(received), golden);
  // Counts in magenta, a limit kept in white, one passed in red.
  EXPECT_NE(received.find(M + "600,000"), std::string::npos);
  EXPECT_NE(received.find(W + "(Within Limit)"), std::string::npos);
  EXPECT_NE(received.find(R + " (Exceed Limit)"), std::string::npos);
  EXPECT_NE(received.find(R + "Your Ratio has been Exceeded !"), std::string::npos);
}

// The text without colour sequences, split into lines.
std::vector<std::string> visible_lines(const std::string& s) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b') {
      while (i < s.size() && s[i] != 'm') ++i;
    } else if (s[i] == '\n') {
      lines.emplace_back();
    } else if (s[i] != '\r') {
      lines.back() += s[i];
    }
  }
  return lines;
}

TEST_F(CallerScreen, NoRatiosAndUnsignedCounts) {
  counters c{40000, 50000, 33000, 65535, 0, 0, 0};
  ratio_rec none{};
  verdict v{};  // no record for the level: nothing evaluated
  show_stats(c, none, v);
  auto lines = visible_lines(received);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[3],
            " \xBA Security Level: 40000        File Ratio: Nil       Byte Ratio: Nil "
            "        \xBA");
  EXPECT_EQ(lines[6], " Number of Files Uploaded: 33000");
  EXPECT_EQ(lines[7], " Number of Files Downloaded: 65535");
  EXPECT_EQ(lines[8], " Files available for Downloading: Unlimited (Within Limit)");
  EXPECT_EQ(lines[12], " Bytes available for Downloading: Unlimited Bytes (Within Limit)");
  EXPECT_EQ(lines[14], " Number of Calls: 50000");
  EXPECT_EQ(lines[15], " Number of Message Written: 0 (No Ratio)");
  EXPECT_EQ(lines[17],
            "\xB3                       Your Ratio is Within Limit !                "
            "       \xB3");
  EXPECT_EQ(lines[17].size(), 76u);
}

TEST_F(CallerScreen, ExceededFileRatioShowsRedAndTheVerdict) {
  counters c{1, 1, 2, 10, 0, 0, 0};
  ratio_rec r{1, 5, 0, 0, 0, 0, 0, 0, 0};
  show_stats(c, r, evaluate(c, r));
  EXPECT_NE(
      received.find(" Files available for Downloading: " + M + "0 " + R + "(Exceed Limit)\r\n\n"),
      std::string::npos);
  EXPECT_NE(received.find(R + "Your Ratio has been Exceeded !"), std::string::npos);
}

}  // namespace
