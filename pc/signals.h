// The host's signals to the program (boot.cpp installs and handles them):
// what the machine's safe point and the console need of them.
#pragma once

namespace pc {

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

// While the PC waits for a caller outside any safe point (the line
// service's AL = 04h), a signal ends the program at once, the terminal put
// back, as before boot.
void end_at_once_on_signal(bool on);

}  // namespace pc
