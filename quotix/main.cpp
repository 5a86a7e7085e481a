// QUOTIX: boots the virtual PC and runs the door in it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "quotix/run.h"

int main(int argc, char** argv) {
  // A sysop's question is answered before the PC starts, on standard
  // output whatever the PC_ settings say (headless, or one that is wrong).
  std::string answer = sysop_answer(argc, argv);
  if (!answer.empty()) {
    bool written = std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size();
    if (std::fflush(stdout) != 0 || !written) {
      std::fprintf(stderr, "quotix: standard output: %s\n", std::strerror(errno));
      return 74;
    }
    return 0;
  }
  // The caller on a listen: or pty line is waited for only once the run
  // has been found servable (refuse_unservable_run).
  return pc::run(argc, argv, quotix_main, pc::Callers::kWhenAsked);
}
