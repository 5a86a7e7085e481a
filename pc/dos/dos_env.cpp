// The DOS environment is the host's, with COMSPEC present as on every DOS
// machine: when the host has none, the sysop's login shell stands in.
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/dos/dos.h"

namespace pc {

namespace {
const char* default_comspec() {
  const char* shell = ::getenv("SHELL");
  return shell && *shell ? shell : "/bin/sh";
}
}  // namespace

namespace dos {
// Puts COMSPEC into the environment, so programs run from the door see it.
void provide_comspec() {
  const char* c = ::getenv("COMSPEC");
  if (!c || !*c) ::setenv("COMSPEC", default_comspec(), 1);
}
}  // namespace dos

const char* getenv(const char* name) {
  if (!name) return nullptr;
  const char* v = ::getenv(name);
  if (std::strcmp(name, "COMSPEC") == 0 && (!v || !*v)) return default_comspec();
  return v;
}

}  // namespace pc
