// Lines over host file descriptors: sockets (listen, connect, fd:N), the
// program's own stdin/stdout, serial devices and pseudo-terminals.
#pragma once

#include <termios.h>

#include <memory>

#include "pc/lines/line.h"
#include "pc/lines/telnet.h"

namespace pc {

enum class FdKind {
  kSocket,     // TCP or a socketpair: DCD while the peer is there
  kStdio,      // stdin/stdout: DCD until EOF or SIGHUP
  kDevice,     // a serial device: the real modem lines when it has them
  kPtyMaster,  // our end of a pty: DCD while a terminal holds the other end
};

class FdLine : public Line {
 public:
  // Takes ownership of the descriptors (except for stdio).
  FdLine(int rfd, int wfd, FdKind kind, LineOptions options);
  ~FdLine() override;

  ModemInputs modem() const override;
  void set_rts(bool on) override;
  void pump() override;
  void wait_fds(std::vector<pollfd>& fds) override;
  void shutdown() override;

  // Sends our telnet negotiation (telnet lines only).
  void start_telnet();
  // A listening socket whose further callers are turned away.
  void refuse_callers_on(int listen_fd) { listen_fd_ = listen_fd; }
  // The descriptor was handed to us: its modes are put back when we are
  // done, as the one who handed it over still uses it, and the host's
  // SIGHUP (lines_hangup) is its caller hanging up.
  void mark_inherited();
  // Puts a terminal on rfd into raw mode and restores it at shutdown.
  bool make_raw(std::string* error);
  int read_fd() const { return rfd_; }
  // Binary mode agreed both ways (telnet lines).
  bool telnet_binary() const { return telnet_ && telnet_->binary_in() && telnet_->binary_out(); }

 protected:
  void hang_up() override;
  void dtr_changed(bool on) override;
  void flush() override;
  void emit(const uint8_t* data, size_t n) override;

 private:
  static void telnet_data(void* self, const uint8_t* data, size_t n);
  static void telnet_wire(void* self, const uint8_t* data, size_t n);
  void close_fds();
  void refuse_waiting_callers();
  // Hands what the ring still holds to the connection, waiting while it
  // takes bytes; gives up after kCloseFlushMs in which it takes none.
  void deliver_pending_output();
  static constexpr int kCloseFlushMs = 1000;

  int rfd_;
  int wfd_;
  FdKind kind_;
  std::unique_ptr<TelnetSession> telnet_;
  int listen_fd_ = -1;
  // Serial devices: the modem lines as TIOCMGET last read them.
  bool has_modem_ioctl_ = false;
  int modem_bits_ = 0;
  bool restore_flags_;  // the descriptors are shared with whoever started us
  bool hangs_up_on_sighup_;  // stdio and inherited lines: SIGHUP drops DCD
  bool raw_ = false;
  struct termios saved_tio_ {};
  int saved_rfl_ = -1;
  int saved_wfl_ = -1;
};

// A TCP listener for one caller. listen_socket returns the descriptor or -1.
int listen_socket(const std::string& addr, int port, std::string* error);
int listen_port(int fd);  // the port a listener is bound to
// Waits for the caller and returns a telnet line on the connection.
std::unique_ptr<FdLine> accept_telnet_caller(int listen_fd, LineOptions options);
// Connects within timeout_ms; a host that refuses or does not answer in
// time gives -1 and says so in *error.
constexpr int kConnectTimeoutMs = 15000;
int connect_socket(const std::string& host, int port, std::string* error,
                   int timeout_ms = kConnectTimeoutMs);

}  // namespace pc
