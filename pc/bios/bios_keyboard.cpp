// The keyboard: the controller's queue of pressed keys behind IRQ 1, the
// INT 09h handler that moves them into the BIOS buffer at 0040:001Eh, and
// INT 16h, the keyboard service programs read keys through.
#include <deque>

#include "pc/bios/bios.h"
#include "pc/host_console.h"

namespace pc {

namespace {
constexpr uint16_t kCtrlC = 0x2E03;
// What DOS's own INT 23h ends the program with: the status a Linux shell
// reports for an interrupted program.
constexpr int kInterrupted = 128 + 2;
}  // namespace

// The keyboard controller: keys pressed and not yet taken by INT 09h.
class KeyboardController : public Device {
 public:
  explicit KeyboardController(Machine& m) : m_(m) {}
  void press(uint16_t key) {
    queue_.push_back(key);
    request();
  }
  bool empty() const { return queue_.empty(); }
  size_t size() const { return queue_.size(); }
  uint16_t front() const { return queue_.front(); }
  void pop() { queue_.pop_front(); }
  // Keys left over (the BIOS buffer was full) ask again later.
  void service(Nanos now) override {
    (void)now;
    if (!queue_.empty()) request();
  }

  bool full_beeped = false;              // one beep per full buffer, not per retry
  int break_exit_status = kInterrupted;  // how DOS's own INT 23h ends the program

 private:
  void request() {
    if (InterruptController* pic = m_.interrupt_controller()) {
      pic->set_irq(IRQ_KEYBOARD, true);
      pic->set_irq(IRQ_KEYBOARD, false);
    }
  }
  Machine& m_;
  std::deque<uint16_t> queue_;
};

namespace {

KeyboardController* controller(Machine& m) { return m.bios ? m.bios->keyboard : nullptr; }

uint16_t word_at(uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put_word(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

uint16_t advance(Machine& m, uint16_t offset) {
  offset = uint16_t(offset + 2);
  return offset >= word_at(bios_data(m) + BDA_KBD_END) ? word_at(bios_data(m) + BDA_KBD_START)
                                                       : offset;
}

bool buffer_empty(Machine& m) {
  return word_at(bios_data(m) + BDA_KBD_HEAD) == word_at(bios_data(m) + BDA_KBD_TAIL);
}

bool buffer_put(Machine& m, uint16_t key) {
  uint16_t tail = word_at(bios_data(m) + BDA_KBD_TAIL);
  uint16_t next = advance(m, tail);
  if (next == word_at(bios_data(m) + BDA_KBD_HEAD)) return false;  // full
  put_word(bios_data(m) + tail, key);
  put_word(bios_data(m) + BDA_KBD_TAIL, next);
  return true;
}

uint16_t buffer_peek(Machine& m) {
  return word_at(bios_data(m) + word_at(bios_data(m) + BDA_KBD_HEAD));
}

uint16_t buffer_get(Machine& m) {
  uint16_t head = word_at(bios_data(m) + BDA_KBD_HEAD);
  uint16_t key = word_at(bios_data(m) + head);
  put_word(bios_data(m) + BDA_KBD_HEAD, advance(m, head));
  return key;
}

void call(Machine& m, uint8_t vector) {
  Regs r{};
  SRegs s{};
  m.interrupt(vector, r, s);
}

// INT 09h: keys from the controller into the buffer. The BIOS beeps when
// its buffer is full; such a key waits in the controller instead.
void keyboard_interrupt(Regs& r, SRegs& s) {
  (void)r;
  (void)s;
  Machine& m = machine();
  KeyboardController* kbd = controller(m);
  bool breaks = false, ctrl_c = false;
  while (kbd && !kbd->empty()) {
    uint16_t key = kbd->front();
    if (key == kCtrlBreak) {
      breaks = true;
    } else if (key == kCtrlC) {
      ctrl_c = true;
    } else if (!buffer_put(m, key)) {
      if (!kbd->full_beeped) host_bell();
      kbd->full_beeped = true;
      break;
    } else {
      kbd->full_beeped = false;
    }
    kbd->pop();
  }
  bios_port_out(m, PIC1_CMD, OCW2_EOI);
  m.note_activity(Activity::kWork);
  if (breaks) call(m, 0x1B);
  if (ctrl_c) call(m, 0x23);
}

// INT 16h.
void keyboard_service(Regs& r, SRegs& s) {
  (void)s;
  Machine& m = machine();
  switch (r.h.ah) {
    case 0x00:
    case 0x10:
      // Waits with interrupts on, as the BIOS does, so keys can arrive.
      while (buffer_empty(m)) {
        m.set_interrupt_flag(true);
        m.safe_point(Activity::kEmptyPoll);
      }
      r.x.ax = buffer_get(m);
      m.note_activity(Activity::kWork);
      break;
    case 0x01:
    case 0x11:
      if (buffer_empty(m)) {
        r.x.flags |= FLAG_ZERO;
        m.note_activity(Activity::kEmptyPoll);
      } else {
        r.x.flags = uint16_t(r.x.flags & ~FLAG_ZERO);
        r.x.ax = buffer_peek(m);
      }
      break;
    case 0x02:
    case 0x12:
      r.h.al = bios_data(m)[BDA_SHIFT_FLAGS];
      break;
    case 0x05:  // store a key word in the buffer
      r.h.al = buffer_put(m, r.x.cx) ? 0 : 1;
      break;
    default:
      break;
  }
}

// INT 1Bh as DOS leaves it: a Ctrl-Break becomes a Ctrl-C for INT 23h.
void ctrl_break(Regs& r, SRegs& s) {
  (void)r;
  (void)s;
  call(machine(), 0x23);
}

// INT 23h as DOS leaves it: the program is ended, with the exit status a
// Linux shell reports for an interrupted (or terminated) program.
void ctrl_c(Regs& r, SRegs& s) {
  (void)r;
  (void)s;
  KeyboardController* kbd = controller(machine());
  pc::exit(kbd ? kbd->break_exit_status : kInterrupted);
}

}  // namespace

void keyboard_press(uint16_t key_word) {
  if (!machine_running()) return;
  if (KeyboardController* kbd = controller(machine())) kbd->press(key_word);
}

size_t keyboard_queued() {
  if (!machine_running()) return 0;
  KeyboardController* kbd = controller(machine());
  return kbd ? kbd->size() : 0;
}

void keyboard_request_break(int exit_status) {
  if (!machine_running()) return;
  if (KeyboardController* kbd = controller(machine())) {
    kbd->break_exit_status = exit_status;
    kbd->press(kCtrlBreak);
  }
}

void install_bios_keyboard(Machine& m) {
  uint8_t* d = bios_data(m);
  put_word(d + BDA_KBD_START, BDA_KBD_BUFFER);
  put_word(d + BDA_KBD_END, BDA_KBD_BUFFER + 32);
  put_word(d + BDA_KBD_HEAD, BDA_KBD_BUFFER);
  put_word(d + BDA_KBD_TAIL, BDA_KBD_BUFFER);
  m.bios->keyboard = m.keep(std::make_unique<KeyboardController>(m));
  m.add_device(m.bios->keyboard);
  m.set_vector(IRQ0_VECTOR + IRQ_KEYBOARD, keyboard_interrupt);
  m.set_vector(0x16, keyboard_service);
  m.set_vector(0x1B, ctrl_break);
  m.set_vector(0x23, ctrl_c);
}

}  // namespace pc
