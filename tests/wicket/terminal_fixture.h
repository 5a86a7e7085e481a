// A door as the caller terminal sees it: a booted virtual PC with a
// scripted caller on COM1 (or a local session), the session record filled
// as a PCBOARD.SYS would fill it, the serial driver and the screen filters
// installed, and the status bar drawn. Every byte written through DOS
// display output is also recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/bios/keys.h"
#include "pc/lines/script.h"
#include "pc/testing.h"
#include "wicket/wicket.h"

namespace terminal_test {

struct DoorSetup {
  bool remote = true;    // a caller on COM1 at 19200; else a local session
  bool status = true;    // status bar and screen filters (wk_NO_STATUS 0)
  bool draw_bar = true;  // draw the bar as the door opening does
  const char* com1 = "script";
  bool fossil = false;     // reach COM1 through the resident FOSSIL driver
  bool digiboard = false;  // ... or the DigiBoard driver
  const char* uart = "16550A";
};

// Bytes handed to DOS display output (INT 21h 02h) below the kit's filter.
inline std::string& dos_output() {
  static std::string bytes;
  return bytes;
}
inline pc::Handler& dos_below() {
  static pc::Handler h = nullptr;
  return h;
}
inline void record_dos_output(pc::Regs& r, pc::SRegs& s) {
  if (r.h.ah == 0x02) dos_output() += char(r.h.dl);
  if (dos_below()) dos_below()(r, s);
}

// A PCBOARD.SYS image as large as the PCBoard 14 layout; the toggles at
// offsets 0-8 start as " 0" and a blank sysop-next flag.
inline uint8_t* pcboard_image() {
  static uint8_t image[128];
  return image;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { open_door(DoorSetup{}); }
  void TearDown() override { close_door(); }

  void open_door(const DoorSetup& setup) {
    close_door();
    pc::testing::Settings settings = {{"PC_COM1", setup.com1},
                                      {"PC_CLOCK", "virtual:1994-03-05T14:30:15"}};
    if (setup.fossil) settings.push_back({"PC_FOSSIL", "1"});
    if (setup.digiboard) settings.push_back({"PC_DIGIBOARD", "1"});
    settings.push_back({"PC_UART", setup.uart});
    pc::testing::boot(settings);
    booted_ = true;
    wk_kit_reset();

    dos_output().clear();
    dos_below() = pc::get_vector(0x21);
    pc::set_vector(0x21, record_dos_output);

    wk_PCB = 1;
    wk_USERSFILE = 1;
    wk_display = 1;
    wk_graphics = 1;
    wk_ANSI = 1;
    wk_user_record = 42;
    std::strcpy(wk_fullname, "JOHN SMITH");
    std::strcpy(wk_node, "12");
    std::strcpy(wk_time_logged, "14:25");
    wk_user.security = 10;
    uint8_t* image = pcboard_image();
    std::memset(image, ' ', 128);
    for (wk_pcbsys flag :
         {wk_pcbsys::display, wk_pcbsys::printer, wk_pcbsys::pagebell, wk_pcbsys::callalarm})
      std::memcpy(image + wk_field(flag).at, " 0", 2);
    wk_dropfile_buf = image;
    wk_dropfile_size = 128;
    wk_NO_STATUS = setup.status ? 0 : 1;
    if (setup.remote) {
      wk_port = 1;
      wk_local = 0;
      wk_error_connection = 1;
      std::strcpy(wk_baud_rate, "19200");
      std::strcpy(wk_bps_open, "38400");
      const char* option = setup.fossil ? "PORT:F:1" : setup.digiboard ? "PORT:D:0" : "";
      ASSERT_EQ(wk_port_spec_parse(option, ""), 0);
    } else {
      wk_port = 0;
      wk_local = 1;
      std::strcpy(wk_baud_rate, "Local");
    }
    wk_get_date_text(wk_todays_date_MMDDYY);
    wk_get_time_text(wk_system_time_HHMMSS);
    std::memcpy(wk_door_start_HHMMSS, wk_system_time_HHMMSS, sizeof wk_door_start_HHMMSS);
    wk_min_left = 60;
    wk_driver_install(uint16_t(wk_port));
    wk_clear_screen();
    wk_status_due = 0;
    if (setup.draw_bar) {
      wk_status_clear();
      wk_status_refresh();
    }
    sent();
    dos_output().clear();
  }

  void close_door() {
    if (!booted_) return;
    wk_driver_remove();
    wk_dropfile_buf = nullptr;
    pc::testing::shutdown();
    booted_ = false;
  }

  pc::ScriptLine* caller() { return pc::script_line(1); }

  // What the caller has received since the last call, once the transmit
  // queue has drained.
  std::string sent() {
    for (int i = 0; i < 2000 && wk_tqueue_len() > 0; ++i) pc::testing::advance(pc::kSecond / 1000);
    pc::testing::advance(pc::kSecond / 100);
    return caller() ? caller()->take_sent() : std::string();
  }

  // The caller types; the bytes are in RQUEUE when this returns.
  void caller_types(const std::string& bytes) {
    caller()->send(bytes);
    pc::testing::advance(pc::kSecond / 10);
  }

  // Rows and columns counted from 1, as on the status bar.
  static std::string row(int r) { return pc::testing::row_text(r - 1); }
  static pc::testing::Cell at(int r, int c) { return pc::testing::cell(r - 1, c - 1); }
  // Columns first..last of a row, blanks kept.
  static std::string cells(int r, int first, int last) {
    std::string s;
    for (int c = first; c <= last; ++c) s += char(at(r, c).ch);
    return s;
  }
  static std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }

  bool booted_ = false;
};

}  // namespace terminal_test
