// The terminal's state, with its program-start values in place before any
// constructor runs.
#include "wicket/terminal/terminal.h"

constinit wk_terminal_state wk_terminal;
