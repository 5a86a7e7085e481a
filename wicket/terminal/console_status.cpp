// Who is on line, told to the PC's console service (INT 2Fh) for a sysop
// who attaches to the node from elsewhere: the caller's name and the
// minutes he has left, whenever either changed.
#include <cstring>

#include "wicket/wicket.h"

static_assert(sizeof wk_terminal.told_name == sizeof wk_fullname);

void wk_tell_console(int16_t minutes_left) {
  if (minutes_left == wk_terminal.told_minutes &&
      std::strncmp(wk_fullname, wk_terminal.told_name, sizeof wk_terminal.told_name) == 0)
    return;
  wk_terminal.told_minutes = minutes_left;
  std::memcpy(wk_terminal.told_name, wk_fullname, sizeof wk_terminal.told_name - 1);
  pc::tell_console_caller(wk_fullname, minutes_left);
}
