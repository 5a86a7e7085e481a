// FOSSIL and DigiBoard modes: detection through the PORT option, and a
// door's life on the platform's resident drivers.
#include "serial_fixture.h"

namespace {

using serial_test::SerialMachine;

class Int14Modes : public SerialMachine {
 protected:
  // The caller on COM2, the driver over COM1 and COM2.
  void boot_with(const char* driver) { boot(2, {{"PC_COM1", "script"}, {driver, "1"}}); }
};

TEST_F(Int14Modes, FossilPortsCountFromOneInTheOption) {
  struct Case {
    const char* option;
    int16_t port;
  } cases[] = {{"PORT:F:2", 1}, {"PORT:FOSSIL:1", 0}, {"port:f:1", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    boot_with("PC_FOSSIL");
    EXPECT_EQ(wk_port_spec_parse("", c.option), WK_PORT_OK);
    EXPECT_EQ(wk_FOSSIL, 1);
    EXPECT_EQ(wk_Digiboard, 0);
    EXPECT_EQ(wk_port_open, 1);
    EXPECT_EQ(wk_port, c.port);
    EXPECT_EQ(wk_fossil_init, 0x1C00);  // the first call was answered
    pc::testing::shutdown();
  }
}

TEST_F(Int14Modes, DigiboardPortsCountFromZero) {
  struct Case {
    const char* option;
    int16_t port;
  } cases[] = {{"PORT:D:0", 0}, {"PORT:D:1", 1}, {"PORT:DIGI:1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    boot_with("PC_DIGIBOARD");
    EXPECT_EQ(wk_port_spec_parse(c.option, ""), WK_PORT_OK);
    EXPECT_EQ(wk_Digiboard, 1);
    EXPECT_EQ(wk_FOSSIL, 0);
    EXPECT_EQ(wk_port_open, 1);
    EXPECT_EQ(wk_port, c.port);
    EXPECT_NE(wk_digi_outbuf, 0);  // the driver's free-room figure
    pc::testing::shutdown();
  }
}

TEST_F(Int14Modes, MissingDriverGoesLocal) {
  struct Case {
    const char* option;
    int16_t port;
  } cases[] = {{"PORT:F:1", 0}, {"PORT:D:3", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    boot(2);
    EXPECT_EQ(wk_port_spec_parse(c.option, ""), WK_PORT_NO_DRIVER);
    EXPECT_EQ(wk_local, 1);
    EXPECT_EQ(wk_port, c.port);
    EXPECT_EQ(wk_FOSSIL, 0);
    EXPECT_EQ(wk_Digiboard, 0);
    EXPECT_EQ(wk_port_open, 0);
    pc::testing::shutdown();
  }
}

TEST_F(Int14Modes, FossilSecondInitialiseCallIsRememberedWhenTheFirstFails) {
  boot(2);
  EXPECT_EQ(wk_port_spec_parse("PORT:F:2", ""), WK_PORT_NO_DRIVER);
  EXPECT_EQ(wk_fossil_init, 0x0400);
}

TEST_F(Int14Modes, FossilCountIsTheWaitingBytePlusOne) {
  boot_with("PC_FOSSIL");
  ASSERT_EQ(wk_port_spec_parse("PORT:F:2", ""), WK_PORT_OK);
  EXPECT_EQ(wk_r_count(), 0);
  caller_sends("AB");
  EXPECT_EQ(wk_r_count(), 'A' + 1);
  EXPECT_EQ(wk_sio_getbyte(), 'A');
  EXPECT_EQ(wk_sio_getbyte(), 'B');
  EXPECT_EQ(wk_r_count(), 0);
}

// The same door run on either driver: open, talk both ways, watch the
// carrier, close with every vector back.
TEST_F(Int14Modes, DoorRunsOnEitherDriver) {
  struct Case {
    const char* driver;
    const char* option;
  } cases[] = {{"PC_FOSSIL", "PORT:F:2"}, {"PC_DIGIBOARD", "PORT:D:1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    boot_with(c.driver);
    pc::Handler int08 = pc::get_vector(0x08), int14 = pc::get_vector(0x14);
    ASSERT_EQ(wk_port_spec_parse(c.option, ""), WK_PORT_OK);
    pc::testing::trace_clear();
    pc::testing::trace_on();
    wk_driver_install(uint16_t(wk_port));
    EXPECT_EQ(pc::get_vector(0x08), &wk_timer_isr);
    EXPECT_EQ(pc::get_vector(0x14), int14);

    wk_sio_puts("Hello");
    wk_sio_putbyte('!');
    EXPECT_EQ(wk_drain_output(), 0);
    EXPECT_EQ(caller_got(), "Hello!");
    EXPECT_EQ(wk_tqueue_len(), c.driver[3] == 'F' ? 0 : wk_digi_outbuf);

    caller_sends(std::string("k\0\x3B", 3));
    EXPECT_EQ(wk_sio_getbyte(), 'k');
    EXPECT_EQ(wk_sio_getbyte(), 0);
    EXPECT_EQ(wk_sio_getbyte(), 13);
    EXPECT_EQ(wk_scan_code, 0x3B00);

    EXPECT_EQ(wk_modem_status(), 0);
    EXPECT_NE(wk_check_cd(), 0);
    wk_lower_dtr();
    EXPECT_FALSE(caller_->dtr());
    caller_->raise_carrier();
    wk_raise_dtr();
    EXPECT_TRUE(caller_->dtr());

    caller_->drop_carrier();
    pass_ticks(10 + 9 * 9);
    EXPECT_EQ(wk_carrier_lost, 1);
    EXPECT_EQ(wk_DUMP_USER, 1);

    if (c.driver[3] == 'F') wk_DUMP_USER = 0;  // the door closing lets the driver drain
    wk_driver_remove();
    pc::testing::trace_off();
    EXPECT_EQ(wk_port_open, 0);
    EXPECT_EQ(pc::get_vector(0x08), int08);
    // The resident drivers do all port work: the kit touched no UART.
    for (const auto& a : pc::testing::trace()) {
      ASSERT_FALSE(a.port >= 0x2F8 && a.port <= 0x2FF) << std::hex << a.port;
      ASSERT_FALSE(a.port >= 0x3F8 && a.port <= 0x3FF) << std::hex << a.port;
    }
    pc::testing::shutdown();
  }
}

}  // namespace
