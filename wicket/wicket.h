// WICKET, the door kit: everything an application reaches by name.
#pragma once

#include "wicket/record.h"
#include "wicket/session/session.h"
#include "wicket/terminal/terminal.h"
#include "wicket/serial/serial.h"

// The kit's version, as "1.4".
extern const char wk_kit_version[];
