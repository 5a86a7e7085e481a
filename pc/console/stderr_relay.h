// Where a DOS program's standard error (handle 2) goes on the host; see
// stderr_relay.cpp for the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Bytes the runtime wrote to handle 2 (after INT 21h has taken them).
void stderr_relay_write(const uint8_t* data, size_t n);
// A line of the PC's own for the sysop (the attach socket refused a peer),
// without its line end: where a line of the program's would go.
void stderr_relay_notice(const std::string& line);
// The console has put its terminal back (at shutdown): a line cut short is
// finished and the lines held while the screen was full are written.
void stderr_relay_release();

// Whether two host descriptors are the same file (a terminal, a pipe).
bool same_file(int a, int b);

}  // namespace pc
