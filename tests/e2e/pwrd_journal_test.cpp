// A PWRD update killed at every point where it changes a file, in a
// process of its own (prog_pwrd_update), on a local disk, on a share that
// refuses renames over PWRD and says so, and on one that only refuses:
// PWRD is never gone nor torn but while the journal holds the whole new
// one, and the next node's update finishes what the killed one began.
#include <set>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

// Lines of levels 10 and 20 in turn, with the fields each update writes.
std::string pwrd_text(const char* tail10, const char* tail20) {
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "PASSWORD" + std::to_string(i) +
            (i % 2 ? ",10,60," + std::string(tail10) : ",20,90," + std::string(tail20)) + "\r\n";
  return text;
}

const std::string kOld = pwrd_text("1,1,1", "2,2,2");
const std::string kFirst = pwrd_text("111,0,10", "2,2,2");  // level 10's update
const std::string kOldThenSecond = pwrd_text("1,1,1", "222,0,10");
const std::string kBoth = pwrd_text("111,0,10", "222,0,10");

int run_update(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {binary_dir() + "/prog_pwrd_update"};
  argv.insert(argv.end(), args.begin(), args.end());
  Process p(argv, {"PC_CONSOLE=none", "PC_CLOCK=virtual"}, dir, dir / ".out");
  return p.wait_for(seconds(20)).value_or(-1);
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != ".out") names.insert(e.path().filename());
  return names;
}

std::string what_it_is(const std::string& text) {
  if (text == kOld) return "the old PWRD";
  if (text == kFirst) return "the first update";
  return "a PWRD of " + std::to_string(text.size()) + " bytes, neither old nor new";
}

void kill_at_every_change(const char* share) {
  const fs::path dir =
      fs::path(binary_dir()) / "e2e-nodes" / ("pwrd_journal_" + std::string(share));
  const std::set<std::string> settled = {"PWRD", "PWRD.LCK", "QUOTIX.PWD"};
  int kills = 0, journals = 0;
  for (int change = 1;; ++change) {
    SCOPED_TRACE("killed before change " + std::to_string(change));
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_file(dir / "PWRD", kOld);
    write_file(dir / "QUOTIX.PWD", kOld);
    int rc = run_update(dir, {"10", "111", std::to_string(change), share});
    if (rc == 0) {  // past its last change: the update is whole
      EXPECT_EQ(read_file(dir / "PWRD"), kFirst);
      EXPECT_EQ(names_in(dir), settled);
      break;
    }
    ASSERT_EQ(rc, 128 + SIGKILL);
    ++kills;
    bool journal = fs::exists(dir / "PWRD.Q$$");
    if (journal) {
      ++journals;
      EXPECT_EQ(read_file(dir / "PWRD.Q$$"), kFirst) << "the journal is whole";
    } else if (!fs::exists(dir / "PWRD")) {
      // The share's client removed PWRD and refused the rename: the new
      // file, whole, is still there and stands in for the journal.
      ASSERT_NE(std::string(share), "local");
      std::string temp;
      for (const auto& name : names_in(dir))
        if (name.rfind("PWRD.Q", 0) == 0) temp = name;
      ASSERT_FALSE(temp.empty()) << "PWRD and its new text are gone";
      EXPECT_EQ(read_file(dir / temp), kFirst);
      journal = true;
    } else {
      ASSERT_TRUE(fs::exists(dir / "PWRD"));
      std::string now = read_file(dir / "PWRD");
      EXPECT_TRUE(now == kOld || now == kFirst) << what_it_is(now);
    }
    // The next node's update, for the other level.
    ASSERT_EQ(run_update(dir, {"20", "222", "0", share}), 0);
    std::string after = read_file(dir / "PWRD");
    if (journal) {
      EXPECT_EQ(after, kBoth) << "the killed update was finished first";
    } else {
      EXPECT_TRUE(after == kOldThenSecond || after == kBoth) << after.size() << " bytes";
    }
    EXPECT_EQ(names_in(dir), settled);
    ASSERT_LT(change, 200) << "the update never ends";
  }
  EXPECT_GE(kills, 5);
  if (std::string(share) == "local") {
    EXPECT_EQ(journals, 0);
  } else {
    EXPECT_GE(journals, 2) << "the journal was never needed";
  }
}

TEST(PwrdJournal, KilledAtAnyChangeOnALocalDisk) { kill_at_every_change("local"); }
TEST(PwrdJournal, KilledAtAnyChangeOnAShareThatRefusesRenames) { kill_at_every_change("smb"); }
TEST(PwrdJournal, KilledAtAnyChangeWhereOnlyTheRenameTellsItIsRefused) {
  kill_at_every_change("smb-unnoticed");
}

}  // namespace
}  // namespace e2e
