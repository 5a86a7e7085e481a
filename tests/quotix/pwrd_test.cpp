// The security-level line rewrite, the log entry and the upgrade entry.
#include <gtest/gtest.h>

#include <string>

#include "quotix/counters.h"
#include "quotix/pwrd.h"
#include "quotix/ratio.h"
#include "quotix/report.h"
#include "tests/quotix/verdicts.h"

namespace {

TEST(PwrdLine, AllowanceForTheCallersLevel) {
  const std::string line = "SECRET,10,60,500,1,0\n";
  verdict exceeded = within(600000);
  exceeded.overlimit_m = 1;
  const struct {
    const char* what;
    ratio_rec r;
    verdict v;
    const char* written;
  } rows[] = {
      {"exceeded", kSomeRatio, exceeded, "SECRET,10,60,0,0,0\n"},
      {"600,000 bytes left", kSomeRatio, within(600000), "SECRET,10,60,600,0,10\n"},
      {"999 bytes left", kSomeRatio, within(999), "SECRET,10,60,0,0,10\n"},
      {"40,000,000 bytes left", kSomeRatio, within(40000000), "SECRET,10,60,32766,0,10\n"},
      {"32,767,999 bytes left", kSomeRatio, within(32767999), "SECRET,10,60,32767,0,10\n"},
      {"no ratios", ratio_rec{10, 0, 0, 0, 0, 0, 0, 0, 0}, within(0), "SECRET,10,60,32767,0,10\n"},
      {"no record for the level", ratio_rec{}, verdict{}, "SECRET,10,60,500,1,0\n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rewrite_pwrd_line(line, 10, row.r, row.v), row.written) << row.what;
  }
}

TEST(PwrdLine, OtherLinesPassUnchanged) {
  const char* lines[] = {
      "SECRET,20,60,500,1,0\n",  // another level
      "SECRET,5,10,60,500,1\n",  // the level only in a later field
      "NO COMMAS HERE\n",
      "\n",
      ",10,1\n",  // too few commas to replace three fields
  };
  for (const char* l : lines) {
    EXPECT_EQ(rewrite_pwrd_line(l, 10, kSomeRatio, within(600000)), l) << l;
  }
}

TEST(PwrdText, EveryLineOfTheLevelIsRewrittenAndNothingIsLost) {
  std::string text =
      "SYSOP,110,999,32767,0,10\n"
      "ALPHA,10,60,500,1,0\n"
      "\n"
      "BETA,10,60,500,1,0\n"
      "A VERY LONG LINE THAT GOES FAR PAST TWENTY-THREE CHARACTERS,10,1,2,3\n"
      "LAST,20,60,1,2,3";
  EXPECT_EQ(rewrite_pwrd_text(text, 10, kSomeRatio, within(600000)),
            "SYSOP,110,999,32767,0,10\n"
            "ALPHA,10,60,600,0,10\n"
            "\n"
            "BETA,10,60,600,0,10\n"
            "A VERY LONG LINE THAT GOES FAR PAST TWENTY-THREE CHARACTERS,10,600,0,10\n"
            "LAST,20,60,1,2,3");
}

// The update reads PWRD in pieces that end anywhere, in a line or between
// its CR and LF: the lines come out as from the whole text.
TEST(PwrdText, PiecesEndingAnywhereGiveTheSameRewrite) {
  std::string text =
      "SYSOP,110,999,32767,0,10\r\nALPHA,10,60,500,1,0\n\nBETA,10,60,5,1,0\r\nLAST,10,1,2,3";
  std::string whole = rewrite_pwrd_text(text, 10, kSomeRatio, within(600000));
  for (size_t size = 1; size <= 9; ++size) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    pwrd_rewriter rewriter(10, kSomeRatio, within(600000));
    std::string out;
    for (size_t at = 0; at < text.size(); at += size) rewriter.feed(text.substr(at, size), &out);
    rewriter.finish(&out);
    EXPECT_EQ(out, whole);
  }
}

TEST(LogEntry, LinesWithTheirFieldWidths) {
  counters c{20, 7, 3, 12, 1000000, 150000, 10};
  std::string header(69, '-');
  header += "\nDate: 03/18/93               Time: 14:05:09\n";
  EXPECT_EQ(log_header("03/18/93", "14:05:09"), header);
  EXPECT_EQ(log_user_line("JOHN DOE"), "User: JOHN DOE\n");
  EXPECT_EQ(log_counter_lines(c),
            "Security Level: 20           Upload: 3       Download: 12\n"
            "Download Byte : 1000000      Upload Byte: 150000\n"
            "Total Calls   : 7            Total Message: 10\n");
  counters big{65535, 40000, 0, 0, -1, 0, -2};
  EXPECT_EQ(log_counter_lines(big),
            "Security Level: 65535          Upload: 0       Download: 0\n"
            "Download Byte : -1           Upload Byte: 0\n"
            "Total Calls   : 40000         Total Message: -2\n");
}

TEST(UpgradeEntry, ThreeLines) {
  EXPECT_EQ(upgrade_entry("JOHN DOE", 10, 20),
            "User's Name  : JOHN DOE\n"
            "Present Level:   10     Upgraded Level:   20\n" +
                std::string(44, '-') + "\n");
}

}  // namespace
