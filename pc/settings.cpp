// The table of the PC's settings, and what is said of a name not in it.
#include "pc/settings.h"

#include <algorithm>

#include "pc/services.h"

namespace pc {

namespace {

// Every setting, '#' standing for a COM port's number 1-4 and '@' for a
// drive letter A-Z. Where each is read: PC_CLOCK pc/clock.cpp, PC_CONSOLE
// pc/console/console_settings.cpp, PC_COM# and its kin, PC_UART,
// PC_FOSSIL, PC_DIGIBOARD pc/com_ports.cpp, PC_DRIVE_@ pc/dos/dos_paths.cpp.
const char* const kSettings[] = {
    "PC_CLOCK", "PC_CONSOLE",   "PC_UART",     "PC_FOSSIL",      "PC_DIGIBOARD",
    "PC_COM#",  "PC_COM#_BASE", "PC_COM#_IRQ", "PC_COM#_TELNET", "PC_DRIVE_@",
};

std::vector<std::string> expanded(const std::string& pattern) {
  size_t at = pattern.find_first_of("#@");
  if (at == std::string::npos) return {pattern};
  std::vector<std::string> names;
  char first = pattern[at] == '#' ? '1' : 'A';
  char last = pattern[at] == '#' ? '4' : 'Z';
  for (char c = first; c <= last; ++c) {
    std::string name = pattern;
    name[at] = c;
    names.push_back(name);
  }
  return names;
}

const std::vector<std::string>& all_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const char* pattern : kSettings)
      for (const auto& name : expanded(pattern)) all.push_back(name);
    return all;
  }();
  return names;
}

size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// PC_COM0, PC_COM5_BASE, PC_COM12: a COM port the PC does not have.
bool names_another_com_port(const std::string& name) {
  const std::string prefix = "PC_COM";
  if (name.rfind(prefix, 0) != 0) return false;
  size_t end = name.find_first_not_of("0123456789", prefix.size());
  std::string digits = name.substr(prefix.size(), end - prefix.size());
  if (digits.empty()) return false;
  return digits.size() > 1 || digits[0] < '1' || digits[0] > '4';
}

}  // namespace

bool known_setting(const std::string& name) {
  const auto& names = all_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string nearest_setting(const std::string& name) {
  std::string best;
  size_t best_distance = 0;
  for (const auto& known : all_names()) {
    size_t d = edit_distance(name, known);
    if (best.empty() || d < best_distance) {
      best = known;
      best_distance = d;
    }
  }
  return best;
}

std::string unknown_setting_problem(const std::string& name) {
  if (names_another_com_port(name)) return "no such setting; COM ports are PC_COM1 .. PC_COM4";
  return "no such setting; did you mean " + nearest_setting(name) + "?";
}

std::vector<std::string> check_setting_names(
    const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::string> warnings;
  for (const auto& [name, value] : settings) {
    if (!known_setting(name)) {
      warnings.push_back(name + ": " + unknown_setting_problem(name));
      continue;
    }
    if (value.empty()) throw BootError(name, "empty; unset it, or give it a value");
  }
  return warnings;
}

}  // namespace pc
