// Running a program and waiting for it, as DOS's EXEC does. The program
// gets the sysop's real terminal for as long as it runs. A name without a
// folder is searched along PATH; one with a drive or folder goes through
// the DOS path rules. No name ever passes through a shell.
//
// The program's standard input and output are the sysop's terminal: the
// console's own when PC_CONSOLE names one, never a caller's line on stdio
// (with no terminal for the sysop the program gets the null device).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/host_console.h"

extern char** environ;

namespace pc {

namespace {

bool names_a_folder(const char* program) {
  return std::strchr(program, '/') || std::strchr(program, '\\') ||
         (program[0] && program[1] == ':');
}

// Ctrl-C at the terminal belongs to the program while it runs: the door
// ignores it (as system(3) does) and the program gets the default action.
struct IgnoreTerminalSignals {
  struct sigaction old_int {}, old_quit {};
  IgnoreTerminalSignals() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &old_int);
    sigaction(SIGQUIT, &ign, &old_quit);
  }
  ~IgnoreTerminalSignals() {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
  }
};

int run_and_wait(const std::string& path, bool search, const char* const argv[]) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  HostConsole* host = host_console();
  std::string terminal = host ? host->program_terminal() : "";
  if (!terminal.empty()) {
    posix_spawn_file_actions_addopen(&files, 0, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&files, 0, 1);
    posix_spawn_file_actions_adddup2(&files, 0, 2);
  }

  IgnoreTerminalSignals quiet;
  pid_t pid;
  char* const* args = const_cast<char* const*>(argv);
  int err = search ? posix_spawnp(&pid, path.c_str(), &files, &attr, args, environ)
                   : posix_spawn(&pid, path.c_str(), &files, &attr, args, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    dos::set_last_error(err == ENOENT ? dos::kErrFileNotFound : dos::error_from_errno(err));
    return -1;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);  // ended by a signal, as a shell reports it
}

}  // namespace

int spawn(const char* program, const char* const argv[]) {
  dos::enter();
  if (!program || !*program) {
    dos::set_last_error(dos::kErrFileNotFound);
    return -1;
  }
  std::string path = program;
  bool search = !names_a_folder(program);
  if (!search) {
    dos::HostPath p = dos::resolve_path(program);
    if (p.error || p.device != dos::Device::kNone) {
      dos::set_last_error(p.error ? p.error : dos::kErrAccessDenied);
      return -1;
    }
    path = p.path;
  }
  std::vector<const char*> args;
  if (argv && argv[0]) {
    for (const char* const* a = argv; *a; ++a) args.push_back(*a);
  } else {
    args.push_back(program);
  }
  args.push_back(nullptr);

  HostConsole* host = host_console();
  if (host) host->release();
  int result = run_and_wait(path, search, args.data());
  if (host) host->reacquire();
  return result;
}

}  // namespace pc
