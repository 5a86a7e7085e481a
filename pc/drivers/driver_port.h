// A COM port as a resident INT 14h driver holds it: the line, the driver's
// own receive buffer (so that it can watch for Ctrl-C and Ctrl-K as bytes
// arrive) and the line state the driver keeps; and the frame of INT 14h
// that the FOSSIL and DigiBoard drivers share (int14_port and the port's
// send, receive, poll and purge), each driver keeping only its own
// function switch.
#pragma once

#include <memory>
#include <vector>

#include "pc/lines/line.h"
#include "pc/machine.h"

namespace pc {

struct DriverPort {
  static constexpr size_t kReceiveBuffer = 1024;
  // What function 12h style "output free" figures count against.
  static constexpr uint16_t kTransmitBuffer = 4096;

  std::unique_ptr<Line> line;  // null: nothing on the line
  ByteRing input{kReceiveBuffer};
  bool watch_abort = false;  // Ctrl-C / Ctrl-K watch on
  bool abort_seen = false;

  // Pulls the line's bytes that are due into the receive buffer, watching
  // for aborts.
  void pump(Nanos now) {
    if (!line) return;
    line->pump();
    while (input.room() > 0 && line->input_ready(now)) {
      uint8_t b = line->take_input(now);
      if (watch_abort && (b == 0x03 || b == 0x0B)) abort_seen = true;
      input.push(b);
    }
  }
  bool carrier() const { return line && line->modem().dcd; }
  uint8_t modem_status() const { return line ? line->modem().status_bits() : 0; }
  // Line status byte, as the UART's LSR: data ready, room to send, all sent.
  uint8_t line_status() {
    uint8_t v = input.empty() ? 0 : LSR_DR;
    if (!line || line->output_room()) v |= LSR_THRE;
    if (!line || line->output_pending() == 0) v |= LSR_TEMT;
    return v;
  }
  uint16_t output_free() const {
    size_t pending = line ? line->output_pending() : 0;
    return pending >= kTransmitBuffer ? 0 : uint16_t(kTransmitBuffer - pending);
  }
  // Waits, sleeping in the kernel, until `done` or the caller is gone or
  // `limit` of machine time has passed. Returns done().
  template <class Done>
  bool wait_for(Machine& m, Done done, Nanos limit) {
    Nanos end = limit == kNever ? kNever : m.clock().now() + limit;
    for (;;) {
      pump(m.clock().now());
      if (done()) return true;
      if (!carrier() || m.clock().now() >= end) return false;
      m.idle_wait(kSecond / 100);
    }
  }

  // ---- what both drivers' functions do
  // Puts one byte on its way, waiting up to `limit` (0: not at all) for
  // room; false when the line took nothing. Without a line the byte is
  // gone, and that counts as sent.
  bool send(Machine& m, uint8_t b, Nanos limit) {
    if (!line) return true;
    if (!line->output_room() && limit > 0)
      wait_for(
          m, [&] { return line->output_room(); }, limit);
    if (!line->output_room()) return false;
    line->output(b);
    return true;
  }
  // The next received byte, waiting up to `limit` for one; 8000h (AH bit
  // 7, time-out) when none came.
  uint16_t receive(Machine& m, Nanos limit) {
    if (input.empty())
      wait_for(
          m, [&] { return !input.empty(); }, limit);
    return input.empty() ? 0x8000 : input.pop();
  }
  // A status poll (AH line status, AL modem status): one that finds no
  // data is the program waiting, which the machine's idle rule counts.
  static uint16_t poll(Machine& m, uint16_t status) {
    if (!((status >> 8) & LSR_DR)) m.note_activity(Activity::kEmptyPoll);
    return status;
  }
  void purge_input() {
    input.clear();
    if (line) line->discard_input();
  }
  void purge_output() {
    if (line) line->discard_output();
  }
  void set_dtr(bool on) {
    if (line) line->set_dtr(on);
  }
};

// The ports a resident driver serves, DX 0-3 as COM1-COM4.
class DriverPorts : public Device {
 public:
  DriverPort* port(uint16_t dx) { return dx < 4 ? &ports_[dx] : nullptr; }
  void service(Nanos now) override {
    for (auto& p : ports_) p.pump(now);
  }
  // The next byte a line has due for a driver buffer with room.
  Nanos next_deadline() override {
    Nanos d = kNever;
    for (auto& p : ports_)
      if (p.line && p.input.room() > 0 && p.line->input_due() < d) d = p.line->input_due();
    return d;
  }
  void wait_fds(std::vector<pollfd>& fds) override {
    for (auto& p : ports_)
      if (p.line) p.line->wait_fds(fds);
  }
  void fds_polled(const std::vector<pollfd>& fds) override {
    for (auto& p : ports_)
      if (p.line) p.line->fds_polled(fds);
  }
  void shutdown() override {
    for (auto& p : ports_)
      if (p.line) p.line->shutdown();
  }

 private:
  DriverPort ports_[4];
};

// The ports of the driver the running machine has loaded (the board's
// COM ports hold them, pc/com_ports.cpp).
DriverPorts& loaded_driver_ports();

// The port an INT 14h call's DX names, its line's due bytes pumped into
// the receive buffer; null when DX names none (the call then leaves the
// registers as they are).
inline DriverPort* int14_port(Machine& m, const Regs& r) {
  DriverPort* p = loaded_driver_ports().port(r.x.dx);
  if (p) p->pump(m.clock().now());
  return p;
}

}  // namespace pc
