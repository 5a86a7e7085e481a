// quotix --check [PWRD]: reads QUOTIX.CNF and PWRD in the node directory
// with the run's own readers and says what a run would quietly get wrong:
// records the lookup never reaches or never uses, levels one file has and
// the other lacks, and PWRD lines the rewrite cannot change.
#include <string>
#include <vector>

#include "pc/pc.h"
#include "quotix/failure.h"
#include "quotix/files.h"
#include "quotix/pwrd.h"
#include "quotix/ratio.h"
#include "quotix/run.h"

namespace {

int g_problems;

void report(const char* what, const std::string& why) {
  say_failure(what, why.c_str());
  ++g_problems;
}

bool read_or_report(const char* path, std::string* text) {
  if (read_text_file(path, text)) return true;
  const char* reason = unreadable_reason(path);
  report(path, reason ? reason : "a read failed");
  return false;
}

std::string at_line(int line) { return "line " + std::to_string(line) + ": "; }

// The record the lookup takes for a level: the first one, by its line.
struct first_record {
  int16_t level;
  int line;
};

// QUOTIX.CNF in the lookup's order: records that are never used and where
// reading stops. Returns the records that count.
std::vector<first_record> check_config(const std::string& cnf) {
  std::vector<first_record> first;
  ratio_cursor in = ratio_records(cnf.data(), cnf.size());
  ratio_rec r;
  while (next_ratio_record(in, &r)) {
    int line = line_of(in, in.record);
    const first_record* earlier = nullptr;
    for (const first_record& f : first) {
      if (f.level == r.f_lev) earlier = &f;
    }
    if (earlier != nullptr) {
      report("QUOTIX.CNF", at_line(line) + "a second record for level " + std::to_string(r.f_lev) +
                               " is never used (the first is on line " +
                               std::to_string(earlier->line) + ")");
    } else {
      first.push_back({r.f_lev, line});
    }
  }
  std::string stop = ratio_stop_problem(in);
  if (!stop.empty()) report("QUOTIX.CNF", stop);
  return first;
}

// PWRD against the records: lines the rewrite cannot change, levels
// without a record, records without a line.
void check_pwrd(const char* pwrd_path, const std::string& pwrd, const std::string& cnf,
                const std::vector<first_record>& records) {
  std::vector<std::string> lines = text_lines(pwrd);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == "\n") continue;  // a blank line is nobody's level
    int16_t level;
    ratio_rec r;
    if (pwrd_fields_cut(line) == std::string::npos) {
      report(pwrd_path,
             at_line(int(i + 1)) + "fewer than three commas: no allowance can be written into it");
    } else if (pwrd_line_level(line, &level) &&
               !find_ratio_record(cnf.data(), cnf.size(), static_cast<uint16_t>(level), &r)) {
      report(pwrd_path, at_line(int(i + 1)) + "level " + std::to_string(level) +
                            " has no record in QUOTIX.CNF, so its line is never changed");
    }
  }
  for (const first_record& f : records) {
    bool found = false;
    for (const std::string& line : lines) {
      found = found || pwrd_line_is_level(line, static_cast<uint16_t>(f.level));
    }
    if (!found) {
      report("QUOTIX.CNF",
             at_line(f.line) + "level " + std::to_string(f.level) + " has no line in " + pwrd_path);
    }
  }
}

}  // namespace

int check_node(const char* pwrd_path) {
  g_problems = 0;
  std::string cnf, pwrd;
  bool have_cnf = read_or_report("QUOTIX.CNF", &cnf);
  bool have_pwrd = read_or_report(pwrd_path, &pwrd);
  std::vector<first_record> records;
  if (have_cnf) records = check_config(cnf);
  if (have_cnf && have_pwrd) check_pwrd(pwrd_path, pwrd, cnf, records);
  if (g_problems > 0) return 1;
  pc::printf("QUOTIX.CNF and %s: nothing to report (%zu levels with ratios)\n", pwrd_path,
             records.size());
  return 0;
}
