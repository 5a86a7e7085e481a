// The sysop's console: the PC's screen and keyboard wired to a terminal.
//
// PC_CONSOLE chooses the terminal: unset, the controlling terminal (stdin
// and stdout), or headless when a COM port's line is `stdio` (the caller
// owns stdio then); `none` is always headless; `/dev/pts/N` (any terminal
// device) puts the console on that terminal; `attach:PATH[,group=NAME]` is
// headless and serves the screen and keyboard on a Unix-domain socket to
// the sysops who attach with wicket-attach (pc/console/attach_wire.h).
//
// The screen comes in two stages. Until the program first draws, that is
// until it positions the cursor, writes a cell away from where the text
// stands, or clears the screen, the console is in line mode: what the
// BIOS writes as a stream (teletype output, and cells written one after
// another where the cursor stands, the way the ANSI console driver writes
// text) is echoed to the terminal as plain UTF-8 text, in the terminal's
// normal screen. A usage screen printed by a program that then exits stays
// there, readable, like any command's output. From the first draw on, the
// console is full screen (ncursesw, on the terminal's alternate screen):
// it shows the 80x25 text memory with code page 437 glyphs in the 16
// colours with blink, redrawing only the cells that changed, at most one
// frame every few milliseconds. On every way out the terminal gets its
// modes back and the alternate screen is left.
//
// Keys are decoded through terminfo (xterm, VT220, Linux console, Alt as an
// ESC prefix) into PC key words and pressed on the PC's keyboard; keys the
// PC has no word for are dropped.
//
// Inside (pc/console/): the terminal and its modes, the line echo, the full
// screen, the key decoding and the COM settings, a file each; the attach
// socket, its server, its wire and the console service that says who is
// on line; and wicket-attach's side (pc/console/attach.h): its connection, its
// viewer and its list.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace pc {

// Puts the console on the terminal named by the settings. Throws
// BootError (naming PC_CONSOLE) when that terminal cannot be opened.
void install_console(Machine& m);

// Takes the terminal's keys for the PC (unechoed, one by one, Ctrl-C as a
// key). Boot calls it last, so that while a line still waits for its
// caller the sysop's terminal is as it was and Ctrl-C ends the wait.
void console_start();

// Hands the terminal to a child program (a DOS shell): the terminal's own
// modes and normal screen come back. console_reacquire takes it back and
// redraws the whole screen.
void console_release();
void console_reacquire();

// Where a child program's standard handles go while it has the terminal:
// the console's terminal when PC_CONSOLE names one, the null device when a
// caller's line is on stdio (stdio is the caller's, not the sysop's) or the
// console is served to sysops who attach (they have no terminal here), or
// empty when the program's own stdio is the sysop's terminal. Read from
// the environment when no machine runs.
std::string console_program_terminal();

// Rings the terminal's bell (BEL through the teletype, a speaker tone).
void console_bell();
// Bells rung since boot.
uint64_t console_bells();

// Puts the terminal's modes back from a signal handler (async-signal-safe),
// when the program cannot reach a safe point to shut down properly.
void console_emergency_restore();

// True while the console is full screen on a terminal.
bool console_full_screen();

// What the console does with the host terminal behind descriptor `fd`:
// nothing (another file, headless, handed to a child), echoes the text
// written to the screen onto it (line mode), or draws the full screen on it.
enum class ConsoleShows { kNothing, kEchoes, kFullScreen };
ConsoleShows console_shows(int fd);
// The program is writing its standard error (on) or done with it (off).
// A line echo onto the program's own standard output leaves these bytes to
// the standard-error relay wherever the relay writes them itself, so that
// `quotix ... > file`, `2> file` or `2>&1 | cat` never finds them twice.
void console_stderr_writing(bool on);

// A COM port's line is the program's stdio: the caller owns it.
bool caller_on_stdio();

// Whether someone can type on the PC's keyboard: the console is a terminal
// (keys are taken from it one by one), or a test presses the keys. Headless,
// or with standard input or output not a terminal, nobody can.
bool console_has_keyboard();
// For tests that boot in-process and press the keys themselves.
void console_keys_from_tests();

// What the BIOS video service reports, so line mode can follow the text.
// Rows and columns are 0-based, page 0.
void console_teletype(uint8_t ch, int row, int col);
void console_cells(uint8_t ch, int row, int col, int count);
void console_cursor(int row, int col);
// A scroll or clear of the area; `teletype` when the teletype's own line
// feed at the bottom caused it.
void console_scroll(int lines, int top, int left, int bottom, int right, bool teletype);

}  // namespace pc
