// The 8259 pair as the program sees it through the ports and through the
// order in which its handlers run.
#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

std::string g_log;
pc::Handler g_old_timer;

class PicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::boot();
    g_log.clear();
  }
  void TearDown() override { pc::testing::shutdown(); }
  void raise(int irq) {
    pc::machine().interrupt_controller()->set_irq(irq, true);
    pc::machine().interrupt_controller()->set_irq(irq, false);
  }
};

void com1_handler(pc::Regs&, pc::SRegs&) {
  g_log += "irq4 ";
  pc::outp(0x20, 0x20);
}

// A timer hook that enables interrupts, sees an IRQ 4 come in, and only
// then chains to the BIOS (which sends the EOI).
void timer_hook(pc::Regs& r, pc::SRegs& s) {
  g_log += "tick ";
  pc::sti();
  pc::machine().interrupt_controller()->set_irq(4, true);
  pc::machine().interrupt_controller()->set_irq(4, false);
  pc::inp(0x21);  // safe points with IF set: IRQ 4 must still wait
  pc::inp(0x21);
  g_log += "chain ";
  g_old_timer(r, s);  // the BIOS counts the tick and sends the EOI
  pc::inp(0x21);
  g_log += "back ";
}

TEST_F(PicTest, LowerPriorityWaitsForTheTimersEndOfInterrupt) {
  pc::set_vector(0x0C, com1_handler);
  g_old_timer = pc::get_vector(0x08);
  pc::set_vector(0x08, timer_hook);
  pc::outp(0x21, pc::inp(0x21) & ~0x10);  // unmask IRQ 4
  pc::testing::advance(pc::testing::tick_period());
  // IRQ 4 comes in at the first safe point after the BIOS's EOI, still
  // inside the timer hook.
  EXPECT_EQ(g_log, "tick chain irq4 back ");
}

TEST_F(PicTest, HigherPriorityNestsInsideLower) {
  static std::string* log = &g_log;
  pc::set_vector(0x0C, [](pc::Regs&, pc::SRegs&) {
    *log += "irq4{ ";
    pc::sti();
    pc::machine().interrupt_controller()->set_irq(3, true);
    pc::machine().interrupt_controller()->set_irq(3, false);
    pc::inp(0x21);
    *log += "} ";
    pc::outp(0x20, 0x20);
  });
  pc::set_vector(0x0B, [](pc::Regs&, pc::SRegs&) {
    *log += "irq3 ";
    pc::outp(0x20, 0x20);
  });
  pc::outp(0x21, 0xE0);
  raise(4);
  pc::inp(0x21);
  // IRQ 3 outranks IRQ 4 and comes in as soon as IRQ 4's handler sets IF.
  EXPECT_EQ(g_log, "irq4{ irq3 } ");
}

TEST_F(PicTest, MaskedRequestWaitsAndNothingRunsWithInterruptsOff) {
  static int calls;
  calls = 0;
  pc::set_vector(0x0B, [](pc::Regs&, pc::SRegs&) {
    ++calls;
    pc::outp(0x20, 0x63);  // specific EOI for IRQ 3
  });
  raise(3);  // masked at boot
  pc::inp(0x21);
  EXPECT_EQ(calls, 0);
  pc::cli();
  pc::outp(0x21, 0xF0);
  pc::inp(0x21);
  EXPECT_EQ(calls, 0);
  pc::sti();
  EXPECT_EQ(calls, 1);
  // Specific EOI cleared the in-service bit: ISR reads 0.
  pc::outp(0x20, 0x0B);
  EXPECT_EQ(pc::inp(0x20), 0);
}

TEST_F(PicTest, Ocw3ReadsShowAPendingTickInIrrAndInServiceInIsr) {
  pc::cli();
  pc::testing::advance(pc::testing::tick_period());
  pc::outp(0x20, 0x0A);
  EXPECT_EQ(pc::inp(0x20) & 0x01, 0x01);  // IRR: the tick waits
  pc::outp(0x20, 0x0B);
  EXPECT_EQ(pc::inp(0x20), 0x00);  // nothing in service yet
  uint32_t before = pc::testing::ticks();
  pc::sti();
  EXPECT_EQ(pc::testing::ticks(), before + 1);
  pc::outp(0x20, 0x0A);
  EXPECT_EQ(pc::inp(0x20) & 0x01, 0x00);
}

TEST_F(PicTest, SlaveIrqsArriveThroughTheCascadeAtTheirVectors) {
  static std::string* log = &g_log;
  pc::set_vector(0x73, [](pc::Regs&, pc::SRegs&) {
    *log += "irq11 ";
    pc::outp(0xA0, 0x20);
    pc::outp(0x20, 0x20);
  });
  pc::outp(0xA1, 0xF7);  // unmask IRQ 11 on the slave
  raise(11);
  pc::inp(0x21);
  EXPECT_EQ(g_log, "irq11 ");
  pc::outp(0xA0, 0x0B);
  EXPECT_EQ(pc::inp(0xA0), 0);
  pc::outp(0x20, 0x0B);
  EXPECT_EQ(pc::inp(0x20), 0);
}

TEST_F(PicTest, BootMasksAsABiosLeavesThem) {
  EXPECT_EQ(pc::inp(0x21), 0xF8);
  EXPECT_EQ(pc::inp(0xA1), 0xFF);
}

}  // namespace
