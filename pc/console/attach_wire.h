// The attach wire: a headless PC's console (PC_CONSOLE=attach:PATH) and
// wicket-attach on the sysop's terminal, over a Unix-domain stream socket.
// The PC sends what its screen shows as cells and cursor, never terminal
// sequences; the viewer sends PC key words. Both ends build and read the
// messages with what is declared here.
//
// Every message is its type (1 byte), the length of what follows (2 bytes,
// low byte first) and that many bytes. The PC speaks first, once it has
// checked who connected (a peer it refuses gets no byte at all):
//   HELLO, ROLE, STATUS, then a frame with every cell; afterwards a frame
//   whenever the screen changed, STATUS whenever it changed, BELL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/bios/bios.h"
#include "pc/pc.h"

namespace pc::attach {

constexpr size_t kHeaderSize = 3;
constexpr int kCellCount = kScreenRows * kScreenColumns;

// ---- from the PC to the viewer

// HELLO: the wire's version (1 byte, kVersion), the screen's rows and
// columns (1 byte each: 25, 80).
constexpr uint8_t kHello = 0x01;
constexpr uint8_t kVersion = 1;
// ROLE: 1 byte, 1 when the viewer's keys reach the PC, 0 when it watches.
// The first sysop to attach has the keys; later ones watch, and the one
// who waited longest gets the keys (ROLE again) when the holder leaves.
constexpr uint8_t kRole = 0x02;
// STATUS: who is on line, as the program told the console service: the
// minutes left (2 bytes, signed, low byte first; kMinutesUnknown when the
// program said nothing), then the caller's name in code page 437 (0 to
// kNameMax bytes).
constexpr uint8_t kStatus = 0x03;
constexpr int16_t kMinutesUnknown = int16_t(CONSOLE_MINUTES_UNKNOWN);
constexpr size_t kNameMax = CONSOLE_NAME_MAX;
// CELLS: a run of cells: the first one's index (2 bytes, row * 80 + column,
// low byte first), then character and attribute of each; the run ends
// inside the screen.
constexpr uint8_t kCells = 0x04;
// CURSOR: ends a frame: row and column (1 byte each), then 1 when the
// cursor shows, 0 when it is hidden. The viewer draws what it has then.
constexpr uint8_t kCursor = 0x05;
// BELL: the PC rang its bell; nothing follows.
constexpr uint8_t kBell = 0x06;

// The longest message the PC sends: a run of every cell.
constexpr size_t kLongestFromPc = 2 + 2 * kCellCount;

// ---- from the viewer to the PC

// KEY: a PC key word (2 bytes, low byte first: the character code, then
// the scan code), pressed on the PC's keyboard. Nothing else is taken: any
// other type, another length or the word 0 drops the connection.
constexpr uint8_t kKey = 0x81;
constexpr size_t kLongestFromViewer = 2;
constexpr size_t kKeyMessageSize = kHeaderSize + kLongestFromViewer;

// Appends one message to `out`.
void put(std::string& out, uint8_t type, const void* payload, size_t length);
void put_key(std::string& out, uint16_t key_word);

// Takes a stream's bytes as they arrive and hands out whole messages.
class Reader {
 public:
  // `longest`: the longest payload this end takes.
  explicit Reader(size_t longest) : longest_(longest) {}
  void feed(const uint8_t* data, size_t n);
  // The next whole message; kBad when its length is beyond `longest`.
  enum Got { kNothing, kMessage, kBad };
  Got next(uint8_t* type, std::string* payload);

 private:
  size_t longest_;
  std::string buffer_;
  size_t at_ = 0;
};

// A key message's word, or 0 when the message is not a key the PC takes.
uint16_t key_of(uint8_t type, const std::string& payload);

// What a viewer knows of the PC, as the PC's messages tell it.
struct Picture {
  uint8_t cells[kCellCount * 2];  // blank, grey on black, until the first frame
  int cursor_row = 0, cursor_col = 0;
  bool cursor_shown = true;
  bool keys = false;  // ROLE
  std::string name;   // STATUS
  int16_t minutes_left = kMinutesUnknown;

  Picture();
  // What a message changed; kBadMessage for one no PC sends (a run beyond the
  // screen, a wrong length). HELLO and types a later PC may add change
  // nothing.
  enum Change { kNoChange, kFrameDone, kRoleChanged, kStatusChanged, kBellRung, kBadMessage };
  Change take(uint8_t type, const std::string& payload);
};

}  // namespace pc::attach
