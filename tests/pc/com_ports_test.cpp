// COM port wiring through boot: settings, bases and IRQs, the interrupt
// controller path, and settings that must stop boot.
#include <gtest/gtest.h>

#include "pc/lines/script.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "pc/testing.h"
#include "pc/uart.h"

namespace pc {
namespace {

class ComPortsTest : public ::testing::Test {
 protected:
  void TearDown() override { testing::shutdown(); }
};

TEST_F(ComPortsTest, StandardBasesAndIrqs) {
  testing::boot();
  const struct {
    uint16_t base;
    int irq;
  } expected[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
  for (int n = 1; n <= 4; ++n) {
    ASSERT_NE(com_uart(n), nullptr);
    EXPECT_EQ(com_uart(n)->base(), expected[n - 1].base);
    EXPECT_EQ(com_uart(n)->irq(), expected[n - 1].irq);
    EXPECT_EQ(com_line(n), nullptr);
    // Nothing on the line: no modem input at all, so a remote door ends at once.
    EXPECT_EQ(inp(uint16_t(expected[n - 1].base + 6)) & 0xF0, 0);
    // The BIOS lists the port where DOS programs look for it.
    EXPECT_EQ(peek(BIOS_DATA_SEG, uint16_t(2 * (n - 1))), expected[n - 1].base);
  }
}

int g_isr_runs = 0;
uint8_t g_isr_byte = 0;
void com4_isr(Regs&, SRegs&) {
  ++g_isr_runs;
  while (inp(0x2E8 + 5) & 1) g_isr_byte = inp(0x2E8);
  outp(0xA0, 0x63);
  outp(0x20, 0x62);
}

TEST_F(ComPortsTest, OverriddenIrqElevenReachesItsVectorThroughBothControllers) {
  testing::boot({{"PC_COM4", "script"}, {"PC_COM4_BASE", "2E8"}, {"PC_COM4_IRQ", "11"}});
  ASSERT_NE(script_line(4), nullptr);
  g_isr_runs = 0;
  set_vector(0x73, com4_isr);
  outp(0xA1, inp(0xA1) & ~0x08);
  outp(0x21, inp(0x21) & ~0x04);
  inp(0x2E8 + 6);
  outp(0x2E8 + 1, 0x01);
  outp(0x2E8 + 4, 0x03);  // OUT2 off: the byte must not interrupt
  script_line(4)->send("q");
  testing::advance(testing::tick_period());
  EXPECT_EQ(g_isr_runs, 0);
  outp(0x2E8 + 4, 0x0B);
  testing::advance(testing::tick_period());
  EXPECT_EQ(g_isr_runs, 1);
  EXPECT_EQ(g_isr_byte, 'q');
  script_line(4)->send("r");
  testing::advance(testing::tick_period());
  EXPECT_EQ(g_isr_runs, 2);
  EXPECT_EQ(g_isr_byte, 'r');
}

TEST_F(ComPortsTest, UartKindSetting) {
  const struct {
    const char* setting;
    uint8_t fifo_bits;
  } cases[] = {{"", 0xC0}, {"16550a", 0xC0}, {"16450", 0x00}, {"8250", 0x00}};
  for (auto& c : cases) {
    testing::boot({{"PC_UART", c.setting}});
    outp(0x3F8 + 2, 0xC1);
    EXPECT_EQ(inp(0x3F8 + 2) & 0xC0, c.fifo_bits) << c.setting;
  }
}

TEST_F(ComPortsTest, BadSettingsStopBootNamingTheSetting) {
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"PC_COM1", "modem"},
      {"PC_COM2", "listen:127.0.0.1:notaport"},
      {"PC_COM1", "listen:127.0.0.1:99999"},
      {"PC_COM3", "connect:localhost"},
      {"PC_COM1", "stdio,baud=fast"},
      {"PC_COM1", "stdio,color"},
      {"PC_COM2", "fd:x"},
      {"PC_COM2", "fd:987"},
      {"PC_COM1", "/nonexistent/ttyS0"},
      {"PC_COM1", "/dev/null"},
      {"PC_COM3_BASE", "XYZ"},
      {"PC_COM3_IRQ", "16"},
      {"PC_UART", "16550B"},
      {"PC_FOSSIL", "yes"},
      {"PC_COM1_TELNET", "off"},
  };
  for (auto& c : cases) {
    try {
      testing::boot({{c.name, c.value}});
      ADD_FAILURE() << c.name << "=" << c.value << " booted";
    } catch (const BootError& e) {
      EXPECT_EQ(e.setting(), c.name) << e.what();
    }
  }
}

TEST_F(ComPortsTest, SecondStdioLineIsTheSettingBlamed) {
  try {
    testing::boot({{"PC_COM3", "stdio"}, {"PC_COM4", "stdio,utf8"}});
    ADD_FAILURE() << "booted";
  } catch (const BootError& e) {
    EXPECT_EQ(e.setting(), "PC_COM4") << e.what();
  }
}

TEST_F(ComPortsTest, ConnectToAClosedPortFails) {
  try {
    testing::boot({{"PC_COM1", "connect:127.0.0.1:1"}});
    ADD_FAILURE() << "booted";
  } catch (const BootError& e) {
    EXPECT_EQ(e.setting(), "PC_COM1");
    EXPECT_NE(std::string(e.what()).find("cannot connect"), std::string::npos) << e.what();
  }
}

void run_with_bad_line() {
  setenv("PC_COM2", "telnet-please", 1);
  char name[] = "door";
  char* argv[] = {name, nullptr};
  pc::run(1, argv, [](int, char**) { return 0; });
}

TEST(ComPortsExit, BadSettingExitsWithTheSettingStatus) {
  EXPECT_EXIT(run_with_bad_line(), ::testing::ExitedWithCode(EXIT_BAD_SETTING), "PC_COM2");
}

}  // namespace
}  // namespace pc
