#include "pc/boot.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/bios/bios.h"
#include "pc/clock.h"
#include "pc/console/console.h"
#include "pc/lines/line.h"
#include "pc/services.h"
#include "pc/settings.h"

extern char** environ;

namespace pc {

volatile sig_atomic_t pending_signal = 0;

namespace {

// What the signal handlers share with the safe points: process-wide, as
// signals are.
volatile sig_atomic_t g_signals_seen = 0;
volatile sig_atomic_t g_keyboard_signals_held = 0;
// When the first signal of a burst arrived (monotonic seconds).
volatile sig_atomic_t g_first_signal_at = 0;
// Set while the PC waits for a caller: no safe point comes then.
volatile sig_atomic_t g_end_at_once = 0;
// When the last hang-up the program was told of came (monotonic seconds),
// or -1. Read and written at safe points only.
sig_atomic_t g_hangup_at = -1;

sig_atomic_t monotonic_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);  // async-signal-safe
  return sig_atomic_t(t.tv_sec);
}

void on_signal(int sig) {
  if (sig == SIGTSTP) return;  // a full-screen program is not suspended
  if ((sig == SIGINT || sig == SIGQUIT) && g_keyboard_signals_held) return;
  sig_atomic_t now = monotonic_seconds();
  if (g_end_at_once || (g_signals_seen > 0 && now - g_first_signal_at >= 2)) {
    // The program did not reach a safe point since the first signal: put
    // the terminal back from here and go.
    console_emergency_restore();
    lines_emergency_restore();
    _exit(128 + sig);
  }
  // A host sends SIGHUP and SIGTERM back to back; the later one counts, and
  // the next safe point still shuts down properly (lines and console).
  if (g_signals_seen == 0) g_first_signal_at = now;
  g_signals_seen = 1;
  // A hang-up never takes the place of a request to end.
  if (sig != SIGHUP || pending_signal == 0) pending_signal = sig;
}

// A crash: put the terminal back, then die of the signal as before.
void on_fault(int sig) {
  console_emergency_restore();
  lines_emergency_restore();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void set_hangup_handler(void (*handler)()) { machine().hangup_handler = handler; }

void hold_keyboard_signals(bool held) { g_keyboard_signals_held = held ? 1 : 0; }

void end_at_once_on_signal(bool on) { g_end_at_once = on ? 1 : 0; }

Settings settings_from_environment() {
  Settings settings;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "PC_", 3) != 0) continue;
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    settings.emplace_back(std::string(*e, size_t(eq - *e)), std::string(eq + 1));
  }
  return settings;
}

void boot(const Settings& settings, Callers callers) {
  shutdown();
  auto m = std::make_unique<Machine>();
  m->settings = settings;
  m->callers_when_asked = callers == Callers::kWhenAsked;
  std::string problem;
  std::unique_ptr<Clock> clock = make_clock(m->setting("PC_CLOCK"), &problem);
  if (!clock) throw BootError("PC_CLOCK", problem);
  m->set_clock(std::move(clock));
  install_machine(std::move(m));
  try {
    Machine& mm = machine();
    install_bios(mm);
    install_console(mm);
    install_dos(mm);
    install_com_ports(mm);
    console_start();
    // A program starts with interrupts enabled.
    mm.set_interrupt_flag(true);
  } catch (...) {
    shutdown();
    throw;
  }
}

void shutdown() {
  if (!machine_running()) return;
  const auto& devices = machine().devices();
  for (size_t i = devices.size(); i-- > 0;) devices[i]->shutdown();
  std::unique_ptr<Machine> gone = take_machine();
  gone.reset();
}

void install_signal_handlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&sa.sa_mask, sig);  // one at a time
  sa.sa_flags = 0;  // no SA_RESTART: a signal ends an idle wait at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // Caught rather than ignored, so a child program gets them as usual.
  sigaction(SIGQUIT, &sa, nullptr);
  sigaction(SIGTSTP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a caller gone mid-write is a line event
  sa.sa_handler = on_fault;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

void handle_pending_signal() {
  int sig = pending_signal;
  pending_signal = 0;
  Machine& m = machine();
  if (sig == SIGHUP && m.hangup_handler) {
    g_hangup_at = g_first_signal_at;
    g_signals_seen = 0;
    m.hangup_handler();
    return;
  }
  // A request to end that follows a hang-up at once (hosts send SIGHUP and
  // SIGTERM back to back) is part of it: the program is already ending,
  // and may have put DOS's own Ctrl-Break handler back, which would end it
  // on the spot with its work half done.
  if (g_hangup_at >= 0 && monotonic_seconds() - g_hangup_at < 2) {
    g_signals_seen = 0;
    return;
  }
  // The first request to end reaches the program as Ctrl-Break, so a door
  // closes as it would for its sysop and hands its files back; a later one
  // ends the program here.
  if (!m.break_requested) {
    m.break_requested = true;
    keyboard_request_break(128 + sig);
    return;
  }
  // A host's SIGHUP and SIGTERM sent back to back are one request, however
  // the safe points fell between them: the door is already closing.
  if (monotonic_seconds() - g_first_signal_at < 2) return;
  pc::exit(128 + sig);
}

[[noreturn]] void exit(int code) {
  shutdown();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

namespace {
// The program's name for its messages: as it was started, or, started
// without one, its executable's.
std::string program_name(int argc, char** argv) {
  std::string path = argc > 0 && argv[0] ? argv[0] : "";
  if (path.empty()) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    path = n > 0 ? std::string(exe, size_t(n)) : "program";
  }
  return path.substr(path.find_last_of('/') + 1);
}
}  // namespace

int run(int argc, char** argv, int (*program)(int argc, char** argv)) {
  return run(argc, argv, program, Callers::kAtBoot);
}

int run(int argc, char** argv, int (*program)(int argc, char** argv), Callers callers) {
  const std::string name = program_name(argc, argv);
  try {
    Settings settings = settings_from_environment();
    // A name the PC does not read is a slip the sysop wants to hear of; the
    // program still runs, as it would have without the setting.
    for (const auto& warning : check_setting_names(settings))
      std::fprintf(stderr, "%s: %s\n", name.c_str(), warning.c_str());
    boot(settings, callers);
  } catch (const BootError& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    std::exit(EXIT_BAD_SETTING);
  }
  install_signal_handlers();
  int code = program(argc, argv);
  pc::exit(code);
}

}  // namespace pc
