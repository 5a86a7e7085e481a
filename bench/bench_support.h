// What the door benchmarks share: the built programs, scratch nodes, a
// loopback listener the doors call, child processes, their CPU time, and
// one printed row per figure with the baseline measured in the same run.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

inline double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}
inline double env_number(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

inline std::string binary_dir() { return env_or("QUOTIX_BINARY_DIR", QUOTIX_BINARY_DIR_PATH); }
inline std::string source_dir() { return env_or("QUOTIX_SOURCE_DIR", QUOTIX_SOURCE_DIR_PATH); }
inline std::string quotix() { return binary_dir() + "/quotix"; }
inline std::string bench_program(const char* name) { return binary_dir() + "/benchprog_" + name; }

inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A scratch folder for one benchmark run, removed at the end.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/quotix-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A copy of the example node, its drop file the remote caller's on COM1.
  fs::path node(const std::string& name) const {
    fs::path d = dir_ / name;
    fs::create_directories(d);
    for (const auto& e : fs::directory_iterator(fs::path(source_dir()) / "examples" / "node1"))
      fs::copy_file(e.path(), d / e.path().filename(), fs::copy_options::overwrite_existing);
    fs::copy_file(d / "PCBOARD-REMOTE.SYS", d / "PCBOARD.SYS",
                  fs::copy_options::overwrite_existing);
    return d;
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// A listener on the loopback for the doors to call (PC_COM1=connect:...).
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 128);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { close(fd_); }
  std::string com_setting() const { return "PC_COM1=connect:127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  // The next caller's connection, or -1 after `seconds`.
  int accept_one(double seconds = 10) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, int(seconds * 1000)) <= 0) return -1;
    int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Starts a program in `cwd` with extra environment entries; its standard
// input, output and error go to /dev/null, and it has no controlling
// terminal (a door started by a host's service manager).
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const fs::path& cwd) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setsid();
    for (const auto& kv : env) putenv(strdup(kv.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits for the child; its peak memory in KiB when `max_rss_kib` is given.
inline int wait_child(pid_t pid, long* max_rss_kib = nullptr) {
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  if (max_rss_kib) *max_rss_kib = ru.ru_maxrss;
  return status;
}

inline void end_child(pid_t pid) {
  kill(pid, SIGKILL);
  wait_child(pid);
}

// One figure of the process's memory from /proc/PID/smaps_rollup, in KiB
// ("Pss", "Rss", "Anonymous"); -1 when the kernel does not give it.
inline double memory_kib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1);
  return -1;
}

// CPU time the process has had so far, in seconds: the scheduler's own
// account (/proc/PID/schedstat, nanoseconds), else utime + stime.
inline double cpu_seconds(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) return double(ns) / 1e9;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) {
      stime = std::stoull(f);
      break;
    }
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Reads from `fd` until `marker` has arrived or `seconds` pass; false then.
// `got` collects what came (when given).
inline bool read_until(int fd, const std::string& marker, double seconds,
                       std::string* got = nullptr) {
  std::string tail;
  double end = now_seconds() + seconds;
  char buf[65536];
  for (;;) {
    double left = end - now_seconds();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left * 1000) + 1) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    if (got) got->append(buf, size_t(n));
    tail.append(buf, size_t(n));
    if (tail.find(marker) != std::string::npos) return true;
    if (tail.size() > marker.size()) tail.erase(0, tail.size() - marker.size());
  }
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = size_t(p / 100.0 * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// A terminal for the sysop's display (80x25), read flat out as a
// terminal emulator that keeps up would.
class Terminal {
 public:
  Terminal() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    char name[64];
    openpty(&master_, &slave_, name, nullptr, &ws);
    path_ = name;
    drain_ = std::thread([this] {
      char buf[1 << 16];
      while (!done_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && read(master_, buf, sizeof buf) <= 0) break;
      }
    });
  }
  ~Terminal() {
    done_ = true;
    drain_.join();
    close(slave_);
    close(master_);
  }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::atomic<bool> done_{false};
  std::thread drain_;
};

// One figure and its baseline, as a table row (no baseline: "").
inline void row(const std::string& what, double value, const char* unit,
                const std::string& baseline, double baseline_value) {
  if (baseline.empty())
    std::printf("  %-46s %10.3f %s\n", what.c_str(), value, unit);
  else
    std::printf("  %-46s %10.3f %-6s | %-34s %10.3f %s\n", what.c_str(), value, unit,
                baseline.c_str(), baseline_value, unit);
  std::fflush(stdout);
}

inline void heading(const char* title) {
  std::printf("%s\n", title);
  std::fflush(stdout);
}

// The machine's load, which every figure should be read beside.
inline void say_load() {
  double load[3] = {};
  if (getloadavg(load, 3) == 3)
    std::printf("  (load average %.2f %.2f %.2f, %ld cores)\n", load[0], load[1], load[2],
                sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace bench
