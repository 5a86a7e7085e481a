// The sysop's side of a headless PC's console (PC_CONSOLE=attach:PATH),
// for wicket-attach: the PC's screen drawn on this terminal with the
// console's own code, this terminal's keys pressed on the PC's keyboard,
// and the list of the PCs serving their consoles in a folder. Messages go
// to standard error, each one line starting with `program`.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The detach key, Ctrl-] (telnet's escape): a key the door kit never uses.
// It stays with the viewer; every other key goes to the PC.
constexpr uint8_t kDetachChar = 0x1D;

// Shows the screen of the PC serving its console on `path` and sends the
// keys, until the sysop detaches or the PC ends: 0. 1 when it cannot attach
// (no socket there, nothing serving it, refused) or the terminal cannot be
// used.
int attach_view(const std::string& path, const char* program);

// One line per socket in `dir` (on standard output): the caller on line
// and the minutes he has left, where the PC serving it said them. 0, or 1
// when the folder cannot be read.
int attach_list(const std::string& dir, const char* program);

}  // namespace pc
