// wicket-attach PATH | --list DIR
//
// The sysop's side of a headless door: attaches this terminal to the door
// serving its console on the socket PATH (PC_CONSOLE=attach:PATH), with its
// local screen, status bar and sysop keys, until Ctrl-] detaches; or lists
// the doors serving theirs in DIR, with the caller and his minutes left.
// Exit status: 0, 1 when it cannot attach or list, 64 a usage error, 74
// when standard output cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/console/attach.h"
#include "wicket/wicket.h"

namespace {

constexpr const char* kProgram = "wicket-attach";

// An answer on standard output: 0, or 74 with the reason when it cannot be
// written (a full disk, a closed pipe).
int answered() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: standard output: %s\n", kProgram, std::strerror(errno));
  return 74;
}

int usage() {
  std::fprintf(stdout,
               "Usage: %s PATH        attach to the door serving its console on PATH\n"
               "       %s --list DIR  the doors serving theirs in DIR, with their callers\n"
               "       %s --version   the program's version\n"
               "Ctrl-] detaches; the door goes on. The manual: man wicket-attach\n",
               kProgram, kProgram, kProgram);
  return answered();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return usage();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (WICKET door kit) %s\n", kProgram, wk_kit_version);
    return answered();
  }
  if (argc == 3 && std::strcmp(argv[1], "--list") == 0) return pc::attach_list(argv[2], kProgram);
  if (argc == 2 && argv[1][0] != '-') return pc::attach_view(argv[1], kProgram);
  // One line that says what was wrong; --help has the rest.
  std::string why = argc < 2                              ? "no PATH to attach to"
                    : std::strcmp(argv[1], "--list") == 0 ? "--list takes one DIR"
                    : argv[1][0] == '-' && argc == 2      ? std::string("unknown option ") + argv[1]
                                                          : "one PATH, or --list DIR";
  std::fprintf(stderr, "%s: %s; %s --help tells more\n", kProgram, why.c_str(), kProgram);
  return 64;
}
