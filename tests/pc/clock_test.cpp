// PC_CLOCK: the host clock and the virtual clock with its start date.
#include "pc/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "pc/testing.h"

namespace {

TEST(ClockSetting, ValuesAndTheirClocks) {
  struct Case {
    const char* value;
    bool ok;
    bool is_virtual = false;
    int64_t start = 0;  // local seconds at machine time 0, virtual only
  } cases[] = {
      {.value = "", .ok = true},
      {.value = "host", .ok = true},
      {.value = "virtual",
       .ok = true,
       .is_virtual = true,
       .start = 1718452800},  // 2024-06-15T12:00
      {.value = "virtual:1999-12-31T23:59:30", .ok = true, .is_virtual = true, .start = 946684770},
      {.value = "virtual:2024-02-29T00:00:00", .ok = true, .is_virtual = true, .start = 1709164800},
      {.value = "virtual:2023-02-29T00:00:00", .ok = false},  // no such day
      {.value = "virtual:2024-13-01T00:00:00", .ok = false},
      {.value = "virtual:2024-06-15 12:00:00", .ok = false},
      {.value = "virtual:2024-06-15T12:00", .ok = false},
      {.value = "virtual:", .ok = false},
      {.value = "virtually", .ok = false},
      {.value = "fast", .ok = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string problem;
    auto clock = pc::make_clock(c.value, &problem);
    ASSERT_EQ(clock != nullptr, c.ok);
    if (!clock) {
      EXPECT_FALSE(problem.empty());
      continue;
    }
    EXPECT_EQ(clock->is_virtual(), c.is_virtual);
    if (c.is_virtual) {
      EXPECT_EQ(clock->local_seconds(0), c.start);
    }
  }
}

TEST(ClockSetting, MalformedValueStopsBootNamingTheSetting) {
  try {
    pc::testing::boot({{"PC_CLOCK", "virtual:tomorrow"}});
    FAIL() << "booted";
  } catch (const pc::BootError& e) {
    EXPECT_EQ(e.setting(), "PC_CLOCK");
    EXPECT_NE(std::string(e.what()).find("tomorrow"), std::string::npos);
  }
  EXPECT_FALSE(pc::machine_running());
}

TEST(HostClock, LocalTimeIsTheWallClock) {
  pc::HostClock clock;
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  EXPECT_NEAR(double(clock.local_seconds(clock.now())), double(now + local.tm_gmtoff), 2);
  pc::Nanos a = clock.now();
  std::vector<pollfd> none;
  clock.wait(a + 2'000'000, none);  // waits in the kernel for 2 ms
  EXPECT_GE(clock.now() - a, 2'000'000);
}

TEST(VirtualClock, DosTimeFollowsTheVirtualDate) {
  pc::testing::boot({{"PC_CLOCK", "virtual:2024-06-15T23:59:58"}});
  pc::testing::advance(3 * pc::kSecond);
  pc::Regs r{};
  r.h.ah = 0x2A;  // DOS get date
  pc::int86(0x21, &r, &r);
  EXPECT_EQ(r.x.cx, 2024);
  EXPECT_EQ(r.h.dh, 6);
  EXPECT_EQ(r.h.dl, 16);  // the next day
  r = {};
  r.h.ah = 0x2C;  // DOS get time
  pc::int86(0x21, &r, &r);
  EXPECT_EQ(r.h.ch, 0);
  EXPECT_EQ(r.h.cl, 0);
  EXPECT_EQ(r.h.dh, 1);
  pc::testing::shutdown();
}

TEST(VirtualClock, WaitServesLineDataBeforeJumping) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pc::VirtualClock clock(0);
  std::vector<pollfd> wait_on = {{fds[0], POLLIN, 0}};
  clock.wait(pc::kSecond, wait_on);
  EXPECT_EQ(clock.now(), pc::kSecond);  // nothing waiting: the jump
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  clock.wait(2 * pc::kSecond, wait_on);
  EXPECT_EQ(clock.now(), pc::kSecond);  // data first
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
