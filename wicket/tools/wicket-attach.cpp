// wicket-attach PATH | --list DIR
//
// The sysop's side of a headless door: attaches this terminal to the door
// serving its console on the socket PATH (PC_CONSOLE=attach:PATH), with its
// local screen, status bar and sysop keys, until Ctrl-] detaches; or lists
// the doors serving theirs in DIR, with the caller and his minutes left.
// Exit status: 0, 1 when it cannot attach or list, 64 a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/console/attach.h"

namespace {

constexpr const char* kProgram = "wicket-attach";

int usage(FILE* out, int status) {
  std::fprintf(out,
               "Usage: %s PATH        attach to the door serving its console on PATH\n"
               "       %s --list DIR  the doors serving theirs in DIR, with their callers\n"
               "Ctrl-] detaches; the door goes on. The manual: man wicket-attach\n",
               kProgram, kProgram);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return usage(stdout, 0);
  if (argc == 3 && std::strcmp(argv[1], "--list") == 0) return pc::attach_list(argv[2], kProgram);
  if (argc == 2 && argv[1][0] != '-') return pc::attach_view(argv[1], kProgram);
  return usage(stderr, 64);
}
