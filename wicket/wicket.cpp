// Compiles the kit interface on its own, so that it stays self-contained.
#include "wicket/wicket.h"
