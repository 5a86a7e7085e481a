// The PORT option of the door's command line, for the kit's own UART
// driver: what it selects and what it refuses. (The FOSSIL and DigiBoard
// forms need their drivers and are covered with the machine.)
#include <gtest/gtest.h>

#include "wicket/wicket.h"

namespace {

class PortOption : public ::testing::Test {
 protected:
  void SetUp() override {
    wk_kit_reset();
  }
};

struct UartCase {
  const char* option;
  uint16_t base;
  uint16_t irq;
  uint8_t vector;
  uint8_t mask;
  uint8_t eoi;
};

TEST_F(PortOption, SelectsUartResources) {
  const UartCase cases[] = {
      {"PORT:3F8:4", 0x3F8, 4, 0x0C, 0x10, 0x64},
      {"port:3f8:4", 0x3F8, 4, 0x0C, 0x10, 0x64},  // upper-cased before parsing
      {"PORT:2F8:3", 0x2F8, 3, 0x0B, 0x08, 0x63},
      {"PORT:2E8:11", 0x2E8, 11, 0x73, 0x08, 0x63},
      {"PORT:3E8:15", 0x3E8, 15, 0x77, 0x80, 0x67},
      {"PORT:2E8:0", 0x2E8, 0, 0x08, 0x01, 0x60},
      {"PORT:103F8:4", 0x103F, 4, 0x0C, 0x10, 0x64},  // field 1 keeps 4 characters
  };
  for (const UartCase& c : cases) {
    SCOPED_TRACE(c.option);
    wk_kit_reset();
    wk_local = 1;
    EXPECT_EQ(wk_port_spec_parse(c.option, ""), WK_PORT_OK);
    EXPECT_EQ(wk_uart_base, c.base);
    EXPECT_EQ(wk_irq, c.irq);
    EXPECT_EQ(wk_irq_vector, c.vector);
    EXPECT_EQ(wk_irq_mask, c.mask);
    EXPECT_EQ(wk_eoi_command, c.eoi);
    EXPECT_EQ(wk_port_spec, 1);
    EXPECT_EQ(wk_local, 0);
    EXPECT_EQ(wk_port_open, 0);  // opened later by the installation
  }
}

TEST_F(PortOption, MalformedOptionsGoLocal) {
  const char* cases[] = {
      "PORT:DIGIBOARD:0",  // second colon beyond the first 12 characters
      "PORT:3F8",          // one colon
      "PORT:3F8:4:1",      // three colons
      "PORT:3F8:16",       // no such IRQ
      "PORT:3F8:-1",
  };
  for (const char* option : cases) {
    SCOPED_TRACE(option);
    wk_kit_reset();
    wk_local = 0;
    EXPECT_EQ(wk_port_spec_parse(option, nullptr), WK_PORT_MALFORMED);
    EXPECT_EQ(wk_local, 1);
    EXPECT_EQ(wk_port_spec, 0);
  }
}

// Both colons before field 1: field 1 runs to the end of the 15 characters
// kept and field 2 is the empty text at the buffer's end, not whatever lies
// past it (the sanitizer build catches a read beyond the buffer).
TEST_F(PortOption, ColonsBeforeFieldOneLeaveFieldTwoEmpty) {
  for (const char* option : {"::PORTxxxxxxxxxxxx", "::PORTxxxxxxxx"}) {
    SCOPED_TRACE(option);
    wk_kit_reset();
    EXPECT_EQ(wk_port_spec_parse(option, ""), WK_PORT_OK);
    EXPECT_EQ(wk_irq, 0);
  }
}

TEST_F(PortOption, BadIrqKeepsWhatWasRead) {
  EXPECT_EQ(wk_port_spec_parse("PORT:3F8:16", ""), WK_PORT_MALFORMED);
  EXPECT_EQ(wk_uart_base, 0x3F8);
  EXPECT_EQ(wk_irq, 16);
}

TEST_F(PortOption, SecondTextIsTriedWhenTheFirstHasNone) {
  EXPECT_EQ(wk_port_spec_parse("C:\\PCB\\USERS", "PORT:2F8:3"), WK_PORT_OK);
  EXPECT_EQ(wk_uart_base, 0x2F8);

  wk_kit_reset();
  EXPECT_EQ(wk_port_spec_parse("PORT:3E8:4", "PORT:2F8:3"), WK_PORT_OK);
  EXPECT_EQ(wk_uart_base, 0x3E8);  // the first one wins
}

TEST_F(PortOption, NoOptionChangesNothing) {
  wk_local = 0;
  wk_port = 2;
  EXPECT_EQ(wk_port_spec_parse("", nullptr), WK_PORT_OK);
  EXPECT_EQ(wk_port_spec_parse(nullptr, "C:\\PCB\\USERS"), WK_PORT_OK);
  EXPECT_EQ(wk_local, 0);
  EXPECT_EQ(wk_port, 2);
  EXPECT_EQ(wk_port_spec, 0);
  EXPECT_EQ(wk_uart_base, 0);
}

}  // namespace
