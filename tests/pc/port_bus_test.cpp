// The port bus as the program reaches it (inp and outp inline): a register
// that shows the bus where it keeps its value is written there by the bus
// itself when the write leaves it as it was, or, for one whose chip says
// so, while it is plain memory for now; every other write reaches its
// chip, and with the port trace on every write reaches it and is recorded.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/pc/com_fixture.h"

namespace pc {
namespace {

constexpr uint16_t kLatchPort = 0x300, kOtherPort = 0x301, kEnablePort = 0x302;

// Three one-byte registers: a latch that keeps the low five bits of a
// write and shows the bus where; an enable register that keeps the low
// four and says when a write to it changes nothing else; and a register
// that shows nothing.
struct Registers : PortDevice {
  uint8_t latch = 0, enable = 0;
  bool enable_plain = false;
  int latch_writes = 0, other_writes = 0, enable_writes = 0;
  uint8_t port_in(uint16_t port) override {
    return port == kLatchPort ? latch : port == kEnablePort ? enable : 0;
  }
  void port_out(uint16_t port, uint8_t value) override {
    if (port == kLatchPort) {
      ++latch_writes;
      latch = value & 0x1F;
    } else if (port == kEnablePort) {
      ++enable_writes;
      enable = value & 0x0F;
    } else {
      ++other_writes;
    }
  }
  detail::PortHandler handler(uint16_t port) override {
    detail::PortHandler h = PortDevice::handler(port);
    if (port == kLatchPort) {
      h.reg = &latch;
      h.takes = 0x1F;
    } else if (port == kEnablePort) {
      h.reg = &enable;
      h.plain_now = &enable_plain;
      h.takes = 0x0F;
    }
    return h;
  }
};

class PortBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = std::make_unique<Machine>();
    // The host clock: the bus's fast path runs between full safe points
    // (on the virtual clock every access takes the full one).
    m->set_clock(std::make_unique<comtest::StepClock>(false));
    m->map_ports(kLatchPort, 3, &regs_);
    m_ = m.get();
    install_machine(std::move(m));
    inp(kOtherPort);  // the first access takes the full safe point
  }
  void TearDown() override { take_machine(); }

  Machine* m_ = nullptr;
  Registers regs_;
};

TEST_F(PortBusTest, AWriteThatLeavesTheRegisterAsItWasIsDropped) {
  struct Case {
    uint8_t value;
    int writes;  // what reached the latch so far
    uint8_t holds;
  };
  const Case cases[] = {
      {0x0B, 1, 0x0B},  // a new value
      {0x0B, 1, 0x0B},  // the same again: dropped
      {0xEB, 1, 0x0B},  // other bits, but none the latch takes: dropped
      {0x03, 2, 0x03},  // a change reaches it
      {0x0B, 3, 0x0B},  // and the first value again is a change again
  };
  for (const Case& c : cases) {
    outp(kLatchPort, c.value);
    EXPECT_EQ(regs_.latch_writes, c.writes) << "after writing " << int(c.value);
    EXPECT_EQ(inp(kLatchPort), c.holds);
  }
  // A register that does not say what it holds gets every write.
  outp(kOtherPort, 7);
  outp(kOtherPort, 7);
  EXPECT_EQ(regs_.other_writes, 2);
}

TEST_F(PortBusTest, ARegisterThatIsPlainMemoryForNowIsOnlyStored) {
  struct Case {
    bool plain;  // what the chip says before the write
    uint8_t value;
    int writes;  // what reached the chip so far
    uint8_t holds;
  };
  const Case cases[] = {
      {false, 0x03, 1, 0x03},  // not plain: the chip takes it
      {true, 0xF5, 1, 0x05},   // plain: stored, in the bits the register takes
      {true, 0x05, 1, 0x05},   // the same value, stored again
      {false, 0x05, 2, 0x05},  // the same value, but not plain: the chip sees it
      {true, 0x00, 2, 0x00},
  };
  for (const Case& c : cases) {
    regs_.enable_plain = c.plain;
    outp(kEnablePort, c.value);
    EXPECT_EQ(regs_.enable_writes, c.writes) << "after writing " << int(c.value);
    EXPECT_EQ(inp(kEnablePort), c.holds);
  }
}

TEST_F(PortBusTest, WithTheTraceOnEveryWriteReachesTheChipAndIsRecorded) {
  outp(kLatchPort, 0x0B);
  regs_.enable_plain = true;
  m_->set_tracing(true);
  outp(kLatchPort, 0x0B);
  outp(kLatchPort, 0x0B);
  outp(kEnablePort, 0x01);
  m_->set_tracing(false);
  EXPECT_EQ(regs_.latch_writes, 3);
  EXPECT_EQ(regs_.enable_writes, 1);
  ASSERT_EQ(m_->trace.size(), 3u);
  EXPECT_TRUE(m_->trace[1].write);
  EXPECT_EQ(m_->trace[1].value, 0x0B);
}

// A write through another path (the BIOS's own, straight to the chip)
// changes what the register holds; the bus compares with the register
// itself, so the program's next write of the old value still reaches it.
TEST_F(PortBusTest, AChangeMadeAroundTheBusIsSeen) {
  outp(kLatchPort, 0x0B);
  regs_.port_out(kLatchPort, 0x03);
  outp(kLatchPort, 0x0B);
  EXPECT_EQ(regs_.latch_writes, 3);
  EXPECT_EQ(inp(kLatchPort), 0x0B);
}

}  // namespace
}  // namespace pc
