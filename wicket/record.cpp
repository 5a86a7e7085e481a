// The door session record, with its program-start values in place before
// any constructor runs.
#include "wicket/record.h"

constinit wk_session_record wk_session;
