// The two 8259A interrupt controllers of an AT, master at 20h/21h and
// slave at A0h/A1h, cascaded on the master's IRQ 2, programmed as a BIOS
// leaves them: IRQ 0-7 at vectors 08h-0Fh, IRQ 8-15 at 70h-77h, edge
// triggered, fully nested, normal (not automatic) end of interrupt.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc {

// One 8259A. Requests latch on a rising edge of an IRQ line; the highest
// unmasked request is served when it outranks everything in service.
class Pic8259 {
 public:
  explicit Pic8259(uint8_t vector_base) : base_(vector_base) {}

  void set_line(int line, bool level);
  // `count` rising edges on `line`: the first requests, the others wait
  // and each requests again when the one before has been taken.
  void pulse(int line, int count);
  // The highest request that may interrupt now, or -1.
  int pending() const;
  // INTA: moves the request into service and returns its line.
  int acknowledge();

  uint8_t read(bool a0);
  void write(bool a0, uint8_t value);

  uint8_t irr() const { return irr_; }
  uint8_t imr() const { return imr_; }
  uint8_t vector_base() const { return base_; }
  void set_imr(uint8_t imr) { imr_ = imr; }

 private:
  void end_of_interrupt(int line);  // -1: the highest in service

  uint8_t base_;
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t imr_ = 0xFF;
  uint8_t lines_ = 0;      // current level of each input, for edge detection
  bool read_isr_ = false;  // OCW3 RR/RIS: the next read of the command port
  int init_step_ = 0;      // ICW2..ICW4 still expected after ICW1
  bool expect_icw4_ = false;
  uint8_t queued_[8] = {};  // further pulses of a line, not yet requested
};

class PicPair : public PortDevice, public InterruptController {
 public:
  PicPair();

  // Puts both controllers on the bus and becomes the CPU's controller.
  void install(Machine& m);

  // InterruptController
  bool intr() const override;
  int acknowledge() override;
  void set_irq(int irq, bool level) override;
  void pulse_irq(int irq, int count) override;

  // PortDevice: 20h/21h and A0h/A1h.
  uint8_t port_in(uint16_t port) override;
  void port_out(uint16_t port, uint8_t value) override;

  Pic8259& master() { return master_; }
  Pic8259& slave() { return slave_; }

 private:
  void update_cascade();

  Pic8259 master_;
  Pic8259 slave_;
};

}  // namespace pc
