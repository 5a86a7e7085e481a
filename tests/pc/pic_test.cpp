// The 8259 pair as the program sees it through the ports and through the
// order in which its handlers run.
#include <gtest/gtest.h>

#include <string>

#include "pc/hardware.h"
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
  pc::outp(pc::PIC1_CMD, pc::OCW2_EOI);
}

// A timer hook that enables interrupts, sees an IRQ 4 come in, and only
// then chains to the BIOS (which sends the EOI).
void timer_hook(pc::Regs& r, pc::SRegs& s) {
  g_log += "tick ";
  pc::sti();
  pc::machine().interrupt_controller()->set_irq(4, true);
  pc::machine().interrupt_controller()->set_irq(4, false);
  pc::inp(pc::PIC1_IMR);  // safe points with IF set: IRQ 4 must still wait
  pc::inp(pc::PIC1_IMR);
  g_log += "chain ";
  g_old_timer(r, s);  // the BIOS counts the tick and sends the EOI
  pc::inp(pc::PIC1_IMR);
  g_log += "back ";
}

TEST_F(PicTest, LowerPriorityWaitsForTheTimersEndOfInterrupt) {
  pc::set_vector(pc::IRQ0_VECTOR + 4, com1_handler);
  g_old_timer = pc::get_vector(pc::IRQ0_VECTOR + pc::IRQ_TIMER);
  pc::set_vector(pc::IRQ0_VECTOR + pc::IRQ_TIMER, timer_hook);
  pc::outp(pc::PIC1_IMR, pc::inp(pc::PIC1_IMR) & ~(1 << 4));  // unmask IRQ 4
  pc::testing::advance(pc::testing::tick_period());
  // IRQ 4 comes in at the first safe point after the BIOS's EOI, still
  // inside the timer hook.
  EXPECT_EQ(g_log, "tick chain irq4 back ");
}

TEST_F(PicTest, HigherPriorityNestsInsideLower) {
  static std::string* log = &g_log;
  pc::set_vector(pc::IRQ0_VECTOR + 4, [](pc::Regs&, pc::SRegs&) {
    *log += "irq4{ ";
    pc::sti();
    pc::machine().interrupt_controller()->set_irq(3, true);
    pc::machine().interrupt_controller()->set_irq(3, false);
    pc::inp(pc::PIC1_IMR);
    *log += "} ";
    pc::outp(pc::PIC1_CMD, pc::OCW2_EOI);
  });
  pc::set_vector(pc::IRQ0_VECTOR + 3, [](pc::Regs&, pc::SRegs&) {
    *log += "irq3 ";
    pc::outp(pc::PIC1_CMD, pc::OCW2_EOI);
  });
  pc::outp(pc::PIC1_IMR, 0xE0);
  raise(4);
  pc::inp(pc::PIC1_IMR);
  // IRQ 3 outranks IRQ 4 and comes in as soon as IRQ 4's handler sets IF.
  EXPECT_EQ(g_log, "irq4{ irq3 } ");
}

TEST_F(PicTest, MaskedRequestWaitsAndNothingRunsWithInterruptsOff) {
  static int calls;
  calls = 0;
  pc::set_vector(pc::IRQ0_VECTOR + 3, [](pc::Regs&, pc::SRegs&) {
    ++calls;
    pc::outp(pc::PIC1_CMD, pc::OCW2_SPECIFIC_EOI + 3);
  });
  raise(3);  // masked at boot
  pc::inp(pc::PIC1_IMR);
  EXPECT_EQ(calls, 0);
  pc::cli();
  pc::outp(pc::PIC1_IMR, 0xF0);
  pc::inp(pc::PIC1_IMR);
  EXPECT_EQ(calls, 0);
  pc::sti();
  EXPECT_EQ(calls, 1);
  // Specific EOI cleared the in-service bit: ISR reads 0.
  pc::outp(pc::PIC1_CMD, pc::OCW3_READ_ISR);
  EXPECT_EQ(pc::inp(pc::PIC1_CMD), 0);
}

TEST_F(PicTest, Ocw3ReadsShowAPendingTickInIrrAndInServiceInIsr) {
  pc::cli();
  pc::testing::advance(pc::testing::tick_period());
  pc::outp(pc::PIC1_CMD, pc::OCW3_READ_IRR);
  EXPECT_EQ(pc::inp(pc::PIC1_CMD) & (1 << pc::IRQ_TIMER),
            1 << pc::IRQ_TIMER);  // IRR: the tick waits
  pc::outp(pc::PIC1_CMD, pc::OCW3_READ_ISR);
  EXPECT_EQ(pc::inp(pc::PIC1_CMD), 0x00);  // nothing in service yet
  uint32_t before = pc::testing::ticks();
  pc::sti();
  EXPECT_EQ(pc::testing::ticks(), before + 1);
  pc::outp(pc::PIC1_CMD, pc::OCW3_READ_IRR);
  EXPECT_EQ(pc::inp(pc::PIC1_CMD) & (1 << pc::IRQ_TIMER), 0);
}

TEST_F(PicTest, SlaveIrqsArriveThroughTheCascadeAtTheirVectors) {
  static std::string* log = &g_log;
  pc::set_vector(pc::IRQ8_VECTOR + 3, [](pc::Regs&, pc::SRegs&) {
    *log += "irq11 ";
    pc::outp(pc::PIC2_CMD, pc::OCW2_EOI);
    pc::outp(pc::PIC1_CMD, pc::OCW2_EOI);
  });
  pc::outp(pc::PIC2_IMR, 0xF7);  // unmask IRQ 11 on the slave
  raise(11);
  pc::inp(pc::PIC1_IMR);
  EXPECT_EQ(g_log, "irq11 ");
  pc::outp(pc::PIC2_CMD, pc::OCW3_READ_ISR);
  EXPECT_EQ(pc::inp(pc::PIC2_CMD), 0);
  pc::outp(pc::PIC1_CMD, pc::OCW3_READ_ISR);
  EXPECT_EQ(pc::inp(pc::PIC1_CMD), 0);
}

TEST_F(PicTest, BootMasksAsABiosLeavesThem) {
  EXPECT_EQ(pc::inp(pc::PIC1_IMR), 0xF8);
  EXPECT_EQ(pc::inp(pc::PIC2_IMR), 0xFF);
}

}  // namespace
