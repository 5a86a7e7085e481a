// Compiles the kit interface on its own, so that it stays self-contained,
// and holds the kit's version.
#include "wicket/wicket.h"

const char wk_kit_version[] = WICKET_VERSION;
