// Boot and shutdown of the one machine: the clock from PC_CLOCK, then the
// BIOS with the console, DOS, and the COM ports, in that order. pc::run
// (pc.h) boots from the environment; tests boot in-process through
// pc/testing.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace pc {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The PC_* variables of the environment.
Settings settings_from_environment();

// Boots the machine. Throws BootError (pc/services.h) for a setting that
// cannot be used; nothing stays behind then.
void boot(const Settings& settings);

// Puts the console and the lines back and destroys the machine. Safe to
// call when no machine runs.
void shutdown();

// SIGINT, SIGTERM and SIGHUP (unless a line takes SIGHUP as a hang-up) ask
// the program to end: at the next safe point it gets a Ctrl-Break, so a
// door closes cleanly, and a program without a Ctrl-Break handler ends with
// 128 + the signal, the terminal restored. A second signal ends the program
// at the next safe point; one 2 s or more after the first ends it at once.
// A crash (SIGSEGV, SIGABRT, ...) restores the terminal on its way out.
void install_signal_handlers();
// Called from the safe point when a signal arrived.
void handle_pending_signal();

// While a child program has the terminal, the keyboard's own signals
// (Ctrl-C, Ctrl-\, Ctrl-Z typed in the sysop's shell reach the whole
// foreground group) are for the child, not for the program waiting on it.
void hold_keyboard_signals(bool held);

}  // namespace pc
