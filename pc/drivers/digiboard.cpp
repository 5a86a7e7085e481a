// The DigiBoard driver's INT 14h functions over the frame it shares with
// the FOSSIL (pc/drivers/driver_port.h).
#include "pc/drivers/digiboard.h"

#include <cstring>

namespace pc {

namespace {

// How long a send waits for room before it reports a time-out.
constexpr Nanos kSendTimeout = kSecond / 10;

// Line status in AH, modem status in AL; AL bit 0 carries DTR, which is
// what a program reads back after 0Bh or 13h to learn the line's state.
uint16_t status(DriverPort& p) {
  uint8_t dtr = p.line && p.line->dtr() ? 0x01 : 0x00;
  return uint16_t((p.line_status() << 8) | p.modem_status() | dtr);
}

void digi_int14(Regs& r, SRegs& s) {
  Machine& m = machine();
  DriverPort* p = int14_port(m, r);
  if (!p) return;
  switch (r.h.ah) {
    case 0x00:  // speed and format: the line keeps its own
      r.x.ax = status(*p);
      break;
    case 0x01: {  // send; AH bit 7 when the byte could not be taken in time
      bool taken = p->send(m, r.h.al, kSendTimeout);
      r.h.ah = taken ? p->line_status() : uint8_t((INT14_TIMEOUT >> 8) | p->line_status());
      break;
    }
    case 0x02:  // receive
      r.x.ax = p->receive(m, kSendTimeout);
      break;
    case 0x03:
      r.x.ax = DriverPort::poll(m, status(*p));
      break;
    case 0x04:  // extended initialise
      p->set_dtr(true);
      r.x.ax = status(*p);
      break;
    case 0x05:  // extended port control: modem status in AL
    case 0x0C:  // carrier check
      r.x.ax = status(*p);
      m.note_activity(Activity::kEmptyPoll);
      break;
    case 0x06:  // driver name
      s.es = kDigiNameSeg;
      r.x.bx = kDigiNameOff;
      r.x.ax = 0;
      break;
    case 0x07:  // break
    case 0x09:  // clear the port's counters
    case 0x20:  // port options
      r.x.ax = 0;
      break;
    case 0x08:  // peek
      r.x.ax = p->input.empty() ? 0xFFFF : p->input.front();
      break;
    case 0x0A:  // bytes waiting
      r.x.ax = uint16_t(p->input.size());
      if (!r.x.ax) m.note_activity(Activity::kEmptyPoll);
      break;
    case 0x0B:
      p->set_dtr(false);
      r.x.ax = 0;
      break;
    case 0x13:
      p->set_dtr(true);
      r.x.ax = 0;
      break;
    case 0x10:
      p->purge_input();
      r.x.ax = 0;
      break;
    case 0x11:
      p->purge_output();
      r.x.ax = 0;
      break;
    case 0x12:  // free room in the transmit buffer: back at its full figure once all is sent
      r.x.ax = p->output_free();
      break;
    default:
      r.x.ax = 0;
      break;
  }
}

}  // namespace

void install_digiboard(Machine& m) {
  std::strcpy(reinterpret_cast<char*>(m.memory() + (uint32_t(kDigiNameSeg) << 4) + kDigiNameOff),
              kDigiName);
  m.set_vector(0x14, digi_int14);
}

}  // namespace pc
