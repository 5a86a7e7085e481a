// The goodbye at door closing, for every reason the door ends: the caller
// gets the erased Enter prompt and the whole goodbye before the port is let
// go, on a line at full speed and on one paced like a modem, on the virtual
// clock and on the host's.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pc/lines/script.h"
#include "pc/testing.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/session_fixture.h"
#include "wicket/wicket.h"

namespace {

struct Reason {
  const char* name;
  int16_t minutes_left;  // in PCBOARD.SYS
  bool virtual_only;     // takes minutes of door time
  void (*at_the_prompt)(pc::ScriptLine* caller);
  int16_t option;  // why the door ended, as close leaves it
  const char* goodbye;
};

const Reason kReasons[] = {
    {"time runs out at the prompt", 1, true, [](pc::ScriptLine*) {}, WK_OPTION_TIME_EXPIRED,
     "\r\n\a Returning to system, time Expired!"},
    {"time already out", -1, false, [](pc::ScriptLine*) {}, WK_OPTION_TIME_EXPIRED,
     "\r\n\a Returning to system, time Expired!"},
    {"keyboard idle limit", 60, false,
     [](pc::ScriptLine*) {
       // The last idle second before the limit.
       wk_idle_minutes = uint8_t(wk_kybd_limit - 1);
       wk_idle_seconds = 58;
     },
     WK_OPTION_KYBD_TIMEOUT, "\r\n\aAutomatic disconnect, Keyboard Timeout!"},
    {"sysop sends the caller back", 60, false,
     [](pc::ScriptLine*) { pc::testing::press(WK_KEY_F8); }, WK_OPTION_SYSOP_RETURN,
     "\r\n\aSysop has requested your return to the board..."},
    {"Ctrl-Break at the keyboard", 60, false,
     [](pc::ScriptLine*) { pc::testing::press_ctrl_break(); }, WK_OPTION_NORMAL,
     "Returning to system, Please wait...      \r\n"},
    {"caller presses Enter", 60, false, [](pc::ScriptLine* caller) { caller->send("\r"); },
     WK_OPTION_NORMAL, "Returning to system, Please wait...      \r\n"},
};

struct Wiring {
  const char* name;
  const char* clock;
  const char* com1;
  const char* uart = "16550A";
};
// Shown by name when a case fails.
void PrintTo(const Wiring& w, std::ostream* os) { *os << w.name; }

class Goodbye : public ::testing::TestWithParam<Wiring> {
 protected:
  void TearDown() override { pc::testing::shutdown(); }

  // Opens the door for a caller on COM1, shows a line and waits for Enter
  // while `reason` happens, then closes; returns what the caller received.
  std::string door(const Reason& reason, pc::Nanos* close_took = nullptr) {
    session_test::Bytes pcboard = session_test::pcboard14();
    session_test::put_word(pcboard, wk_pcb14::min_left, uint16_t(reason.minutes_left));
    std::ofstream("PCBOARD.SYS", std::ios::binary)
        .write(reinterpret_cast<const char*>(pcboard.data()), std::streamsize(pcboard.size()));
    pc::testing::boot({{"PC_COM1", GetParam().com1},
                       {"PC_CLOCK", GetParam().clock},
                       {"PC_UART", GetParam().uart}});
    wk_kit_reset();
    char dropfile[] = "PCBOARD.SYS";
    if (wk_open_door(dropfile, "", "") != 0) return "(the door did not open)";
    pc::ScriptLine* caller = pc::script_line(1);
    wk_s_puts("Your statistics.\r\n");
    reason.at_the_prompt(caller);
    wk_force_enter();
    pc::Nanos start = pc::testing::now();
    wk_close_door();
    if (close_took) *close_took = pc::testing::now() - start;
    return caller->take_sent();
  }

  test_support::ScratchDir scratch_{"session_goodbye"};
};

TEST_P(Goodbye, ArrivesWholeForEveryReason) {
  for (const Reason& reason : kReasons) {
    if (reason.virtual_only && std::string(GetParam().clock) != "virtual") continue;
    SCOPED_TRACE(reason.name);
    std::string got = door(reason);
    EXPECT_EQ(wk_option, reason.option);
    std::string erase;
    for (int i = 0; i < 29; ++i) erase += wk_ANSI ? " \x1b[2D" : " \b\b";
    // The idle limit's warning bell may come between the prompt and its
    // erasing.
    std::string tail = erase + "\r\n\x1b[1;35m" + reason.goodbye;
    EXPECT_NE(got.find(" Press (Enter) to continue: "), std::string::npos) << got;
    EXPECT_EQ(got.substr(got.size() < tail.size() ? 0 : got.size() - tail.size()), tail);
    pc::testing::shutdown();
  }
}

// A line that takes nothing more holds the close no longer than the
// drain's own bound, five periods of one 55 ms step per byte queued, though
// the caller's time is up all the while.
// A minute of door time: on the virtual clock only.
class StalledGoodbye : public Goodbye {};

TEST_P(StalledGoodbye, HoldsTheCloseOnlyForTheDrainsFivePeriods) {
  Reason stalled = kReasons[1];  // time already out
  stalled.at_the_prompt = [](pc::ScriptLine* caller) { caller->hold_cts(true); };
  pc::Nanos took = 0;
  door(stalled, &took);
  EXPECT_EQ(wk_cts_low, 1);  // gave up on the stalled transmitter
  double steps = 5.0 * wk_drain_steps;
  EXPECT_GE(took / 1e6, steps * 55.0);
  EXPECT_LE(took / 1e6, (steps + 5) * 56.0);  // a step may run a little over
}

const Wiring kVirtualFullSpeed{"VirtualClockFullSpeed", "virtual", "script"};
const Wiring kVirtual2400{"VirtualClock2400", "virtual", "script,baud=2400"};

std::string wiring_name(const ::testing::TestParamInfo<Wiring>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Lines, Goodbye,
                         ::testing::Values(kVirtualFullSpeed, kVirtual2400,
                                           // The FIFO's last 16 bytes take half a second
                                           // to go at 300 bps: the drain waits them out.
                                           Wiring{"VirtualClock300", "virtual", "script,baud=300"},
                                           Wiring{"VirtualClock300On8250", "virtual",
                                                  "script,baud=300", "8250"},
                                           Wiring{"VirtualClock300On16450", "virtual",
                                                  "script,baud=300", "16450"},
                                           Wiring{"HostClockFullSpeed", "host", "script"},
                                           Wiring{"HostClock9600", "host", "script,baud=9600"}),
                         wiring_name);
INSTANTIATE_TEST_SUITE_P(Lines, StalledGoodbye, ::testing::Values(kVirtualFullSpeed, kVirtual2400),
                         wiring_name);

}  // namespace
