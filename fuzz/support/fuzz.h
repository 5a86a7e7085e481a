// What the fuzz targets share: a virtual PC booted headless on the virtual
// clock, a scratch folder for the files they read, the kit in the state a
// fresh door process starts in, and a reader of the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/testing.h"

namespace fuzz {

// Boots a fresh PC (PC_CONSOLE=none and PC_CLOCK=virtual unless `settings`
// say otherwise) and puts the kit back to its start state.
void boot(const pc::testing::Settings& settings = {});

// Writes a file in the scratch folder, a folder of this process's own
// (removed at exit); returns its path. The current directory is left
// alone: libFuzzer writes its findings there.
std::string write_file(const char* name, std::string_view bytes);
// The path of `name` in that folder (for a socket, say), nothing made.
std::string scratch_path(const char* name);

// Takes the fuzzer's bytes from the front: fixed-size values first, the
// rest as one text. Past the end everything reads as zero or empty.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Little-endian; the low byte is taken first (each in a statement of
  // its own: the order of two calls in one expression is the compiler's).
  uint16_t word() {
    uint16_t low = byte();
    return uint16_t(low | byte() << 8);
  }
  uint32_t dword() {
    uint32_t low = word();
    return low | uint32_t(word()) << 16;
  }
  // Bytes up to the next NUL (which is taken too), or to the end.
  std::string_view text() {
    size_t start = pos_;
    while (pos_ < size_ && data_[pos_] != 0) ++pos_;
    std::string_view t(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    if (pos_ < size_) ++pos_;
    return t;
  }
  std::string_view rest() {
    std::string_view r(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return r;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Opens the door on a drop file (a path) as the door does, polls a key
// once (the time check writes into a PCBOARD.SYS image), runs `while_open`
// if given, and closes it twice, as the door does. Returns wk_open_door's
// result.
int16_t open_and_close_door(const char* dropfile, const char* usersfile = "",
                            void (*while_open)() = nullptr);

// A drop-file target: a fresh PC, the input as the file `name`, the door
// opened on it and closed.
int drop_file(const char* name, const uint8_t* data, size_t size);

}  // namespace fuzz
