// The telnet side of a line, on libtelnet: we echo and suppress go-ahead,
// ask for binary both ways and refuse every other option. IAC is doubled on
// the way out and undone on the way in; a client that stays out of binary
// mode has its CR NUL taken as CR and CR LF kept as it is. None of our
// options has subnegotiations, so the client's are dropped before libtelnet
// sees them, and one that never ends is cut short.
#pragma once

#include <cstddef>
#include <cstdint>

struct telnet_t;
union telnet_event_t;

namespace pc {

class TelnetSession {
 public:
  // Receives decoded caller data.
  using DataSink = void (*)(void* ctx, const uint8_t* data, size_t n);
  // Receives bytes for the connection.
  using WireSink = void (*)(void* ctx, const uint8_t* data, size_t n);

  TelnetSession(void* ctx, DataSink data, WireSink wire);
  ~TelnetSession();
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;

  // Our opening negotiation.
  void start();
  void receive(const uint8_t* data, size_t n);
  void send(const uint8_t* data, size_t n);

  bool binary_out() const { return binary_out_; }
  bool binary_in() const { return binary_in_; }

 private:
  static void on_event(telnet_t* t, telnet_event_t* ev, void* self);
  void deliver(const uint8_t* data, size_t n);

  // Where the incoming stream stands around IAC and subnegotiations.
  enum class Rx : uint8_t { kData, kIac, kOption, kSub, kSubIac };

  telnet_t* telnet_ = nullptr;
  void* ctx_;
  DataSink data_;
  WireSink wire_;
  bool binary_out_ = false;
  bool binary_in_ = false;
  bool after_cr_ = false;
  Rx rx_ = Rx::kData;
  size_t sub_length_ = 0;  // bytes of the subnegotiation being dropped
};

}  // namespace pc
