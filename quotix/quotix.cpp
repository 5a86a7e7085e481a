// The run sequence: from the command line to the exit code, and the ratio
// routine that shows the caller's statistics and rewrites PWRD.
#include "quotix/run.h"

#include <string>

#include "pc/pc.h"
#include "quotix/counters.h"
#include "quotix/files.h"
#include "quotix/pwrd.h"
#include "quotix/ratio.h"
#include "quotix/report.h"
#include "quotix/screen.h"
#include "quotix/shared_files.h"
#include "quotix/failure.h"
#include "wicket/wicket.h"

// The name the kit shows at the right end of the sysop's status bar.
char progname[WK_PROGNAME_SIZE] = "QUOTIX v1.4";

namespace {

pc::File* log_f;  // QUOTIX.LOG, appended
pc::File* fp;     // USERS.SYS, read only
std::string users_fname, pwrd_fname;

// A door user file that cannot be read once the door is open ends the run
// with the code of one found unreadable at the start.
constexpr int kExitUsersFileUnreadable = 3;

// Lets go of the log before the program ends early.
int end_early(int code) {
  set_failure_log(nullptr);
  if (log_f != nullptr) pc::fclose(log_f);
  log_f = nullptr;
  return code;
}

// The usage screen, after the line that says what was wrong; a usage error
// leaves the log as it was.
int usage(int error_level, const char* what, const char* why) {
  end_early(error_level);
  say_failure(what, why);
  pc::printf("Tallyward Version 1.4   18-03-93\n");
  pc::printf("\nUsage:  QUOTIX <Pcboard.sys> <Users.sys> <Pwrd>\n");
  pc::printf("\nErrorLevel: %d\n", error_level);
  return error_level;
}

// A run that cannot go on once the door is open: the caller is handed
// back, the reason said, and PWRD left as it was.
int stop_run(int code, const char* what, const std::string& why) {
  wk_close_door();
  say_failure(what, (why + "; PWRD left as it was").c_str());
  set_failure_log(nullptr);
  if (log_f != nullptr) pc::fclose(log_f);
  if (fp != nullptr) pc::fclose(fp);
  log_f = fp = nullptr;
  return code;
}

// The caller's counters from USERS.SYS, opened and read again while
// another machine's rename gets in the way; nullptr or why not.
const char* read_users_file(counters* c) {
  return retry_racing_rename([c]() -> const char* {
    if (fp != nullptr) pc::fclose(fp);
    fp = open_to_read(users_fname.c_str(), "rb");
    if (fp == nullptr) return last_dos_error();
    return read_counters(fp, c);
  });
}

// QUOTIX.CNF as text. A missing file is said and reads as empty (no level
// has ratios); one there that cannot be read gives its reason.
std::string read_config(std::string* text, bool* have) {
  *have = read_text_file("QUOTIX.CNF", text);
  if (*have) return "";
  text->clear();
  std::string why = last_dos_error();  // the read's own reason, if nothing plainer
  if (const char* reason = unreadable_reason("QUOTIX.CNF")) {
    why = reason;
    if (pc::last_error() == pc::DOS_FILE_NOT_FOUND) {
      say_failure("QUOTIX.CNF", (why + "; no level has ratios and PWRD stays as it is").c_str());
      return "";
    }
  }
  return why;
}

// The lookup found no record: which level, and what kept it from one.
void say_level_not_found(uint16_t level, const ratio_cursor& stopped) {
  std::string why =
      "no record for level " + std::to_string(level) + "; its PWRD line stays as it is";
  std::string stop = ratio_stop_problem(stopped);
  if (!stop.empty()) why += " (" + stop + ")";
  say_failure("QUOTIX.CNF", why.c_str());
}

// The log entry goes out in one write once the counters are known, so that
// nodes sharing the log never interleave inside an entry.
void write_log(const std::string& entry) {
  if (log_f == nullptr) return;
  if (const char* why = append_whole(log_f, entry)) {
    set_failure_log(nullptr);  // the log would refuse the line too
    say_failure("QUOTIX.LOG", why);
    set_failure_log(log_f);
  }
}

int menu(std::string entry) {
  entry += log_user_line(wk_fullname);
  // No verdict on counters that were never read.
  counters c{};
  if (const char* why = read_users_file(&c))
    return stop_run(kExitUsersFileUnreadable, users_fname.c_str(),
                    std::string("cannot read the door user file: ") + why);
  if (counters_look_damaged(c)) take_diagnostic_snapshot();
  entry += log_counter_lines(c);
  write_log(entry);

  ratio_rec r{};
  verdict v{};
  std::string cnf;
  bool have_cnf;
  if (std::string why = read_config(&cnf, &have_cnf); !why.empty())
    return stop_run(kExitPwrdNotUpdated, "QUOTIX.CNF", "cannot read the ratios: " + why);
  ratio_cursor stopped{};
  if (find_ratio_record(cnf.data(), cnf.size(), c.level, &r, &stopped)) {
    v = evaluate(c, r);
    if (v.upgrade) {
      const char* why = append_entry("UPGRADE.TXT", upgrade_entry(wk_fullname, c.level, r.d_lev));
      if (why != nullptr) say_failure("UPGRADE.TXT", why);
    }
  } else {
    pc::printf("Level Not Found\n");
    if (have_cnf) say_level_not_found(c.level, stopped);
  }

  show_stats(c, r, v);
  wk_force_enter();
  wk_close_door();

  bool updated = update_pwrd_file("QUOTIX.PWD", pwrd_fname.c_str(), c.level, r, v);

  set_failure_log(nullptr);
  if (log_f != nullptr) pc::fclose(log_f);
  if (fp != nullptr) pc::fclose(fp);
  log_f = fp = nullptr;
  wk_close_door();
  return updated ? 0 : kExitPwrdNotUpdated;
}

}  // namespace

int quotix_main(int argc, char** argv) {
  int command = sysop_command(argc, argv);
  if (command >= 0) return command;
  if (!take_lock_wait_setting(pc::getenv("QUOTIX_LOCK_WAIT"))) {
    std::string why = "not a number of seconds from 1 to " + std::to_string(kMaxLockWaitSeconds);
    say_failure("QUOTIX_LOCK_WAIT", why.c_str());
    return pc::EXIT_BAD_SETTING;
  }
  wk_FORCEOFFHOOK = 1;

  if (argc != 4) {
    std::string why = "three arguments wanted (drop file, door user file, PWRD), " +
                      std::to_string(argc - 1) + " given; quotix --help tells more";
    return usage(1, "command line", why.c_str());
  }
  // A file that is there but cannot be read counts as missing: a run on it
  // would give the caller a verdict on zero counters.
  for (int i = 1; i <= 3; ++i) {
    std::string why = argument_problem(i, argv[i]);
    if (!why.empty()) return usage(i + 1, argv[i], why.c_str());
  }

  // A run that cannot be served stops before it writes a byte.
  if (int refused = refuse_unservable_run(argv[1])) return refused;
  const std::string dropfile = argv[1];  // the kit upper-cases argv[1]
  if (int16_t result = wk_open_door(argv[1], "", "")) {
    say_door_not_opened(dropfile.c_str(), result);
    wk_close_door();  // lets go of what the failed opening left open
    return end_early(kExitDoorNotOpened + result);
  }
  warn_about_com_wiring(dropfile.c_str());
  if (refuse_without_keyboard(dropfile.c_str())) {
    wk_cancel_door();
    return end_early(kExitNoKeyboard);
  }
  // Only a run that will serve its caller opens the log and makes the
  // working copy: a usage error or a refusal leaves the node as it was.
  log_f = open_for_appending("QUOTIX.LOG");
  if (log_f == nullptr) say_failure("QUOTIX.LOG", last_dos_error());
  set_failure_log(log_f);
  // The working copy as PWRD is now; the update makes it afresh under the
  // lock, and says so if it cannot, so a failure here goes unsaid.
  copy_file(argv[3], "QUOTIX.PWD");
  wk_logoff_msgs[WK_OPTION_NORMAL][0] = '\0';
  users_fname = argv[2];
  pwrd_fname = argv[3];

  return menu(log_header(wk_todays_date_MMDDYY, wk_system_time_HHMMSS));
}
