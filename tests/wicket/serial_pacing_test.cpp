// Output pacing: the string sender's waits, the drain wait, modem commands
// and taking the modem off hook, on the virtual clock.
#include "serial_fixture.h"

namespace {

using serial_test::SerialMachine;

double ms_since(pc::Nanos start) { return double(pc::testing::now() - start) / 1e6; }

class Pacing : public SerialMachine {};

TEST_F(Pacing, DrainWithNothingToSendTakesOneStep) {
  open_uart();
  wk_drain_steps = 5;
  pc::testing::trace_clear();
  pc::testing::trace_on();
  pc::Nanos start = pc::testing::now();
  EXPECT_EQ(wk_drain_output(), 0);
  pc::testing::trace_off();
  EXPECT_NEAR(ms_since(start), 55.0, 1.0);
  EXPECT_EQ(pc::testing::trace_of(0x2FD, false).size(), 1u);  // one LSR read
  EXPECT_EQ(wk_cts_low, 0);
}

TEST_F(Pacing, StalledTransmitterGivesUpAfterFivePeriods) {
  open_uart();
  caller_->hold_cts(true);
  pass_ms(2);
  wk_sio_puts("stuck");
  wk_drain_steps = 5;
  pc::Nanos start = pc::testing::now();
  EXPECT_EQ(wk_drain_output(), 1);
  EXPECT_NEAR(ms_since(start), 5 * 275.0, 15.0);
  EXPECT_EQ(wk_cts_low, 1);
  EXPECT_EQ(wk_tq_count, 5);
}

// TQUEUE is empty but the UART cannot get its last byte onto a connection
// that takes nothing more: THR stays full. The wait gives up after its five
// periods, as for a stall with bytes still queued, rather than waiting for
// the idle limit to end the door.
TEST_F(Pacing, TransmitterStuckWithAnEmptyQueueGivesUpAfterFivePeriods) {
  open_uart();
  caller_->hold_cts(true);
  pass_ms(2);
  for (int i = 0; i < 70000 && (pc::inp(0x2FD) & 0x20) != 0; ++i) wk_send_direct('s');
  ASSERT_EQ(pc::inp(0x2FD) & 0x20, 0);
  ASSERT_EQ(wk_tq_count, 0);
  wk_drain_steps = 1;
  pc::Nanos start = pc::testing::now();
  EXPECT_EQ(wk_drain_output(), 1);
  EXPECT_NEAR(ms_since(start), 5 * 55.0, 5.0);
  EXPECT_EQ(wk_cts_low, 1);
  EXPECT_EQ(wk_DUMP_USER, 0);
}

TEST_F(Pacing, DrainWaitsForQueuedOutputToGo) {
  open_uart();
  std::string text(1500, '*');
  wk_sio_puts(text.c_str());
  wk_drain_steps = 1;
  EXPECT_EQ(wk_drain_output(), 0);
  EXPECT_EQ(wk_tq_count, 0);
  EXPECT_EQ(caller_->take_sent(), text);
}

TEST_F(Pacing, LostCarrierEndsTheDrainOnlyWhileChecking) {
  open_uart();
  caller_->hold_cts(true);
  pass_ms(2);
  wk_sio_puts("x");
  wk_carrier_lost = 1;
  wk_drain_steps = 1;
  pc::Nanos start = pc::testing::now();
  EXPECT_EQ(wk_drain_output(), 0);
  EXPECT_LT(ms_since(start), 1.0);

  wk_carrier_check = 0;  // as after a modem command
  EXPECT_EQ(wk_drain_output(), 1);
  EXPECT_NEAR(ms_since(start), 5 * 55.0, 3.0);
}

TEST_F(Pacing, HeldStringWaitsInHoldStepsUntilXon) {
  open_uart();
  caller_sends("\x13");
  std::string text(2100, 'h');  // more than TQUEUE takes
  at_ms(1500, [this] { caller_->send("\x11"); });
  pc::Nanos start = pc::testing::now();
  wk_sio_puts(text.c_str());
  // The hold is seen to end at the next 200 ms step.
  EXPECT_GE(ms_since(start), 1500.0);
  EXPECT_LT(ms_since(start), 1700.0 + 100.0);
  EXPECT_EQ(wk_xoff_hold, 0);
  EXPECT_EQ(wk_DUMP_USER, 0);
  wk_drain_steps = 10;
  EXPECT_EQ(wk_drain_output(), 0);
  EXPECT_EQ(caller_->take_sent(), text);
}

TEST_F(Pacing, HoldWithTheCarrierGoneEndsWhenTheWatchDropsTheCaller) {
  open_uart();
  caller_sends("\x13");
  std::string text(2100, 'h');
  caller_->drop_carrier();
  wk_sio_puts(text.c_str());
  // Ten carrier tests (91 ticks, about 5 s) end the door; the first hold
  // step after TQUEUE filled up sees it and drops the rest of the string.
  EXPECT_EQ(wk_DUMP_USER, 1);
  EXPECT_EQ(wk_carrier_lost, 1);
  EXPECT_EQ(wk_option, WK_OPTION_CARRIER_LOST);
  EXPECT_EQ(wk_tq_count, 2047);
}

TEST_F(Pacing, DoorEndRequestDuringTheLastHoldStepStands) {
  open_uart();
  // The write index on the last slot makes TQUEUE refuse its second byte,
  // so the hold wait has one 200 ms pass.
  wk_tq_in = 2046;
  wk_tq_out = 2046;
  caller_sends("\x13");
  at_ms(100, [] { wk_DUMP_USER = 1; });  // the sysop's return key, say
  wk_sio_puts("ab");
  EXPECT_EQ(wk_DUMP_USER, 1);
  EXPECT_EQ(wk_tq_count, 1);
}

TEST_F(Pacing, CtrlKEndsTheStringAndTheFlagStaysWhileChecking) {
  open_uart();
  wk_ctrlk_check = 1;
  caller_sends("\x13");
  std::string text(2100, 'k');
  at_ms(600, [this] { caller_->send("\x0B"); });
  pc::Nanos start = pc::testing::now();
  wk_sio_puts(text.c_str());
  EXPECT_LT(ms_since(start), 900.0);
  EXPECT_EQ(wk_abort_flag, 1);
  EXPECT_EQ(wk_tq_count, 0);  // dropped at once
  caller_sends("x");
  EXPECT_EQ(caller_got(), "");

  wk_ctrlk_check = 0;  // without checking the flag does not outlive the string
  wk_abort_flag = 1;
  wk_sio_puts("more");
  EXPECT_EQ(wk_abort_flag, 0);
  EXPECT_EQ(caller_got(), "more");
}

TEST_F(Pacing, DroppedCallerGetsTheModemCommandWithoutWaits) {
  open_uart();
  wk_DUMP_USER = 1;
  pc::Nanos start = pc::testing::now();
  wk_transmit_modem("AT\r");
  EXPECT_LT(ms_since(start), 1.0);
  EXPECT_EQ(wk_carrier_check, 0);
  EXPECT_EQ(caller_got(), "AT\r");
}

TEST_F(Pacing, ModemCommandDropsPendingOutputAndTurnsCarrierCheckingOff) {
  open_uart();
  caller_sends("\x13");
  wk_sio_puts("stale");
  wk_transmit_modem("ATZ\r");  // goes out past the hold, straight to THR
  EXPECT_EQ(wk_carrier_check, 0);
  EXPECT_EQ(wk_tq_count, 0);
  caller_sends("\x11");
  EXPECT_EQ(caller_got(), "ATZ\r");

  // A later carrier loss no longer cuts the drain short, and the poll
  // reports a missing carrier only with CTS off.
  caller_->drop_carrier();
  pass_ms(2);
  EXPECT_EQ(wk_modem_status(), 0);
}

TEST_F(Pacing, ForceOffhookHangsUpThenSendsATH1) {
  open_uart();
  pc::Nanos start = pc::testing::now();
  bool dtr_at_1s = true, dtr_at_2500ms = false;
  at_ms(1000, [&] { dtr_at_1s = caller_->dtr(); });
  at_ms(2500, [&] { dtr_at_2500ms = caller_->dtr(); });
  pc::testing::trace_clear();
  pc::testing::trace_on();
  wk_force_offhook();
  pc::testing::trace_off();
  std::vector<uint8_t> thr = pc::testing::trace_of(0x2F8, true);
  EXPECT_EQ(std::string(thr.begin(), thr.end()), "ATH1\r");
  // 2 s low, 1 s high, then each byte of the command with its drain step.
  EXPECT_NEAR(ms_since(start), 3000.0 + 5 * 55.0, 20.0);
  EXPECT_FALSE(dtr_at_1s);
  EXPECT_TRUE(dtr_at_2500ms);
  EXPECT_EQ(caller_->hangups(), 1);
  EXPECT_EQ(wk_dtr, 1);
  EXPECT_EQ(wk_carrier_check, 0);
}

TEST_F(Pacing, ForceOffhookWithThePortClosedDoesNothing) {
  boot(2);
  pc::Nanos start = pc::testing::now();
  wk_force_offhook();
  EXPECT_EQ(pc::testing::now(), start);
  EXPECT_EQ(caller_->hangups(), 0);
}

TEST_F(Pacing, FullQueueDropsSingleBytesSilently) {
  open_uart();
  caller_->hold_cts(true);
  pass_ms(2);
  for (int i = 0; i < 2047; ++i) wk_sio_putbyte('f');
  wk_sio_putbyte('g');
  EXPECT_EQ(wk_tq_count, 2047);
  EXPECT_EQ(wk_tx_overflow, 0);  // dropped before TQUEUE saw it
}

TEST_F(Pacing, LocalAndClosedPortsSendNothing) {
  boot(2);
  wk_local = 1;
  wk_sio_puts("local");
  wk_sio_putbyte('l');
  EXPECT_EQ(wk_tq_count, 0);
  EXPECT_EQ(caller_got(), "");
}

}  // namespace
