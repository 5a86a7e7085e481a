// The DOS program's standard error on the host. What the runtime writes
// to handle 2 shows on the PC's screen like any console output (through
// INT 21h and whatever hooks it), and each line of it also reaches the
// host, where the sysop reads it:
//  - on the host's standard error at once, as a Linux line (CR LF -> LF);
//  - not again when the console echoes the screen, in line mode, onto the
//    very terminal that standard error is: the sysop sees it there once;
//  - and never also on the program's own standard output when that is
//    another file: the line echo leaves it out (console_stderr_writing);
//  - held while the console is full screen on that terminal (writing there
//    would garble the picture) and written once the terminal is restored,
//    when the program ends, so it stays readable below the shell prompt;
//  - to syslog when a COM port's caller is on stdio and standard error is
//    that same pipe or terminal: it belongs to the caller, who must not
//    read the door's complaints; a host that wants them keeps stderr apart
//    (2>>file in the door's start script).
#include "pc/console/stderr_relay.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc/console/console.h"
#include "pc/dos/dos.h"

namespace pc {

bool same_file(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

namespace {

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;  // nowhere left to say it
    done += size_t(n);
  }
}

void emit(const std::string& line) {
  switch (console_shows(STDERR_FILENO)) {
    case ConsoleShows::kEchoes:
      return;
    case ConsoleShows::kFullScreen:
      dos::state().stderr_held.push_back(line);
      return;
    case ConsoleShows::kNothing:
      break;
  }
  if (caller_on_stdio() &&
      (same_file(STDERR_FILENO, STDIN_FILENO) || same_file(STDERR_FILENO, STDOUT_FILENO))) {
    syslog(LOG_ERR, "%.*s", int(line.size() - 1), line.c_str());
    return;
  }
  write_all(STDERR_FILENO, line);
}

}  // namespace

void stderr_relay_write(const uint8_t* data, size_t n) {
  std::string& partial = dos::state().stderr_partial;
  for (size_t i = 0; i < n; ++i) {
    char c = char(data[i]);
    if (c != '\n') {
      partial += c;
      continue;
    }
    if (!partial.empty() && partial.back() == '\r') partial.pop_back();
    emit(partial + "\n");
    partial.clear();
  }
}

void stderr_relay_notice(const std::string& line) { emit(line + "\n"); }

void stderr_relay_release() {
  dos::State& dos = dos::state();
  if (!dos.stderr_partial.empty()) {
    dos.stderr_partial += '\n';
    emit(dos.stderr_partial);
    dos.stderr_partial.clear();
  }
  for (const std::string& line : dos.stderr_held) write_all(STDERR_FILENO, line);
  dos.stderr_held.clear();
}

}  // namespace pc
