// The PC's settings by name: the one table of every PC_ variable the PC
// reads, so that a name it does not know (a typing slip, a COM port it does
// not have) is said rather than ignored.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pc {

// Whether the PC reads a setting of this name.
bool known_setting(const std::string& name);

// The known name nearest to `name` (fewest letters changed).
std::string nearest_setting(const std::string& name);

// Why a setting of this name is none of the PC's, as the rest of a line
// that starts with the name: "no such setting; did you mean PC_CLOCK?".
std::string unknown_setting_problem(const std::string& name);

// Checks the names and values of the PC_ settings a program starts with:
// a warning for each unknown name; throws BootError (pc/services.h) for a
// known one given empty, which says nothing the PC could use.
std::vector<std::string> check_setting_names(
    const std::vector<std::pair<std::string, std::string>>& settings);

}  // namespace pc
