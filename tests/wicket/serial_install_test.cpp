// Installing and removing the serial driver and the kit's interrupt hooks:
// everything found at opening is there again after closing.
#include "serial_fixture.h"

namespace {

using serial_test::SerialMachine;

struct Found {
  pc::Handler irq, int08, int10, int21, int23;
  uint8_t lcr, mcr, pic1, pic2;
};

Found look(uint16_t base, uint8_t irq_vector) {
  return {pc::get_vector(irq_vector),  pc::get_vector(0x08), pc::get_vector(0x10),
          pc::get_vector(0x21),        pc::get_vector(0x23), pc::inp(uint16_t(base + 3)),
          pc::inp(uint16_t(base + 4)), pc::inp(0x21),        pc::inp(0xA1)};
}

class Installation : public SerialMachine {};

TEST_F(Installation, Com2DoorLeavesThePortAndVectorsAsFound) {
  boot(2);
  wk_NO_STATUS = 0;
  pc::outp(0x2FB, 0x03);                          // the BBS's 8N1
  pc::outp(0x2FC, 0x0B);                          // and DTR, RTS, OUT2
  pc::outp(0x21, uint8_t(pc::inp(0x21) | 0x08));  // IRQ 3 masked
  Found before = look(0x2F8, 0x0B);

  wk_driver_install(2);
  ASSERT_EQ(wk_port_open, 1);
  EXPECT_EQ(pc::get_vector(0x0B), &wk_uart_isr);
  EXPECT_EQ(pc::get_vector(0x08), &wk_timer_isr);
  EXPECT_EQ(pc::get_vector(0x10), &wk_video_hook);
  EXPECT_EQ(pc::get_vector(0x21), &wk_dos_hook);
  EXPECT_EQ(pc::get_vector(0x23), &wk_break_isr);
  EXPECT_EQ(pc::inp(0x21) & 0x08, 0);  // IRQ 3 unmasked
  EXPECT_EQ(wk_tx_burst, 15);

  wk_sio_puts("Bye now\r\n");
  pc::testing::trace_clear();
  pc::testing::trace_on();
  wk_driver_remove();
  pc::testing::trace_off();
  EXPECT_EQ(caller_got(), "Bye now\r\n");
  EXPECT_EQ(pc::testing::trace_of(0x2FA, true), (std::vector<uint8_t>{0x01, 0x00}));  // FIFO off

  Found after = look(0x2F8, 0x0B);
  EXPECT_EQ(after.irq, before.irq);
  EXPECT_EQ(after.int08, before.int08);
  EXPECT_EQ(after.int10, before.int10);
  EXPECT_EQ(after.int21, before.int21);
  EXPECT_EQ(after.int23, before.int23);
  EXPECT_EQ(after.lcr, 0x03);
  EXPECT_EQ(after.mcr, 0x0B);
  EXPECT_EQ(after.pic1, before.pic1);
  EXPECT_EQ(after.pic2, before.pic2);
  EXPECT_EQ(wk_port_open, 0);
  EXPECT_EQ(wk_vectors_hooked, 0);
  EXPECT_TRUE(caller_->dtr());

  // A second removal finds nothing left to undo.
  wk_driver_remove();
  EXPECT_EQ(pc::get_vector(0x08), before.int08);
}

TEST_F(Installation, PicMaskBitsComeBackOneByOne) {
  boot(2);
  pc::outp(0x21, 0xB8);  // IRQ 3 masked among others
  wk_driver_install(2);
  EXPECT_EQ(pc::inp(0x21), 0xB0);
  pc::outp(0x21, uint8_t(pc::inp(0x21) | 0x40));  // someone else masks IRQ 6 meanwhile
  wk_driver_remove();
  EXPECT_EQ(pc::inp(0x21), 0xF8);  // only bit 3 put back
}

TEST_F(Installation, SlaveIrqTouchesOnlyTheCascadeAndItsOwnBit) {
  boot(4, {{"PC_COM4_IRQ", "11"}});
  pc::outp(0x21, 0xFC);  // cascade masked
  pc::outp(0xA1, 0xFF);
  ASSERT_EQ(wk_port_spec_parse("PORT:2E8:11", ""), WK_PORT_OK);
  wk_driver_install(4);
  ASSERT_EQ(wk_port_open, 1);
  EXPECT_EQ(pc::get_vector(0x73), &wk_uart_isr);
  EXPECT_EQ(pc::inp(0x21), 0xF8);
  EXPECT_EQ(pc::inp(0xA1), 0xF7);
  caller_sends("x");
  EXPECT_EQ(wk_sio_getbyte(), 'x');
  pc::outp(0xA1, uint8_t(pc::inp(0xA1) & 0xFE));  // IRQ 8 unmasked by someone else
  wk_driver_remove();
  EXPECT_EQ(pc::inp(0x21), 0xFC);
  EXPECT_EQ(pc::inp(0xA1), 0xFE);
}

TEST_F(Installation, NoCarrierEndsTheDoorBeforeAnythingIsSent) {
  boot(2);
  caller_->drop_carrier();
  pc::Handler irq_before = pc::get_vector(0x0B);
  wk_driver_install(2);
  EXPECT_EQ(wk_port_open, 0);
  EXPECT_EQ(wk_DUMP_USER, 1);
  EXPECT_EQ(wk_carrier_lost, 1);
  EXPECT_EQ(wk_dtr, 0);
  EXPECT_FALSE(caller_->dtr());
  EXPECT_EQ(pc::get_vector(0x0B), irq_before);
  EXPECT_EQ(pc::get_vector(0x08), &wk_timer_isr);  // the other hooks go in all the same
  wk_sio_puts("nobody hears this");
  EXPECT_EQ(wk_tq_count, 0);
  wk_driver_remove();
  EXPECT_NE(pc::get_vector(0x08), &wk_timer_isr);
}

TEST_F(Installation, LostCarrierPutsMcrBackWithRtsOff) {
  open_uart();
  caller_->drop_carrier();
  pass_ticks(10 + 9 * 9);
  ASSERT_EQ(wk_carrier_lost, 1);
  wk_DUMP_USER = 0;  // the door closing lets the final drain run
  wk_driver_remove();
  EXPECT_EQ(pc::inp(0x2FC), 0x09);
}

TEST_F(Installation, PortOutsideTheTableStaysClosed) {
  boot(2);
  wk_port = 7;
  pc::testing::trace_clear();
  pc::testing::trace_on();
  wk_driver_install(7);
  pc::testing::trace_off();
  EXPECT_EQ(wk_port_open, 0);
  EXPECT_EQ(wk_DUMP_USER, 0);
  EXPECT_TRUE(pc::testing::trace_of(0x2FC, true).empty());
  wk_sio_puts("into the void");
  EXPECT_EQ(wk_tq_count, 0);
  wk_driver_remove();
}

// What is on any COM port's line, found the DOS way (the BIOS's list of
// ports, then the port's modem status) without a door open on it.
TEST_F(Installation, ModemInputsOfAnyComPort) {
  boot(2, {{"PC_COM2_BASE", "2E0"}});
  EXPECT_EQ(wk_com_modem_inputs(1), 0);  // a UART with nothing on its line
  EXPECT_EQ(wk_com_modem_inputs(2), pc::MSR_DCD | pc::MSR_DSR | pc::MSR_CTS);
  caller_->drop_carrier();
  EXPECT_EQ(wk_com_modem_inputs(2), pc::MSR_DSR | pc::MSR_CTS);
  EXPECT_EQ(wk_com_modem_inputs(0), -1);
  EXPECT_EQ(wk_com_modem_inputs(5), -1);
  pc::poke(pc::BIOS_DATA_SEG, 2 * 2, 0);  // a BIOS that found no COM3
  EXPECT_EQ(wk_com_modem_inputs(3), -1);
}

// With the port closed there is no UART address; ports 0-7 belong to the
// DMA controller. Neither the carrier watch, the idle warning's BEL nor the
// line-state poll may touch them, and the door runs on.
TEST_F(Installation, ClosedPortLeavesTheDmaPortsAlone) {
  boot(2);
  wk_display = 1;
  wk_port = 7;
  wk_driver_install(7);
  wk_idle_minutes = 1;
  wk_idle_seconds = 58;
  pc::testing::trace_clear();
  pc::testing::trace_on();
  pass_ticks(12 * 19);  // carrier tests and the warning minute
  wk_modem_status();
  pc::testing::trace_off();
  for (uint16_t port = 0; port < 8; ++port) {
    SCOPED_TRACE(port);
    EXPECT_TRUE(pc::testing::trace_of(port, true).empty());
    EXPECT_TRUE(pc::testing::trace_of(port, false).empty());
  }
  EXPECT_EQ(wk_idle_minutes, 2);
  EXPECT_EQ(wk_DUMP_USER, 0);
  wk_driver_remove();
}

// Any wk_NO_STATUS but 0 leaves the screen filters out, and removal puts
// back only what installation hooked: a vector set meanwhile stays.
TEST_F(Installation, NoStatusLeavesVideoAndDosAlone) {
  for (int16_t no_status : {1, 2, -1}) {
    SCOPED_TRACE(no_status);
    boot(2);
    wk_NO_STATUS = no_status;
    pc::Handler int10 = pc::get_vector(0x10), int21 = pc::get_vector(0x21);
    ASSERT_NE(int10, nullptr);
    ASSERT_NE(int21, nullptr);
    wk_driver_install(2);
    EXPECT_EQ(pc::get_vector(0x10), int10);
    EXPECT_EQ(pc::get_vector(0x21), int21);
    pc::set_vector(0x10, nullptr);  // would be put back if removal touched it
    wk_driver_remove();
    EXPECT_EQ(pc::get_vector(0x10), nullptr);
    EXPECT_EQ(pc::get_vector(0x21), int21);
  }
}

TEST_F(Installation, CtrlBreakAsksTheDoorToEnd) {
  boot(2);
  wk_driver_install(2);
  pc::testing::press_ctrl_break();
  pass_ms(2);
  EXPECT_EQ(wk_DUMP_USER, 1);
  wk_driver_remove();
}

}  // namespace
