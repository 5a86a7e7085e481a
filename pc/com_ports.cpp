// The COM ports: a UART for each of COM1-COM4 at its base and IRQ, wired to
// the line its PC_COMn setting names, the FOSSIL or DigiBoard driver on
// INT 14h when PC_FOSSIL or PC_DIGIBOARD asks for one, and the line service
// through which a program wires a port that has nothing on its line.
#include "pc/com_ports.h"

#include <cstdio>
#include <memory>
#include <string>

#include "pc/bios/bios.h"
#include "pc/chips/uart.h"
#include "pc/drivers/digiboard.h"
#include "pc/drivers/fossil.h"
#include "pc/services.h"

namespace pc {

namespace {

std::string com_setting(int n, const char* suffix = "") {
  return "PC_COM" + std::to_string(n) + suffix;
}

// 1 or 0; unset gives `unset`. `one` says what 1 means, for the message.
bool parse_flag(const Machine& m, const std::string& name, const char* one, bool unset = false) {
  std::string v = m.setting(name);
  if (v.empty()) return unset;
  if (v == "0") return false;
  if (v == "1") return true;
  throw BootError(name, "\"" + v + "\" should be 1 (" + one + ") or 0");
}

// A port address as the _BASE settings take it: 3F8h.
std::string hex_port(uint16_t port) {
  char text[8];
  std::snprintf(text, sizeof text, "%Xh", port);
  return text;
}

uint16_t parse_base(const std::string& name, const std::string& text) {
  std::string t = text;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
  if (t.size() > 2 && (t.back() == 'h' || t.back() == 'H')) t.pop_back();
  if (t.empty() || t.size() > 4 ||
      t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw BootError(name, "\"" + text + "\" is not a port address in hexadecimal (like 2E8)");
  unsigned long v = std::stoul(t, nullptr, 16);
  if (v < 0x100 || v > 0xFFF8) throw BootError(name, "port " + text + " is outside 100h-FFF8h");
  return uint16_t(v);
}

int parse_irq(const std::string& name, const std::string& text) {
  if (text.empty() || text.size() > 2 ||
      text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) > 15)
    throw BootError(name, "\"" + text + "\" is not an IRQ from 0 to 15");
  return std::stoi(text);
}

}  // namespace

Uart* com_uart(int n) {
  ComPorts* com = running_com_ports();
  return com && n >= 1 && n <= 4 ? com->uarts[n - 1] : nullptr;
}

Line* com_line(int n) {
  ComPorts* com = running_com_ports();
  if (!com || n < 1 || n > 4) return nullptr;
  if (com->driver_ports) return com->driver_ports->port(uint16_t(n - 1))->line.get();
  return com->uarts[n - 1] ? com->uarts[n - 1]->line() : nullptr;
}

DriverPorts& loaded_driver_ports() { return *machine().com->driver_ports; }

bool attach_com_line(int n, std::unique_ptr<Line>& line) {
  if (!com_uart(n) || com_line(n)) return false;
  // The host's SIGHUP is the caller hanging up on every line without a
  // modem (a serial device's caller hangs up through its modem).
  if (!line->has_modem()) set_hangup_handler(lines_hangup);
  ComPorts* com = running_com_ports();
  if (com->driver_ports)
    com->driver_ports->port(uint16_t(n - 1))->line = std::move(line);
  else
    com->uarts[n - 1]->attach(std::move(line));
  return true;
}

void install_com_ports(Machine& m) {
  // Every setting is checked before any line is opened: a bad one stops
  // boot with nothing touched and no caller kept waiting.
  UartKind kind = UartKind::k16550A;
  std::string kind_text = m.setting("PC_UART");
  if (!kind_text.empty() && !parse_uart_kind(kind_text, &kind))
    throw BootError("PC_UART", "\"" + kind_text + "\" should be 8250, 16450 or 16550A");
  bool fossil = parse_flag(m, "PC_FOSSIL", "load the driver");
  bool digiboard = parse_flag(m, "PC_DIGIBOARD", "load the driver");
  if (fossil && digiboard)
    throw BootError("PC_DIGIBOARD", "only one INT 14h driver can be loaded (PC_FOSSIL is 1)");

  ComResources res[4];
  for (int i = 0; i < 4; ++i) {
    res[i] = STANDARD_COM[i];
    std::string base = m.setting(com_setting(i + 1, "_BASE"));
    std::string irq = m.setting(com_setting(i + 1, "_IRQ"));
    if (!base.empty()) res[i].base = parse_base(com_setting(i + 1, "_BASE"), base);
    if (!irq.empty()) res[i].irq = uint8_t(parse_irq(com_setting(i + 1, "_IRQ"), irq));
    for (int j = 0; j < i; ++j)
      if (res[j].base == res[i].base)
        throw BootError(com_setting(i + 1, "_BASE"),
                        "COM" + std::to_string(i + 1) + " and COM" + std::to_string(j + 1) +
                            " cannot share port " + hex_port(res[i].base));
  }
  // Whether the door speaks telnet on a connection a program wires to a
  // port through the line service (a host that strips telnet says 0).
  bool telnet[4];
  for (int i = 0; i < 4; ++i)
    telnet[i] = parse_flag(m, com_setting(i + 1, "_TELNET"), "the door handles telnet", true);
  std::string settings[4];
  for (int i = 0; i < 4; ++i) {
    settings[i] = m.setting(com_setting(i + 1));
    if (settings[i].empty()) continue;
    std::string backend, error;
    LineOptions options;
    if (!parse_line_options(settings[i], &backend, &options, &error))
      throw BootError(com_setting(i + 1), error);
  }
  int stdio_lines = 0;
  bool host_lines = false;  // a line on stdio or on a descriptor the host handed over
  for (int i = 0; i < 4; ++i) {
    if (settings[i].rfind("fd:", 0) == 0) host_lines = true;
    if (settings[i] != "stdio" && settings[i].rfind("stdio,", 0) != 0) continue;
    host_lines = true;
    if (++stdio_lines > 1)
      throw BootError(com_setting(i + 1), "only one COM port can have the caller on stdio");
  }

  // A line that waits for its caller waits when the program asks, if it
  // says it will: its setting is kept and the line opened then.
  std::string waiting[4];
  for (int i = 0; i < 4; ++i) {
    std::string backend, error;
    LineOptions options;
    if (!m.callers_when_asked || settings[i].empty() ||
        !parse_line_options(settings[i], &backend, &options, &error))
      continue;
    if (backend.rfind("listen:", 0) == 0 || backend == "pty") waiting[i] = settings[i];
  }
  std::unique_ptr<Line> lines[4];
  for (int i = 0; i < 4; ++i) {
    if (settings[i].empty() || !waiting[i].empty()) continue;
    std::string error;
    lines[i] = open_line(settings[i], "COM" + std::to_string(i + 1), &error);
    if (!lines[i]) {
      for (auto& l : lines)
        if (l) l->shutdown();
      throw BootError(com_setting(i + 1), error);
    }
  }

  ComPorts* com = m.com = m.keep(std::make_unique<ComPorts>());
  for (int i = 0; i < 4; ++i) com->telnet[i] = telnet[i];
  for (int i = 0; i < 4; ++i) com->waiting[i] = waiting[i];
  for (int i = 0; i < 4; ++i) {
    auto uart = std::make_unique<Uart>(m, res[i].base, res[i].irq, kind);
    m.map_ports(res[i].base, UART_PORTS, uart.get());
    // As the BIOS lists the serial ports it found at power-on.
    uint8_t* entry = bios_data(m) + BDA_COM_BASES + 2 * i;
    entry[0] = uint8_t(res[i].base);
    entry[1] = uint8_t(res[i].base >> 8);
    m.add_device(uart.get());
    com->uarts[i] = m.keep(std::move(uart));
  }
  if (fossil || digiboard) {
    auto ports = std::make_unique<DriverPorts>();
    m.add_device(ports.get());
    com->driver_ports = m.keep(std::move(ports));
  }
  for (int i = 0; i < 4; ++i)
    if (lines[i]) attach_com_line(i + 1, lines[i]);
  if (fossil)
    install_fossil(m);
  else if (digiboard)
    install_digiboard(m);
  if (host_lines) set_hangup_handler(lines_hangup);
  install_line_service(m);
}

}  // namespace pc
