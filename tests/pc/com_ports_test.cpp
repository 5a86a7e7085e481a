// COM port wiring through boot: settings, bases and IRQs, the interrupt
// controller path, and settings that must stop boot.
#include <gtest/gtest.h>

#include "pc/lines/script.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "pc/testing.h"
#include "pc/chips/uart.h"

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
    EXPECT_EQ(inp(uint16_t(expected[n - 1].base + UART_MSR)) & MSR_INPUTS, 0);
    // The BIOS lists the port where DOS programs look for it.
    EXPECT_EQ(peek(BIOS_DATA_SEG, uint16_t(BDA_COM_BASES + 2 * (n - 1))), expected[n - 1].base);
  }
}

int g_isr_runs = 0;
uint8_t g_isr_byte = 0;
constexpr uint16_t kCom4 = 0x2E8;
void com4_isr(Regs&, SRegs&) {
  ++g_isr_runs;
  while (inp(kCom4 + UART_LSR) & LSR_DR) g_isr_byte = inp(kCom4 + UART_RBR);
  outp(PIC2_CMD, OCW2_SPECIFIC_EOI + 11 - 8);
  outp(PIC1_CMD, OCW2_SPECIFIC_EOI + IRQ_CASCADE);
}

TEST_F(ComPortsTest, OverriddenIrqElevenReachesItsVectorThroughBothControllers) {
  testing::boot({{"PC_COM4", "script"}, {"PC_COM4_BASE", "2E8"}, {"PC_COM4_IRQ", "11"}});
  ASSERT_NE(script_line(4), nullptr);
  g_isr_runs = 0;
  set_vector(IRQ8_VECTOR + 11 - 8, com4_isr);
  outp(PIC2_IMR, inp(PIC2_IMR) & ~(1 << (11 - 8)));
  outp(PIC1_IMR, inp(PIC1_IMR) & ~(1 << IRQ_CASCADE));
  inp(kCom4 + UART_MSR);
  outp(kCom4 + UART_IER, IER_ERBFI);
  outp(kCom4 + UART_MCR, MCR_DTR | MCR_RTS);  // OUT2 off: the byte must not interrupt
  script_line(4)->send("q");
  testing::advance(testing::tick_period());
  EXPECT_EQ(g_isr_runs, 0);
  outp(kCom4 + UART_MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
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
    uint8_t fifo_bits;  // IIR bits 6-7 with the FIFO switched on
  } cases[] = {
      {.setting = "", .fifo_bits = 0xC0},
      {.setting = "16550a", .fifo_bits = 0xC0},
      {.setting = "16450", .fifo_bits = 0x00},
      {.setting = "8250", .fifo_bits = 0x00},
  };
  const uint16_t com1 = STANDARD_COM[0].base;
  for (auto& c : cases) {
    SCOPED_TRACE(c.setting);
    testing::boot({{"PC_UART", c.setting}});
    outp(com1 + UART_FCR, FCR_ENABLE | FCR_TRIGGER_14);
    EXPECT_EQ(inp(com1 + UART_IIR) & IIR_FIFOS, c.fifo_bits);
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
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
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
