// The COM ports as the machine holds them (Machine::com): the four UARTs,
// the ports of a resident INT 14h driver when one is loaded, and the line
// service's state.
#pragma once

#include "pc/drivers/driver_port.h"
#include "pc/machine.h"
#include "pc/chips/uart.h"

namespace pc {

struct ComPorts {
  Uart* uarts[4] = {};
  DriverPorts* driver_ports = nullptr;  // the FOSSIL's or DigiBoard's; null without one
  // The line service (line_service.cpp): the multiplex handler it chains
  // to, and whether a wired socket speaks telnet (PC_COMn_TELNET).
  Handler next_multiplex = nullptr;
  bool telnet[4] = {true, true, true, true};
  // The settings of lines that wait for their caller until the program
  // asks for him (Callers::kWhenAsked); empty for the others.
  std::string waiting[4];
};

// The machine's COM ports, or null (no machine, or a bare one).
inline ComPorts* running_com_ports() { return machine_running() ? machine().com : nullptr; }

}  // namespace pc
