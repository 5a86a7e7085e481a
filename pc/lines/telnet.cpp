#include "pc/lines/telnet.h"

#include <libtelnet.h>

#include <cstring>

namespace pc {

namespace {
// What we offer (us) and what we ask of the client (him). Anything not
// listed is refused by libtelnet with WONT/DONT.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// A client's subnegotiation is dropped; one without its IAC SE ends after
// this many bytes, and what follows is the caller's data again.
constexpr size_t kMaxSubnegotiation = 256;

const char kIac[1] = {char(TELNET_IAC)};

bool is_negotiation(uint8_t b) { return b >= TELNET_WILL && b <= TELNET_DONT; }
}  // namespace

TelnetSession::TelnetSession(void* ctx, DataSink data, WireSink wire)
    : ctx_(ctx), data_(data), wire_(wire) {
  telnet_ = telnet_init(kOptions, &TelnetSession::on_event, 0, this);
}

TelnetSession::~TelnetSession() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetSession::start() {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetSession::receive(const uint8_t* data, size_t n) {
  size_t run = 0;  // first byte not yet handed to libtelnet or dropped
  auto hand_over = [&](size_t end) {
    if (end > run) telnet_recv(telnet_, reinterpret_cast<const char*>(data + run), end - run);
  };
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    switch (rx_) {
      case Rx::kData:
        if (b == TELNET_IAC) {  // held until the next byte tells what it starts
          hand_over(i);
          run = i + 1;
          rx_ = Rx::kIac;
        }
        break;
      case Rx::kIac:
        if (b == TELNET_SB) {
          run = i + 1;
          sub_length_ = 0;
          rx_ = Rx::kSub;
          break;
        }
        telnet_recv(telnet_, kIac, 1);  // the held IAC, then this byte as it comes
        run = i;
        rx_ = is_negotiation(b) ? Rx::kOption : Rx::kData;
        break;
      case Rx::kOption:  // the option byte, whatever its value
        rx_ = Rx::kData;
        break;
      case Rx::kSub:
        if (b == TELNET_IAC) {
          rx_ = Rx::kSubIac;
        } else if (++sub_length_ > kMaxSubnegotiation) {
          run = i;  // no end in sight: this byte and the rest are data
          rx_ = Rx::kData;
          break;
        }
        run = i + 1;
        break;
      case Rx::kSubIac:
        if (b == TELNET_SE) {
          run = i + 1;
          rx_ = Rx::kData;
        } else if (b == TELNET_IAC) {  // a doubled IAC inside it
          run = i + 1;
          rx_ = Rx::kSub;
          if (++sub_length_ > kMaxSubnegotiation) {
            telnet_recv(telnet_, kIac, 1);
            run = i;
            rx_ = Rx::kData;
          }
        } else {  // a command ends it: take IAC and this byte as that command
          rx_ = Rx::kIac;
          --i;
        }
        break;
    }
  }
  if (rx_ == Rx::kData || rx_ == Rx::kOption) hand_over(n);
}

void TelnetSession::send(const uint8_t* data, size_t n) {
  // IAC is doubled. Outside binary mode a bare CR is CR NUL on the wire;
  // CR NUL LF reads the same as CR LF on every terminal, so CR always gets
  // its NUL. The runs between go out whole (libtelnet would hand each
  // byte through its event callback).
  static const uint8_t kIacIac[2] = {TELNET_IAC, TELNET_IAC};
  static const uint8_t kCrNul[2] = {'\r', '\0'};
  const uint8_t* end = data + n;
  while (data < end) {
    const uint8_t* stop;
    if (binary_out_) {
      stop = static_cast<const uint8_t*>(std::memchr(data, TELNET_IAC, size_t(end - data)));
      if (!stop) stop = end;
    } else {
      stop = data;
      while (stop < end && *stop != TELNET_IAC && *stop != '\r') ++stop;
    }
    if (stop > data) wire_(ctx_, data, size_t(stop - data));
    if (stop == end) return;
    wire_(ctx_, *stop == TELNET_IAC ? kIacIac : kCrNul, 2);
    data = stop + 1;
  }
}

void TelnetSession::deliver(const uint8_t* data, size_t n) {
  if (binary_in_) {
    after_cr_ = false;
    data_(ctx_, data, n);
    return;
  }
  // NVT: CR NUL means CR.
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (after_cr_ && data[i] == 0) {
      if (i > start) data_(ctx_, data + start, i - start);
      start = i + 1;
    }
    after_cr_ = data[i] == '\r';
  }
  if (start < n) data_(ctx_, data + start, n - start);
}

void TelnetSession::on_event(telnet_t*, telnet_event_t* ev, void* self_ptr) {
  auto* self = static_cast<TelnetSession*>(self_ptr);
  switch (ev->type) {
    case TELNET_EV_DATA:
      self->deliver(reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size);
      break;
    case TELNET_EV_SEND:
      self->wire_(self->ctx_, reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size);
      break;
    case TELNET_EV_DO:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->binary_out_ = true;
      break;
    case TELNET_EV_DONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->binary_out_ = false;
      break;
    case TELNET_EV_WILL:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->binary_in_ = true;
      break;
    case TELNET_EV_WONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->binary_in_ = false;
      break;
    default:
      // Warnings and errors from a confused client change nothing: the
      // data that follows is still taken as it comes.
      break;
  }
}

}  // namespace pc
