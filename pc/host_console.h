// What the BIOS and DOS need of the sysop's console on the host, as an
// interface the machine holds (Machine::host) and the console implements
// (pc/console/). The BIOS says what its video service did to page 0 and
// rings the bell; DOS asks whether anyone can type, hands the terminal to
// a child program and takes it back, and hands over its standard error.
// Rows and columns are 0-based.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace pc {

class HostConsole {
 public:
  virtual ~HostConsole() = default;

  // ---- the BIOS video service, so the console can follow the text
  virtual void teletype(uint8_t ch, int row, int col) = 0;
  virtual void cells(uint8_t ch, int row, int col, int count) = 0;
  virtual void cursor(int row, int col) = 0;
  // A scroll or clear of the area; `teletype` when the teletype's own
  // line feed at the bottom caused it.
  virtual void scroll(int lines, int top, int left, int bottom, int right, bool teletype) = 0;
  // Whether the console follows the text through the four calls above.
  // One that draws page 0 from memory, or shows nothing, clears it: the
  // BIOS then spares every character those calls.
  bool follows_text = true;
  // BEL through the teletype, a speaker tone, a full keyboard buffer.
  virtual void bell() = 0;

  // ---- DOS
  // Whether someone can type on the PC's keyboard (handle 0's device).
  virtual bool has_keyboard() = 0;
  // Where a child program's standard handles go while it has the
  // terminal; empty for the program's own stdio.
  virtual std::string program_terminal() = 0;
  // The terminal to a child program and back.
  virtual void release() = 0;
  virtual void reacquire() = 0;
  // The program writes to handle 2 (on) or is done (off); then the bytes
  // INT 21h took, for the host's standard error.
  virtual void stderr_writing(bool on) = 0;
  virtual void stderr_write(const uint8_t* data, size_t n) = 0;
};

// The running machine's console, or null (no machine, or none installed).
inline HostConsole* host_console() { return machine_running() ? machine().host : nullptr; }
// Whether someone can type on the PC's keyboard; nobody without a console.
inline bool keyboard_present() {
  HostConsole* h = host_console();
  return h && h->has_keyboard();
}
// Rings its bell, when there is one.
inline void host_bell() {
  if (HostConsole* h = host_console()) h->bell();
}

}  // namespace pc
