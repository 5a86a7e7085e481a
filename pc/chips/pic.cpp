#include "pc/chips/pic.h"

#include <algorithm>

#include "pc/hardware.h"

namespace pc {

void Pic8259::set_line(int line, bool level) {
  uint8_t bit = uint8_t(1u << line);
  bool was = (lines_ & bit) != 0;
  if (level && !was) irr_ |= bit;  // edge triggered: the rising edge requests
  lines_ = uint8_t(level ? (lines_ | bit) : (lines_ & ~bit));
}

void Pic8259::pulse(int line, int count) {
  if (count <= 0) return;
  // The first merges with a request not yet taken, as one edge does.
  irr_ |= uint8_t(1u << line);
  queued_[line] = uint8_t(std::min(int(queued_[line]) + count - 1, 255));
}

int Pic8259::pending() const {
  uint8_t requests = uint8_t(irr_ & ~imr_);
  // Fully nested: line 0 is the highest priority; a request is served only
  // when no line of equal or higher priority is in service.
  for (int line = 0; line < 8; ++line) {
    uint8_t bit = uint8_t(1u << line);
    if (isr_ & bit) return -1;
    if (requests & bit) return line;
  }
  return -1;
}

int Pic8259::acknowledge() {
  int line = pending();
  if (line < 0) return -1;
  uint8_t bit = uint8_t(1u << line);
  irr_ = uint8_t(irr_ & ~bit);
  if (queued_[line] > 0) {  // the next pulse requests at once
    --queued_[line];
    irr_ |= bit;
  }
  isr_ |= bit;
  return line;
}

void Pic8259::end_of_interrupt(int line) {
  if (line < 0) {
    for (line = 0; line < 8; ++line)
      if (isr_ & (1u << line)) break;
    if (line == 8) return;
  }
  isr_ = uint8_t(isr_ & ~(1u << line));
}

uint8_t Pic8259::read(bool a0) {
  if (a0) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic8259::write(bool a0, uint8_t value) {
  if (!a0) {
    if (value & ICW1_INIT) {
      init_step_ = 2;
      expect_icw4_ = (value & ICW1_IC4) != 0;
      imr_ = 0;
      isr_ = 0;
      irr_ = 0;
      for (uint8_t& q : queued_) q = 0;
      read_isr_ = false;
      return;
    }
    if ((value & OCW3_SELECT_MASK) == OCW3) {
      if (value & OCW3_RR) read_isr_ = (value & OCW3_RIS) != 0;
      return;
    }
    // OCW2: an end of interrupt, of the level in bits 0-2 with SL;
    // rotations are not used by a PC and are taken as their EOI part.
    if (value & OCW2_EOI) end_of_interrupt((value & OCW2_SL) ? value & OCW2_LEVEL : -1);
    return;
  }
  switch (init_step_) {
    case 2:  // ICW2: vector base
      base_ = uint8_t(value & ICW2_VECTOR);
      init_step_ = 3;
      return;
    case 3:  // ICW3: cascade wiring, fixed on an AT
      init_step_ = expect_icw4_ ? 4 : 0;
      return;
    case 4:  // ICW4: 8086 mode; automatic EOI is not modelled
      init_step_ = 0;
      return;
    default:
      imr_ = value;  // OCW1
  }
}

PicPair::PicPair() : master_(IRQ0_VECTOR), slave_(IRQ8_VECTOR) {
  // As the BIOS leaves them: timer, keyboard and the cascade unmasked.
  master_.set_imr(uint8_t(~(1 << IRQ_TIMER | 1 << IRQ_KEYBOARD | 1 << IRQ_CASCADE)));
  slave_.set_imr(0xFF);
}

void PicPair::install(Machine& m) {
  m.map_ports(PIC1_CMD, 2, this);
  m.map_ports(PIC2_CMD, 2, this);
  m.set_interrupt_controller(this);
}

void PicPair::update_cascade() {
  // The slave's INT output drives the master's IRQ 2 input.
  master_.set_line(IRQ_CASCADE, slave_.pending() >= 0);
}

bool PicPair::intr() const { return master_.pending() >= 0; }

int PicPair::acknowledge() {
  int line = master_.acknowledge();
  if (line < 0) return -1;
  if (line != IRQ_CASCADE) return master_.vector_base() + line;
  int slave_line = slave_.acknowledge();
  update_cascade();
  // A request that went away before INTA: the slave answers with IRQ 15,
  // as the hardware does for a spurious interrupt.
  if (slave_line < 0) slave_line = 7;
  return slave_.vector_base() + slave_line;
}

void PicPair::set_irq(int irq, bool level) {
  if (irq < 0 || irq > 15) return;
  if (irq >= IRQ_SLAVE_FIRST) {
    slave_.set_line(irq - IRQ_SLAVE_FIRST, level);
    update_cascade();
  } else {
    master_.set_line(irq, level);
  }
}

void PicPair::pulse_irq(int irq, int count) {
  if (irq < 0 || irq >= IRQ_SLAVE_FIRST) {
    InterruptController::pulse_irq(irq, count);  // only the master's lines are pulsed
    return;
  }
  master_.pulse(irq, count);
}

uint8_t PicPair::port_in(uint16_t port) {
  Pic8259& pic = (port & ~1) == PIC2_CMD ? slave_ : master_;
  return pic.read((port & 1) != 0);
}

void PicPair::port_out(uint16_t port, uint8_t value) {
  Pic8259& pic = (port & ~1) == PIC2_CMD ? slave_ : master_;
  pic.write((port & 1) != 0, value);
  if (&pic == &slave_) update_cascade();
}

}  // namespace pc
