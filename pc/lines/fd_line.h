// Lines over host file descriptors, one class per backend behind the Line
// interface: a socket (listen, connect, fd:N), the program's stdio (or
// another pipe or file it was handed), a serial device or terminal, and
// our end of a pseudo-terminal. FdLine holds what they share: moving bytes
// between the rings and the descriptors, telnet, raw mode, and putting a
// descriptor someone else handed us back as it came.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <memory>

#include "pc/lines/line.h"
#include "pc/lines/telnet.h"

namespace pc {

class FdLine : public Line {
 public:
  ~FdLine() override;

  ModemInputs modem() const override;
  void pump() override;
  void wait_fds(std::vector<pollfd>& fds) override;
  void fds_polled(const std::vector<pollfd>& fds) override;
  void shutdown() override;

  // Sends our telnet negotiation (telnet lines only).
  void start_telnet();
  // The descriptor was handed to us: its modes are put back when we are
  // done, as the one who handed it over still uses it, and the host's
  // SIGHUP (lines_hangup) is its caller hanging up.
  void mark_inherited();
  // Puts a terminal on rfd into raw mode and restores it at shutdown.
  bool make_raw(std::string* error);
  int read_fd() const { return rfd_; }
  // Binary mode agreed both ways (telnet lines).
  bool telnet_binary() const { return telnet_ && telnet_->binary_in() && telnet_->binary_out(); }
  bool telnet_binary_out() const { return telnet_ && telnet_->binary_out(); }

 protected:
  // Takes ownership of the descriptors (a backend that does not own them
  // says so in owns_fds). `nonblocking`: switch them to non-blocking (a
  // socket is read and written with MSG_DONTWAIT instead, as its flags
  // belong to an open file a BBS that handed it over still uses).
  FdLine(int rfd, int wfd, LineOptions options, bool nonblocking);

  // ---- what a backend does its own way
  virtual ssize_t read_some(uint8_t* buf, size_t n) { return ::read(rfd_, buf, n); }
  virtual ssize_t write_some(const uint8_t* buf, size_t n) { return ::write(wfd_, buf, n); }
  // After the bytes have moved: what the backend watches besides them.
  virtual void after_pump() {}
  // The terminal modes a raw backend adds beside cfmakeraw; false with
  // *error when they cannot be had.
  virtual bool raw_modes(termios& raw, std::string* error) {
    (void)raw;
    (void)error;
    return true;
  }
  virtual bool owns_fds() const { return true; }
  // A write to a reader who is gone must show as a hang-up, not kill us.
  static void ignore_sigpipe();
  // The host hung up this line's caller (lines_hangup).
  bool host_hung_up() const;
  // The host's SIGHUP is this line's caller hanging up, for good.
  void hang_up_on_sighup();
  void flush() override;
  void emit(const uint8_t* data, size_t n) override;
  void close_fds();

  // True when poll has found `fd` ready since the last pump, or when no
  // poll has looked since (a pump while the program runs reads anyway).
  bool ready_after_poll(int fd) const;
  bool polled_ = false;  // an idle wait's poll has looked since the last pump

  int rfd_;
  int wfd_;
  bool restore_flags_ = false;       // the descriptors are shared with whoever started us
  bool hangs_up_on_sighup_ = false;  // every line without a modem: SIGHUP drops DCD
  int saved_rfl_ = -1;
  int saved_wfl_ = -1;

 private:
  static void telnet_data(void* self, const uint8_t* data, size_t n);
  static void telnet_wire(void* self, const uint8_t* data, size_t n);
  // Hands what the ring still holds to the connection, waiting while it
  // takes bytes; gives up after kCloseFlushMs in which it takes none.
  void deliver_pending_output();
  static constexpr int kCloseFlushMs = 1000;

  std::unique_ptr<TelnetSession> telnet_;
  bool raw_ = false;
  std::vector<int> ready_fds_;  // what the last idle wait found ready
  struct termios saved_tio_ {};
};

// TCP or a socketpair: DCD while the peer is there.
class SocketLine : public FdLine {
 public:
  SocketLine(int fd, LineOptions options);
  ~SocketLine() override;
  void pump() override;
  void wait_fds(std::vector<pollfd>& fds) override;
  // A listening socket whose further callers are turned away, when poll
  // finds one waiting.
  void refuse_callers_on(int listen_fd) { listen_fd_ = listen_fd; }

 protected:
  ssize_t read_some(uint8_t* buf, size_t n) override;
  ssize_t write_some(const uint8_t* buf, size_t n) override;
  void after_pump() override;
  void hang_up() override;

 private:
  void refuse_waiting_callers();
  void close_listener();
  int listen_fd_ = -1;
};

// The program's stdin and stdout, or another pipe or file it was handed:
// DCD until end of file or the host's SIGHUP. Stdio is not ours to close.
class StdioLine : public FdLine {
 public:
  StdioLine(int rfd, int wfd, LineOptions options);

 protected:
  bool owns_fds() const override { return false; }
};

// A serial device (or a terminal the host handed over): the real modem
// lines when it has them; DTR goes to the modem, which hangs up by itself.
class DeviceLine : public FdLine {
 public:
  DeviceLine(int fd, LineOptions options);
  ModemInputs modem() const override;
  // A terminal without modem lines (a pty the host handed over) has none.
  bool has_modem() const override { return has_modem_ioctl_; }
  void set_rts(bool on) override;

 protected:
  void dtr_changed(bool on) override;
  void after_pump() override;
  bool raw_modes(termios& raw, std::string* error) override;

 private:
  bool has_modem_ioctl_ = false;
  int modem_bits_ = 0;  // the modem lines as TIOCMGET last read them
};

// Our end of a pseudo-terminal: DCD while a terminal holds the other end.
class PtyLine : public FdLine {
 public:
  PtyLine(int master, LineOptions options);

 protected:
  void hang_up() override;
};

// Sets O_NONBLOCK on a descriptor; its flags before go to *saved if given.
void set_nonblocking(int fd, int* saved);

// A TCP listener for one caller. listen_socket returns the descriptor or -1.
int listen_socket(const std::string& addr, int port, std::string* error);
int listen_port(int fd);  // the port a listener is bound to
// Waits for the caller and returns a telnet line on the connection.
std::unique_ptr<SocketLine> accept_telnet_caller(int listen_fd, LineOptions options);
// Connects within timeout_ms; a host that refuses or does not answer in
// time gives -1 and says so in *error.
constexpr int kConnectTimeoutMs = 15000;
int connect_socket(const std::string& host, int port, std::string* error,
                   int timeout_ms = kConnectTimeoutMs);

}  // namespace pc
