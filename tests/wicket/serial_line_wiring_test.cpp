// COM1 put on the connection a host handed over, as DOOR32.SYS names it:
// through the PC's line service, with an explicit PC_COM1 winning.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pc/hardware.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "pc/chips/uart.h"
#include "wicket/wicket.h"

namespace {

TEST(LineWiring, HandleWiredExplicitLineWinsAndRefusalsSayWhy) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const struct {
    const char* name;
    pc::testing::Settings settings;
    int32_t handle;
    int16_t result;
    uint16_t error;
    uint16_t socket = 1;  // comm type 2 (a telnet socket); 0: comm type 1 (serial)
  } cases[] = {
      {"explicit PC_COM1", {{"PC_COM1", "script"}}, sv[0], 0, 0},
      {"no handle", {}, -1, WK_OPEN_LINE_UNUSABLE, pc::LINE_ERR_NOT_OPEN},
      {"a handle past 16 bits", {}, 70000, WK_OPEN_LINE_UNUSABLE, pc::LINE_ERR_NOT_OPEN},
      {"a pipe for a socket", {}, pipe_fds[0], WK_OPEN_LINE_UNUSABLE, pc::LINE_ERR_NOT_SOCKET},
      {"a pipe for a serial line", {}, pipe_fds[0], WK_OPEN_LINE_UNUSABLE,
       pc::LINE_ERR_NOT_SERIAL, 0},
      {"a socket for a serial line", {}, sv[0], WK_OPEN_LINE_UNUSABLE, pc::LINE_ERR_NOT_SERIAL,
       0},
      // The door's own standard streams are never the caller's, whatever
      // they are: a host whose stdio is the caller says PC_COM1=stdio.
      {"standard input", {}, 0, WK_OPEN_LINE_UNUSABLE, pc::LINE_ERR_STDIO},
      {"standard output as serial", {}, 1, WK_OPEN_LINE_UNUSABLE, pc::LINE_ERR_STDIO, 0},
      {"the socket", {}, sv[0], 0, 0},  // last: the line takes the descriptor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::testing::boot(c.settings);
    wk_kit_reset();
    pc::Line* before = pc::com_line(1);
    EXPECT_EQ(wk_wire_com_handle(1, c.handle, c.socket), c.result);
    EXPECT_EQ(wk_wire_error, c.error);
    if (c.result == 0 && !before) {
      ASSERT_NE(pc::com_line(1), nullptr);
      EXPECT_EQ(wk_com_modem_inputs(1) & pc::MSR_DCD, pc::MSR_DCD);
    } else {
      EXPECT_EQ(pc::com_line(1), before);
    }
  }
  pc::testing::shutdown();
  for (int fd : {sv[1], pipe_fds[0], pipe_fds[1]}) close(fd);
}

}  // namespace
