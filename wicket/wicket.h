// WICKET, the door kit: everything an application reaches by name.
#pragma once

#include "wicket/record.h"
#include "wicket/session/session.h"
#include "wicket/terminal/terminal.h"
#include "wicket/serial/serial.h"

// The kit's version, as "1.4".
extern const char wk_kit_version[];

// Puts the whole kit back to its program-start state: the session record
// with its message tables, the terminal's state and the serial link's. For
// harnesses that run several doors in one process. Nothing is released:
// buffers and files a previous session left open stay where they are.
void wk_kit_reset(void);
