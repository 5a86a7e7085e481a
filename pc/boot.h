// Boot and shutdown of the one machine: the clock from PC_CLOCK, then the
// BIOS with the console, DOS, and the COM ports, in that order. pc::run
// (pc.h) boots from the environment; tests boot in-process through
// pc/testing.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/signals.h"

namespace pc {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The PC_* variables of the environment.
Settings settings_from_environment();

// Boots the machine. Throws BootError (pc/services.h) for a setting that
// cannot be used; nothing stays behind then.
void boot(const Settings& settings, Callers callers = Callers::kAtBoot);


// Puts the console and the lines back and destroys the machine. Safe to
// call when no machine runs.
void shutdown();

}  // namespace pc
