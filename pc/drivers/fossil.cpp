// The FOSSIL's INT 14h functions over the frame it shares with the
// DigiBoard driver (pc/drivers/driver_port.h).
#include "pc/drivers/fossil.h"

#include <cstring>

namespace pc {

namespace {

constexpr uint16_t kSignature = 0x1954;
constexpr uint8_t kRevision = 5;
constexpr uint8_t kHighestFunction = 0x1B;
const char kId[] = "Virtual PC FOSSIL, revision 5";

// AL bit 3 is always set by a FOSSIL.
constexpr uint8_t kAlwaysSet = 0x08;

uint16_t status(DriverPort& p) {
  return uint16_t((p.line_status() << 8) | p.modem_status() | kAlwaysSet);
}

void fossil_int14(Regs& r, SRegs& s) {
  Machine& m = machine();
  DriverPort* p = int14_port(m, r);
  if (!p) return;
  switch (r.h.ah) {
    case 0x00:  // set speed and format: the line keeps its own
      r.x.ax = status(*p);
      break;
    case 0x01:  // send, waiting for room
      p->send(m, r.h.al, kNever);
      r.x.ax = status(*p);
      break;
    case 0x02:  // receive, waiting for a byte
      r.x.ax = p->receive(m, kNever);
      break;
    case 0x03:
      r.x.ax = DriverPort::poll(m, status(*p));
      break;
    case 0x04:
    case 0x1C:  // initialise
      p->set_dtr(true);
      r.x.ax = kSignature;
      r.x.bx = uint16_t((kRevision << 8) | kHighestFunction);
      break;
    case 0x05:
    case 0x1D:  // release: DTR stays as it is
      break;
    case 0x06:
      p->set_dtr(r.h.al & 1);
      break;
    case 0x07:  // timer tick: INT 1Ch, 18.2 a second, 55 ms each
      r.h.al = 0x1C;
      r.h.ah = 18;
      r.x.dx = 55;
      break;
    case 0x08:  // wait until everything is sent
      if (p->line)
        p->wait_for(
            m, [&] { return p->line->output_pending() == 0; }, kNever);
      break;
    case 0x09:
      p->purge_output();
      break;
    case 0x0A:
      p->purge_input();
      break;
    case 0x0B:  // send without waiting
      r.x.ax = p->send(m, r.h.al, 0) ? 1 : 0;
      break;
    case 0x0C:  // peek
      if (p->input.empty()) {
        r.x.ax = 0xFFFF;
        m.note_activity(Activity::kEmptyPoll);
      } else {
        r.x.ax = p->input.front();
      }
      break;
    case 0x0D: {  // keyboard, no wait
      Regs k{};
      k.h.ah = 0x01;
      int86(0x16, &k, &k);
      r.x.ax = (k.x.flags & FLAG_ZERO) ? 0xFFFF : k.x.ax;
      break;
    }
    case 0x0E: {  // keyboard, wait
      Regs k{};
      k.h.ah = 0x00;
      int86(0x16, &k, &k);
      r.x.ax = k.x.ax;
      break;
    }
    case 0x0F:  // flow control: the line does its own
      break;
    case 0x10:
      // Bit 0 switches the Ctrl-C/Ctrl-K watch; bit 1 throws away the
      // output still waiting (the caller asked to stop). The result says
      // whether an abort key came since the last call.
      {
        uint8_t mask = r.h.al;
        r.x.ax = p->abort_seen ? 1 : 0;
        p->abort_seen = false;
        p->watch_abort = mask & 0x01;
        if (mask & 0x02) p->purge_output();
        break;
      }
    case 0x11: {  // cursor position, through the BIOS
      Regs v{};
      v.h.ah = 0x02;
      v.h.dh = r.h.dh;
      v.h.dl = r.h.dl;
      int86(0x10, &v, &v);
      break;
    }
    case 0x12: {
      Regs v{};
      v.h.ah = 0x03;
      int86(0x10, &v, &v);
      r.x.dx = v.x.dx;
      break;
    }
    case 0x13:
    case 0x15: {  // a character on the local screen
      Regs v{};
      v.h.ah = 0x0E;
      v.h.al = r.h.al;
      int86(0x10, &v, &v);
      break;
    }
    case 0x14:  // watchdog
    case 0x17:  // reboot: not ours to do
    case 0x1A:  // break
      break;
    case 0x16:  // timer chain: not offered
      r.x.ax = 0xFFFF;
      break;
    case 0x18: {  // read block into ES:DI
      uint16_t n = 0;
      uint8_t* dst = far_ptr(s.es, r.x.di);
      while (n < r.x.cx && !p->input.empty()) dst[n++] = p->input.pop();
      r.x.ax = n;
      break;
    }
    case 0x19: {  // write block from ES:DI
      uint16_t n = 0;
      const uint8_t* src = far_ptr(s.es, r.x.di);
      while (n < r.x.cx && p->send(m, src[n], 0)) ++n;
      r.x.ax = n;
      break;
    }
    case 0x1B: {  // driver information into ES:DI, CX bytes at most
      uint8_t info[19] = {};
      auto put16 = [&](int at, uint16_t v) {
        info[at] = uint8_t(v);
        info[at + 1] = uint8_t(v >> 8);
      };
      put16(0, sizeof info);
      info[2] = kRevision;
      info[3] = 1;
      put16(4, kFossilIdOff);
      put16(6, kFossilIdSeg);
      put16(8, DriverPort::kReceiveBuffer);
      put16(10, uint16_t(p->input.room()));
      put16(12, DriverPort::kTransmitBuffer);
      put16(14, p->output_free());
      info[16] = 80;
      info[17] = 25;
      info[18] = 0x23;  // 38400 bps, 8N1
      uint16_t n = r.x.cx < sizeof info ? r.x.cx : uint16_t(sizeof info);
      std::memcpy(far_ptr(s.es, r.x.di), info, n);
      r.x.ax = n;
      break;
    }
    default:
      break;
  }
}

}  // namespace

void install_fossil(Machine& m) {
  std::memcpy(m.memory() + (uint32_t(kFossilIdSeg) << 4) + kFossilIdOff, kId, sizeof kId);
  m.set_vector(0x14, fossil_int14);
}

}  // namespace pc
