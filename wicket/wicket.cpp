// Compiles the kit interface on its own, so that it stays self-contained;
// holds the kit's version and its reset.
#include "wicket/wicket.h"

#include <memory>

const char wk_kit_version[] = WICKET_VERSION;

namespace {
// A subsystem's state made anew in its place, so its members take their
// program-start values and the record's tables point into it again.
template <typename State>
void renew(State& state) {
  std::destroy_at(&state);
  std::construct_at(&state);
}
}  // namespace

void wk_kit_reset(void) {
  renew(wk_session);
  renew(wk_terminal);
  renew(wk_serial);
}
