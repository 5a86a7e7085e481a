// Code page 437, the PC's character set, against Unicode: for callers whose
// terminal speaks UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Unicode code point of a code page 437 byte. Bytes below 80h are passed as
// ASCII (the control codes stay controls, so ANSI sequences survive).
uint32_t cp437_to_unicode(uint8_t b);
// The code page 437 byte for a code point, or '?' when it has none.
uint8_t unicode_to_cp437(uint32_t code);
// Writes the UTF-8 form of a code point (at most 4 bytes); returns its length.
size_t utf8_encode(uint32_t code, uint8_t* out);

}  // namespace pc
