// The far side of a COM port: the connection to the caller. A line holds two
// bounded rings (caller to PC, PC to caller) and the modem lines a UART or a
// resident driver sees. Host I/O happens in pump(), which the owner calls at
// service time; nothing here blocks and nothing grows without bound.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/hardware.h"
#include "pc/lines/ring.h"
#include "pc/machine.h"

namespace pc {

// Modem status inputs as the PC sees them.
struct ModemInputs {
  bool dcd = false;
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  // As the UART's MSR and a driver's modem status byte carry them.
  uint8_t status_bits() const {
    return uint8_t((cts ? MSR_CTS : 0) | (dsr ? MSR_DSR : 0) | (ri ? MSR_RI : 0) |
                   (dcd ? MSR_DCD : 0));
  }
};

struct LineOptions {
  bool telnet = false;  // speak telnet on the connection
  bool utf8 = false;    // caller's terminal is UTF-8: translate code page 437
  // The line's speed: output paced like a modem's, and the caller's bytes
  // come at it. 0: output as fast as the connection takes it, input at
  // kDefaultInputBaud.
  uint32_t baud = 0;
};

// The speed the caller's bytes come in at when ,baud= gives none.
constexpr uint32_t kDefaultInputBaud = 115200;

class Line {
 public:
  static constexpr size_t kInputCapacity = 4096;
  static constexpr size_t kOutputCapacity = 64 * 1024;
  // Output goes to the connection a chunk at a time, so the far end gets
  // it while the next chunk fills.
  static constexpr size_t kFlushChunk = 32 * 1024;
  // Worst case bytes one output byte becomes (UTF-8 and telnet escapes).
  static constexpr size_t kMaxExpansion = 8;

  explicit Line(LineOptions options)
      : input_char_time_(10 * kSecond / Nanos(options.baud ? options.baud : kDefaultInputBaud)),
        options_(options) {}
  virtual ~Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // ---- caller to PC
  // The caller's bytes reach the PC one character time apart (start, eight
  // data bits and stop at the line's speed), however fast the connection
  // hands them over, as a modem passes a paste on; a key after a quiet
  // spell comes at once. The line holds what is not due yet.
  size_t input_size() const { return rx_.size(); }  // held, due or not
  bool input_ready(Nanos now) const { return !rx_.empty() && now >= next_input_at_; }
  // The next byte; only when input_ready(now).
  uint8_t take_input(Nanos now) {
    next_input_at_ = (now > next_input_at_ ? now : next_input_at_) + input_char_time_;
    return rx_.pop();
  }
  // When the next byte is due (kNever: none held).
  Nanos input_due() const { return rx_.empty() ? kNever : next_input_at_; }
  Nanos input_char_time() const { return input_char_time_; }
  void discard_input() { rx_.clear(); }

  // ---- PC to caller
  // True when one more byte can be taken now. When this stays false the
  // connection is not taking bytes: the UART keeps THR full and CTS drops.
  bool output_room() {
    if (tx_.size() < flush_at_) return true;
    flush();
    // Try the connection again only a chunk later, not at every byte.
    flush_at_ = tx_.size() + kFlushChunk;
    if (flush_at_ > kOutputCapacity - kMaxExpansion) flush_at_ = kOutputCapacity - kMaxExpansion;
    return tx_.room() >= kMaxExpansion;
  }
  // One byte for the caller; call only when output_room(). Bytes for a
  // caller who is gone are dropped.
  void output(uint8_t b) {
    if (!connected_) return;
    if (!options_.utf8 && !options_.telnet) {
      size_t room = tx_.room();
      tx_.push(b);
      if (room <= kMaxExpansion) flush();
      return;
    }
    output_translated(&b, 1);
  }
  // How many of the next `n` bytes output_block takes now: as many as
  // output_room() would take one at a time before the ring reaches the
  // point where it writes to the connection, whatever they become. 0
  // near that point: the bytes then go one at a time.
  size_t output_block_room(size_t n) const {
    size_t size = tx_.size();
    size_t fit = size < flush_at_ ? (flush_at_ - size) / kMaxExpansion : 0;
    return n < fit ? n : fit;
  }
  // A burst for the caller, as output() one at a time would give it (a
  // UART's FIFO); n no more than output_block_room(n).
  void output_block(const uint8_t* data, size_t n) {
    if (!connected_) return;
    if (!options_.utf8 && !options_.telnet)
      tx_.push(data, n);
    else
      output_translated(data, n);
  }
  size_t output_pending() const { return tx_.size(); }
  // Hands queued output to the host now, as far as it takes it.
  void flush_output() { flush(); }
  void discard_output() { tx_.clear(); }

  // ---- modem lines
  virtual ModemInputs modem() const = 0;
  // True when modem() changes only through calls to the line (output,
  // flushes, pump, DTR) and the host's SIGHUP, which the machine follows
  // with a service: a UART then asks only after those.
  bool modem_changes_on_calls() const { return modem_changes_on_calls_; }
  // DTR from the PC. Lowering it hangs up, as a modem does.
  void set_dtr(bool on) {
    if (on == dtr_) return;
    dtr_ = on;
    dtr_changed(on);
  }
  bool dtr() const { return dtr_; }
  virtual void set_rts(bool on) { (void)on; }
  bool connected() const { return connected_; }
  // Only a serial device has a modem: its carrier may drop and come back.
  // On every other line the host's hang-up is final at once.
  virtual bool has_modem() const { return false; }

  // ---- host side
  // Moves bytes between the rings and the host; notes a caller gone.
  virtual void pump() {}
  // Descriptors whose readiness should wake an idle machine.
  virtual void wait_fds(std::vector<pollfd>& fds) { (void)fds; }
  // What the idle wait's poll found on them; the next pump() reads only
  // the descriptors it found ready.
  virtual void fds_polled(const std::vector<pollfd>& fds) { (void)fds; }
  // Puts host resources back (terminal modes). Idempotent.
  virtual void shutdown() {}

  const LineOptions& options() const { return options_; }
  // What the line is connected to, for the sysop ("telnet 127.0.0.1:2323").
  std::string description;

 protected:
  // The caller is gone: DCD drops, further output is dropped.
  virtual void hang_up() {
    connected_ = false;
    tx_.clear();
    if (machine_running()) machine().keep_ticks_on_time();  // the carrier watch sees it now
  }
  // A socket or pipe hangs up when DTR drops; a serial device passes it on.
  virtual void dtr_changed(bool on) {
    if (!on) hang_up();
  }
  // Tries to hand queued output to the host now.
  virtual void flush() {}
  // Bytes as they arrive from the connection (telnet already removed):
  // undoes the UTF-8 translation and queues them for the PC. Callers pass
  // no more than rx_.room() bytes.
  void deliver(const uint8_t* data, size_t n);
  // Bytes for the connection after translation, a burst at a time; telnet
  // lines escape here.
  virtual void emit(const uint8_t* data, size_t n);

  ByteRing rx_{kInputCapacity};
  Nanos input_char_time_;
  Nanos next_input_at_ = 0;        // the wire is free for the next byte from here
  size_t flush_at_ = kFlushChunk;  // output size at which to write to the connection
  ByteRing tx_{kOutputCapacity};
  bool connected_ = true;
  bool dtr_ = true;
  bool modem_changes_on_calls_ = false;

 private:
  void output_translated(const uint8_t* data, size_t n);
  LineOptions options_;
  // UTF-8 decoder state for input.
  uint32_t utf8_code_ = 0;
  int utf8_left_ = 0;
  uint32_t utf8_min_ = 0;  // the least code point the sequence may carry
};

// Parses and opens a line setting ("listen:127.0.0.1:2323,utf8"). On failure
// returns null and says why in *error. `name` ("COM1") is used in messages.
// A listen line returns once its caller has connected.
std::unique_ptr<Line> open_line(const std::string& setting, const std::string& name,
                                std::string* error);

// A backend that open_line does not build in (the tests' scripted line,
// pc/lines/script.h): a setting whose backend text is `name` opens
// through `make`. Adding a name again replaces its maker.
using LineMaker = std::unique_ptr<Line> (*)(const LineOptions& options);
void add_line_backend(const char* name, LineMaker make);

// Splits a setting into its backend text and options; false with *error on
// an unknown or malformed option.
bool parse_line_options(const std::string& setting, std::string* backend, LineOptions* options,
                        std::string* error);

// A line on a descriptor the host handed over (fd:N): a socket, with telnet
// when options.telnet, or a terminal, put in raw mode. Its modes go back as
// they came when the line is done. Null with *error when `fd` is not open.
std::unique_ptr<Line> open_inherited_line(int fd, LineOptions options, std::string* error);

// The host hung up the caller of every line without a modem (SIGHUP):
// their carrier drops. Called at a safe point.
void lines_hangup();

// Puts back the terminal modes and descriptor flags of stdio and inherited
// lines on a way out that skips shutdown (a crash). Safe in a signal handler.
void lines_emergency_restore();

}  // namespace pc
