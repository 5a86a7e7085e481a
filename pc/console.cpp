#include "pc/console.h"

#include "pc/services.h"

namespace pc {

namespace {
uint64_t g_bells = 0;
}

void install_console(Machine& m) { (void)m; }
void console_release() {}
void console_reacquire() {}
void console_bell() { ++g_bells; }
uint64_t console_bells() { return g_bells; }
void console_emergency_restore() {}
bool console_full_screen() { return false; }
void console_teletype(uint8_t, int, int) {}
void console_cells(uint8_t, int, int, int) {}
void console_cursor(int, int) {}
void console_scroll(int, int, int, int, int, bool) {}

}  // namespace pc
