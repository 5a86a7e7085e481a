#include "pc/lines/telnet.h"

#include <libtelnet.h>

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
  telnet_recv(telnet_, reinterpret_cast<const char*>(data), n);
}

void TelnetSession::send(const uint8_t* data, size_t n) {
  // Outside binary mode a bare CR is CR NUL on the wire; CR NUL LF reads
  // the same as CR LF on every terminal, so CR always gets its NUL.
  if (binary_out_) {
    telnet_send(telnet_, reinterpret_cast<const char*>(data), n);
    return;
  }
  static const char kCrNul[2] = {'\r', '\0'};
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (data[i] != '\r') continue;
    if (i > start) telnet_send(telnet_, reinterpret_cast<const char*>(data + start), i - start);
    telnet_send(telnet_, kCrNul, 2);
    start = i + 1;
  }
  if (start < n) telnet_send(telnet_, reinterpret_cast<const char*>(data + start), n - start);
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
