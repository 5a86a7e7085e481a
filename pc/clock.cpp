#include "pc/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdio>

namespace pc {

namespace {

int64_t read_ns(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return int64_t(ts.tv_sec) * kSecond + ts.tv_nsec;
}

// The longest a host wait lasts without a deadline, so a program can never
// hang in the kernel for good.
constexpr Nanos kLongestWait = kSecond;

// "YYYY-MM-DDTHH:MM:SS" as local seconds; false when malformed or not a
// real date.
bool parse_local(const std::string& text, int64_t* out) {
  int y, mo, d, h, mi, s;
  char tail;
  if (text.size() != 19 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
    return false;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return false;
  if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59)
    return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return false;
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  *out = timegm(&t);
  return true;
}

}  // namespace

HostClock::HostClock()
    : boot_realtime_ns_(read_ns(CLOCK_REALTIME)), boot_monotonic_ns_(read_ns(CLOCK_MONOTONIC)) {}

Nanos HostClock::now() { return read_ns(CLOCK_MONOTONIC) - boot_monotonic_ns_; }

bool HostClock::wait(Nanos deadline, std::vector<pollfd>& fds) {
  Nanos left = deadline == kNever ? kLongestWait : deadline - now();
  if (left <= 0) return false;
  if (left > kLongestWait) left = kLongestWait;
  timespec ts{time_t(left / kSecond), long(left % kSecond)};
  // EINTR (a signal) just ends the wait; the next safe point handles it.
  return ppoll(fds.data(), fds.size(), &ts, nullptr) >= 0;
}

int64_t HostClock::local_seconds(Nanos t) {
  time_t wall = time_t((boot_realtime_ns_ + t) / kSecond);
  if (wall != offset_second_) {
    tm local;
    localtime_r(&wall, &local);
    offset_ = local.tm_gmtoff;
    offset_second_ = wall;
  }
  return int64_t(wall) + offset_;
}

bool VirtualClock::wait(Nanos deadline, std::vector<pollfd>& fds) {
  int ready = fds.empty() ? 0 : poll(fds.data(), fds.size(), 0);
  if (ready > 0) return true;
  // With nothing to wait for, a tick's worth of time passes.
  advance_to(deadline == kNever ? now_ + kSecond / 18 : deadline);
  return ready == 0 && !fds.empty();
}

std::unique_ptr<Clock> make_clock(const std::string& setting, std::string* error) {
  if (setting.empty() || setting == "host") return std::make_unique<HostClock>();
  std::string start = kVirtualClockStart;
  if (setting.rfind("virtual", 0) == 0) {
    std::string rest = setting.substr(7);
    if (rest.empty() || rest[0] == ':') {
      if (!rest.empty()) start = rest.substr(1);
      int64_t seconds;
      if (parse_local(start, &seconds)) return std::make_unique<VirtualClock>(seconds);
      *error = "'" + start + "' is not a date and time of the form YYYY-MM-DDTHH:MM:SS";
      return nullptr;
    }
  }
  *error = "'" + setting + "' is neither host, virtual nor virtual:YYYY-MM-DDTHH:MM:SS";
  return nullptr;
}

}  // namespace pc
