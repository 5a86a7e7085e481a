// quotix --check [PWRD]: reads QUOTIX.CNF and PWRD in the node directory
// with the run's own readers and says what a run would quietly get wrong:
// first the PWRD levels no record serves, then records the lookup never
// reaches or never uses, levels one file has and the other lacks, and
// PWRD lines the rewrite cannot change. A QUOTIX.CNF without a record
// never passes.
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

// PWRD's levels that no QUOTIX.CNF record serves, each once, in PWRD's
// order: the first thing a sysop setting up a node wants to see.
std::vector<int16_t> levels_without_record(const std::string& pwrd, const std::string& cnf) {
  std::vector<int16_t> missing;
  for (const std::string& line : text_lines(pwrd)) {
    int16_t level;
    ratio_rec r;
    if (line == "\n" || pwrd_fields_cut(line) == std::string::npos ||
        !pwrd_line_level(line, &level) ||
        find_ratio_record(cnf.data(), cnf.size(), static_cast<uint16_t>(level), &r)) {
      continue;
    }
    bool seen = false;
    for (int16_t m : missing) seen = seen || m == level;
    if (!seen) missing.push_back(level);
  }
  return missing;
}

void report_levels_without_record(const char* pwrd_path, const std::vector<int16_t>& missing) {
  if (missing.empty()) return;
  std::string list;
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) list += i + 1 == missing.size() ? " and " : ", ";
    list += std::to_string(missing[i]);
  }
  bool one = missing.size() == 1;
  report(pwrd_path, std::string(one ? "level " : "levels ") + list + (one ? " has" : " have") +
                        " no record in QUOTIX.CNF: " + (one ? "its" : "their") +
                        " callers see \"Nil\" and \"Unlimited\" and " + (one ? "its" : "their") +
                        " lines are never changed");
}

// A QUOTIX.CNF without a single record gives no level ratios: no node is
// set up that way on purpose.
void check_not_empty(const std::string& cnf) {
  ratio_cursor in = ratio_records(cnf.data(), cnf.size());
  ratio_rec r;
  if (!next_ratio_record(in, &r)) {
    report("QUOTIX.CNF", "no record in it: no level has ratios and no PWRD line is ever changed");
  }
}

}  // namespace

int check_node(const char* pwrd_path) {
  g_problems = 0;
  std::string cnf, pwrd;
  bool have_cnf = read_or_report("QUOTIX.CNF", &cnf);
  bool have_pwrd = read_or_report(pwrd_path, &pwrd);
  if (have_cnf && have_pwrd)
    report_levels_without_record(pwrd_path, levels_without_record(pwrd, cnf));
  std::vector<first_record> records;
  if (have_cnf) check_not_empty(cnf);
  if (have_cnf) records = check_config(cnf);
  if (have_cnf && have_pwrd) check_pwrd(pwrd_path, pwrd, cnf, records);
  if (g_problems > 0) return 1;
  pc::printf("QUOTIX.CNF and %s: nothing to report (%zu levels with ratios)\n", pwrd_path,
             records.size());
  return 0;
}
