// A caller pastes a long line, then Enter, at the line editor and at the
// Enter prompt: every character is taken and echoed, and the Enter ends
// the prompt, whatever UART the port has or driver reaches it, on a line
// at full speed (the caller's bytes come at 115200 bps) and a paced one.
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

struct Port {
  const char* name;
  DoorSetup setup;
};
// Shown by name when a case fails.
void PrintTo(const Port& p, std::ostream* os) { *os << p.name; }

class Paste : public TerminalTest, public ::testing::WithParamInterface<Port> {
 protected:
  void SetUp() override { open_door(GetParam().setup); }
};

std::string pasted(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text.push_back(char('!' + i % 94));
  return text;
}

TEST_P(Paste, EveryCharacterArrivesAndTheEnterIsTaken) {
  for (size_t size : {97, 150, 200, 1000}) {
    SCOPED_TRACE(size);
    std::string text = pasted(size);
    caller()->send(text + "\r");
    char line[1025];
    wk_input(line, 1024);
    EXPECT_EQ(wk_DUMP_USER, 0);
    EXPECT_EQ(std::string(line), text);
    EXPECT_EQ(sent(), text);  // every character echoed

    caller()->send(text + "\r");
    pc::Nanos start = pc::testing::now();
    wk_force_enter();
    EXPECT_EQ(wk_DUMP_USER, 0);  // the Enter ended it, not the idle limit
    EXPECT_LT(pc::testing::now() - start, pc::kSecond * 10);
    sent();
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, Paste,
                         ::testing::Values(Port{"Uart8250", DoorSetup{.uart = "8250"}},
                                           Port{"Uart16450", DoorSetup{.uart = "16450"}},
                                           Port{"Uart16550A", DoorSetup{.uart = "16550A"}},
                                           Port{"Uart16550APaced",
                                                DoorSetup{.com1 = "script,baud=9600"}},
                                           Port{"Fossil", DoorSetup{.fossil = true}},
                                           Port{"Digiboard", DoorSetup{.digiboard = true}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace terminal_test
