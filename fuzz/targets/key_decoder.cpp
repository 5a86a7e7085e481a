// The caller's keys as the kit decodes them: bytes on COM1 through the
// UART driver into the merged key stream (a NUL and a scan code make an
// extended key) and the line editor. Input: the line length, then what the
// caller types; a final Enter ends the last line.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz.h"
#include "pc/lines/script.h"
#include "wicket/wicket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  int16_t max = int16_t(in.byte() % 80);
  std::string keys(in.rest());
  fuzz::boot({{"PC_COM1", "script"}});
  wk_port = 1;
  wk_local = 0;
  wk_min_left = 60;
  std::strcpy(wk_baud_rate, "19200");
  wk_get_time_text(wk_system_time_HHMMSS);
  std::memcpy(wk_door_start_HHMMSS, wk_system_time_HHMMSS, sizeof wk_door_start_HHMMSS);
  wk_port_spec_parse("", "");
  wk_driver_install(1);
  pc::ScriptLine* caller = pc::script_line(1);
  caller->send(keys + "\r");
  char line[81];
  while (wk_DUMP_USER != 1 && (caller->pending_to_pc() > 0 || wk_r_count() > 0)) {
    wk_input(line, max);
    caller->take_sent();
  }
  wk_driver_remove();
  return 0;
}
