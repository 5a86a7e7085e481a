// The kit's UART driver against the platform's UART and a scripted caller:
// receive rules, flow control, the transmit queue and the controller
// acknowledgements.
#include "serial_fixture.h"

namespace {

using serial_test::accesses;
using serial_test::SerialMachine;

class UartDriver : public SerialMachine {};

TEST_F(UartDriver, CarriesBytesBothWays) {
  open_uart();
  wk_sio_puts("Hello, caller");
  EXPECT_EQ(caller_got(), "Hello, caller");

  caller_sends("ok\r");
  EXPECT_EQ(wk_r_count(), 3);
  EXPECT_EQ(wk_sio_getbyte(), 'o');
  EXPECT_EQ(wk_key_source, WK_KEY_SOURCE_CALLER);
  EXPECT_EQ(wk_sio_getbyte(), 'k');
  EXPECT_EQ(wk_sio_getbyte(), '\r');
  EXPECT_EQ(wk_sio_getbyte(), 0);
}

TEST_F(UartDriver, RemoteScanCodeAfterNulSkipsFillers) {
  open_uart();
  caller_sends(std::string("\0\x0E\x0E\x48z", 5));
  EXPECT_EQ(wk_sio_getbyte(), 0);  // the NUL announces a scan code
  EXPECT_EQ(wk_sio_getbyte(), 0);  // 0Eh fillers are swallowed
  EXPECT_EQ(wk_sio_getbyte(), 0);
  EXPECT_EQ(wk_sio_getbyte(), 13);
  EXPECT_EQ(wk_scan_code, 0x4800);
  EXPECT_EQ(wk_sio_getbyte(), 'z');
}

TEST_F(UartDriver, XoffHoldsOutputAndTheNextByteResumesItUnseen) {
  open_uart();
  caller_sends("\x13");
  EXPECT_EQ(wk_xoff_hold, 1);
  wk_sio_putbyte('A');
  wk_sio_putbyte('B');
  EXPECT_EQ(caller_got(), "");
  EXPECT_EQ(wk_tq_count, 2);

  caller_sends("q");  // any byte ends the hold
  EXPECT_EQ(wk_xoff_hold, 0);
  EXPECT_EQ(caller_got(), "AB");
  EXPECT_EQ(wk_r_count(), 0);  // neither XOFF nor the resuming byte is stored
}

TEST_F(UartDriver, CtrlKNeverReachesRqueueAndDropsOutputWhenChecked) {
  struct Case {
    uint16_t checking;
    uint16_t left_in_tqueue;
  } cases[] = {{1, 0}, {0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checking);
    open_uart();
    wk_ctrlk_check = c.checking;
    caller_sends("\x13");  // hold output so it waits in TQUEUE
    wk_sio_putbyte('a');
    wk_sio_putbyte('b');
    wk_sio_putbyte('c');
    caller_sends("\x0B");
    EXPECT_EQ(wk_abort_flag, 1);
    EXPECT_EQ(wk_abort_pending(), c.checking);
    EXPECT_EQ(wk_tq_count, c.left_in_tqueue);
    EXPECT_EQ(wk_r_count(), 0);
    caller_sends("x");  // ends the hold and clears the abort flag
    EXPECT_EQ(wk_abort_flag, 0);
    EXPECT_EQ(caller_got(), c.checking ? "" : "abc");
    pc::testing::shutdown();
  }
}

TEST_F(UartDriver, RtsDropsAtTheHighMarkAndReturnsAtTheLowMark) {
  open_uart();
  std::string burst;
  for (int i = 0; i < 97; ++i) burst.push_back(char('A' + i % 26));
  caller_sends(burst.substr(0, 95));
  EXPECT_TRUE(caller_->rts());
  caller_sends(burst.substr(95, 1));  // the 96th
  EXPECT_EQ(wk_rq_count, 96);
  EXPECT_EQ(wk_rx_hold, 1);
  EXPECT_FALSE(caller_->rts());
  caller_sends(burst.substr(96, 1));
  EXPECT_EQ(caller_->pending_to_pc(), 1u);  // the modem holds it while RTS is off
  // Sending re-asserts RTS before every byte: the 97th gets in and is lost.
  wk_sio_putbyte('!');
  EXPECT_EQ(caller_got(), "!");
  EXPECT_EQ(caller_->pending_to_pc(), 0u);
  EXPECT_EQ(wk_rq_count, 96);
  EXPECT_FALSE(caller_->rts());

  for (int i = 0; i < 31; ++i) EXPECT_EQ(wk_rq_get(), uint8_t(burst[i]));
  EXPECT_EQ(wk_rx_hold, 1);  // 65 still waiting
  EXPECT_EQ(wk_rq_get(), uint8_t(burst[31]));
  EXPECT_EQ(wk_rx_hold, 0);
  EXPECT_TRUE(caller_->rts());
  // What remains is the first 96 bytes in order: the 97th never got in.
  for (int i = 32; i < 96; ++i) ASSERT_EQ(wk_rq_get(), uint8_t(burst[i]));
  EXPECT_EQ(wk_rq_get(), 0);
}

TEST_F(UartDriver, TqueueRefusesWhenFullAndAtTheLastSlot) {
  open_uart();
  caller_->hold_cts(true);  // nothing leaves TQUEUE
  pass_ms(2);
  for (int i = 0; i < 2047; ++i) wk_tq_put('x');
  EXPECT_EQ(wk_tq_count, 2047);
  EXPECT_EQ(wk_tx_overflow, 0);
  EXPECT_EQ(wk_tq_free(), 0);
  wk_tq_put('y');
  EXPECT_EQ(wk_tq_count, 2047);
  EXPECT_EQ(wk_tx_overflow, 1);

  // The write index on slot 2047 with output pending: refused, though there
  // is room.
  wk_tx_discard();
  wk_tq_in = 2046;
  wk_tq_out = 2046;
  wk_tx_overflow = 0;
  wk_tq_put('a');  // into slot 2046
  EXPECT_EQ(wk_tq_in, 2047);
  wk_tq_put('b');
  EXPECT_EQ(wk_tx_overflow, 1);
  EXPECT_EQ(wk_tq_count, 1);

  // An empty queue takes the last slot and wraps.
  wk_tx_discard();
  wk_tq_in = 2047;
  wk_tq_out = 2047;
  wk_tq_put('c');
  EXPECT_EQ(wk_tq_count, 1);
  EXPECT_EQ(wk_tq_in, 0);
  EXPECT_EQ(TQUEUE[2047], 'c');
}

TEST_F(UartDriver, CtsHoldsTheBurstAndTheModemStatusInterruptRestartsIt) {
  open_uart();
  caller_->hold_cts(true);
  pass_ms(2);
  wk_sio_puts("held");
  EXPECT_EQ(caller_got(), "");
  EXPECT_EQ(wk_tq_count, 4);
  EXPECT_EQ(wk_ier_shadow, WK_IER_TX_OFF);
  caller_->hold_cts(false);
  EXPECT_EQ(caller_got(), "held");
  EXPECT_EQ(wk_tq_count, 0);
  EXPECT_EQ(wk_tx_active, 0);
}

TEST_F(UartDriver, ModemStatusInterruptWithCtsEndsAnXoffHold) {
  open_uart();
  caller_sends("\x13");
  caller_->hold_cts(true);
  pass_ms(2);
  wk_sio_putbyte('Z');
  caller_->hold_cts(false);  // CTS comes back: the hold ends with it
  EXPECT_EQ(caller_got(), "Z");
  EXPECT_EQ(wk_xoff_hold, 0);
}

TEST_F(UartDriver, FifoDecidesTheBurst) {
  struct Case {
    const char* uart;
    uint16_t burst;
  } cases[] = {{"16550A", 15}, {"16450", 1}, {"8250", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uart);
    boot(2, {{"PC_UART", c.uart}});
    wk_driver_install(2);
    EXPECT_EQ(wk_tx_burst, c.burst);
    std::string text(100, '#');
    wk_sio_puts(text.c_str());
    EXPECT_EQ(caller_got(), text);
    pc::testing::shutdown();
  }
}

TEST_F(UartDriver, AcknowledgesIrq4OnTheMasterOnly) {
  open_uart(1);
  pc::testing::trace_clear();
  pc::testing::trace_on();
  caller_sends("a");
  pc::testing::trace_off();
  EXPECT_EQ(pc::testing::trace_of(0x20, true), std::vector<uint8_t>{0x64});
  EXPECT_TRUE(pc::testing::trace_of(0xA0, true).empty());
}

TEST_F(UartDriver, AcknowledgesIrq11OnBothControllersCascadeFirst) {
  boot(4, {{"PC_COM4_IRQ", "11"}});
  ASSERT_EQ(wk_port_spec_parse("PORT:2E8:11", ""), WK_PORT_OK);
  wk_driver_install(4);
  ASSERT_EQ(wk_port_open, 1);
  pc::testing::trace_clear();
  pc::testing::trace_on();
  caller_sends("a");
  pc::testing::trace_off();
  auto eois = accesses({0x20, 0xA0});
  ASSERT_EQ(eois.size(), 2u);
  EXPECT_EQ(eois[0].port, 0x20);
  EXPECT_EQ(eois[0].value, 0x62);
  EXPECT_EQ(eois[1].port, 0xA0);
  EXPECT_EQ(eois[1].value, 0x63);
  EXPECT_EQ(wk_sio_getbyte(), 'a');
}

TEST_F(UartDriver, LoweringDtrDropsRtsAndOut2AndRaisingItStartsTheUartAgain) {
  open_uart();
  pc::outp(0x2FC, 0x0F);  // OUT1 on as well: it stays
  wk_lower_dtr();
  EXPECT_EQ(pc::inp(0x2FC), 0x04);
  EXPECT_EQ(wk_dtr, 0);
  EXPECT_FALSE(caller_->dtr());

  caller_->raise_carrier();
  wk_tq_put('x');  // the transmitter interrupt on ...
  wk_raise_dtr();  // ... and off again after the restart
  EXPECT_EQ(pc::inp(0x2FC), 0x0B);
  EXPECT_EQ(pc::inp(0x2F9), WK_IER_TX_OFF);
  EXPECT_EQ(wk_ier_shadow, WK_IER_TX_OFF);
  EXPECT_EQ(wk_dtr, 1);
  EXPECT_TRUE(caller_->dtr());
}

TEST_F(UartDriver, ModemStatusResults) {
  struct Case {
    bool cts, dcd;
    int16_t checking;
    uint16_t result;
  } cases[] = {
      {true, true, 1, 0},  {true, false, 1, 3},  {true, false, 0, 0},
      {false, true, 1, 1}, {false, false, 1, 3}, {false, false, 0, 3},
  };
  open_uart();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cts << c.dcd << c.checking);
    caller_->hold_cts(!c.cts);
    if (c.dcd) {
      caller_->raise_carrier();
    } else {
      caller_->drop_carrier();
    }
    pass_ms(2);
    wk_carrier_check = c.checking;
    EXPECT_EQ(wk_modem_status(), c.result);
    EXPECT_EQ(wk_cts_low, c.cts ? 0 : 1);
    EXPECT_EQ(wk_dcd, c.dcd ? 1 : 0);
    EXPECT_EQ(wk_dtr, 1);
  }
}

}  // namespace
