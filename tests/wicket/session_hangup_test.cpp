// The caller hangs up at the prompt, on the virtual clock: on a modem line
// the kit rides out ten carrier tests and holds the modem off hook; on a
// host's connection (no modem, as the PC's line service says) the hang-up
// is final, so the door ends at the next tick and closes without a hold.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pc/lines/script.h"
#include "pc/testing.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/session_fixture.h"
#include "wicket/wicket.h"

namespace {

class Hangup : public ::testing::Test {
 protected:
  void TearDown() override { pc::testing::shutdown(); }

  struct Times {
    pc::Nanos lost_after = 0;  // from the hang-up to the end of the prompt's wait
    pc::Nanos close_took = 0;
  };

  // The door opens for a caller on a scripted COM1 (a modem, or a host's
  // connection), who hangs up at the prompt; then the door closes.
  Times hang_up_at_the_prompt(bool modem) {
    session_test::Bytes pcboard = session_test::pcboard14();
    std::ofstream("PCBOARD.SYS", std::ios::binary)
        .write(reinterpret_cast<const char*>(pcboard.data()), std::streamsize(pcboard.size()));
    pc::testing::boot({{"PC_COM1", "script"}, {"PC_CLOCK", "virtual"}});
    pc::script_line(1)->set_modem(modem);
    wk_kit_reset();
    wk_FORCEOFFHOOK = 1;
    char dropfile[] = "PCBOARD.SYS";
    Times t;
    if (wk_open_door(dropfile, "", "") != 0) return t;
    wk_s_puts("Your statistics.\r\n");
    pc::testing::advance(pc::Nanos(100'000'000));  // a tick or two on the line first
    pc::script_line(1)->drop_carrier();
    pc::Nanos start = pc::testing::now();
    wk_force_enter();
    t.lost_after = pc::testing::now() - start;
    start = pc::testing::now();
    wk_close_door();
    t.close_took = pc::testing::now() - start;
    return t;
  }

  test_support::ScratchDir scratch_{"session_hangup"};
};

constexpr pc::Nanos kMs = 1'000'000;
constexpr pc::Nanos kTick = 54'925'493;  // 65536 / 1,193,182 s

TEST_F(Hangup, OnAModemLineTheKitConfirmsTheLossAndHoldsTheModemOffHook) {
  Times t = hang_up_at_the_prompt(true);
  // Ten tests 9 ticks apart (the first may come sooner), then DTR low for
  // 2 s and high for 1 s before "ATH1".
  EXPECT_GE(t.lost_after, 9 * 9 * kTick);
  EXPECT_LE(t.lost_after, 10 * 9 * kTick + kTick);
  EXPECT_GE(t.close_took, 3000 * kMs);
  EXPECT_EQ(wk_option, WK_OPTION_CARRIER_LOST);
  EXPECT_EQ(wk_carrier_lost, 1);
}

TEST_F(Hangup, OnAHostsConnectionTheHangupIsFinalAtOnce) {
  Times t = hang_up_at_the_prompt(false);
  EXPECT_LE(t.lost_after, 2 * kTick);
  EXPECT_LT(t.close_took, 100 * kMs);
  EXPECT_EQ(wk_option, WK_OPTION_CARRIER_LOST);
  EXPECT_EQ(wk_carrier_lost, 1);
}

}  // namespace
