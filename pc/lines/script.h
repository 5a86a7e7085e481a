// A scripted caller for tests. ScriptLine is a line whose far end the test
// drives in-process; ScriptPeer is the same far end over a real socket (a
// listen line, a connect line's server, or a socketpair given as fd:N).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "pc/lines/line.h"
#include "pc/lines/telnet.h"

namespace pc {

class ScriptLine : public Line {
 public:
  explicit ScriptLine(LineOptions options = {});

  // ---- the far end
  // Bytes the caller types; they reach the PC as the line takes them.
  void send(std::string_view bytes);
  // Everything the PC has sent since the last call.
  std::string take_sent();
  // Carrier: dropping it is the caller hanging up.
  void drop_carrier() { carrier_ = false; }
  void raise_carrier() {
    carrier_ = true;
    connected_ = true;
  }
  // While CTS is held low the line takes no more output than fits its ring.
  void hold_cts(bool low) { cts_held_ = low; }
  // A scripted line stands in for a modem unless told to stand in for a
  // host's connection, whose hang-up is final.
  void set_modem(bool on) { modem_ = on; }
  bool has_modem() const override { return modem_; }
  // What the PC drives.
  bool rts() const { return rts_; }
  int hangups() const { return hangups_; }
  size_t pending_to_pc() const { return to_pc_.size() + rx_.size(); }

  ModemInputs modem() const override;
  void set_rts(bool on) override { rts_ = on; }
  void pump() override;

 protected:
  void hang_up() override;

 private:
  std::deque<uint8_t> to_pc_;
  std::string sent_;
  bool carrier_ = true;
  bool cts_held_ = false;
  bool modem_ = true;
  bool rts_ = true;
  int hangups_ = 0;
};

// The caller's end of a socket (or of a pty or pipe). Speaks telnet when
// asked, so a test sees the data as a telnet client would.
class ScriptPeer {
 public:
  ScriptPeer(int fd, bool telnet);
  ~ScriptPeer();
  static std::unique_ptr<ScriptPeer> connect(const std::string& host, int port, bool telnet);

  bool send(std::string_view bytes);
  // Reads until `text` has arrived (true) or timeout_ms of silence passed.
  bool read_until(std::string_view text, int timeout_ms = 5000);
  // Everything received so far (with telnet removed), and forget it.
  std::string take_received();
  const std::string& received() const { return received_; }
  void hang_up();
  int fd() const { return fd_; }

 private:
  static void on_data(void* self, const uint8_t* data, size_t n);
  static void on_wire(void* self, const uint8_t* data, size_t n);
  bool read_some(int timeout_ms);

  int fd_;
  bool socket_ = true;
  std::unique_ptr<TelnetSession> telnet_;
  std::string received_;
};

// The scripted line on COM n (1-4) when PC_COMn=script, else null.
ScriptLine* script_line(int com);
// Makes PC_COMn=script open a ScriptLine (pc::testing::boot does it).
void add_script_backend();

}  // namespace pc
