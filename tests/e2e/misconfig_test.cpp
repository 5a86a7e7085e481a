// A node set up wrong is refused before the door waits for a caller or
// writes a byte: the built binary run headless as a BBS host runs it. Each
// row gives the wiring and the files, the exit code, the words of the one
// line on standard error, and the BBS's files are compared byte for byte
// afterwards (PWRD, the drop file, USERS.SYS, QUOTIX.LOG).
#include <sys/stat.h>

#include <functional>
#include <map>

#include "pc/lines/fd_line.h"
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

// Runs the door in the node; as nobody when `unprivileged` (root may write
// any file, so a read-only file is only read-only to another user).
Ran run_door(const Node& node, const std::vector<std::string>& args, std::vector<std::string> env,
             bool unprivileged) {
  std::vector<std::string> argv = {quotix()};
  argv.insert(argv.end(), args.begin(), args.end());
  if (unprivileged) argv = as_nobody(argv);
  env.push_back("PC_CLOCK=virtual:2026-12-22T10:00:00");
  env.push_back("PC_CONSOLE=none");
  return run_program(node.dir, argv, env);
}

// The files a refused run must leave as they were, with their bytes.
std::map<std::string, std::optional<std::string>> snapshot(const Node& node,
                                                           const std::string& dropfile) {
  std::map<std::string, std::optional<std::string>> files;
  for (const std::string& f : {std::string("PWRD"), std::string("USERS.SYS"), dropfile,
                               std::string("QUOTIX.LOG"), std::string("QUOTIX.PWD")}) {
    if (fs::exists(node / f))
      files[f] = read_file(node / f);
    else
      files[f] = std::nullopt;
  }
  return files;
}

// A whole DOOR32.SYS (the kit refuses one that ends before the caller's
// minutes left).
std::string door32(const std::string& type, int handle) {
  return type + "\n" + std::to_string(handle) + "\n38400\nBBS\n1\nANN LEE\nANN\n10\n45\n1\n1\n";
}

TEST(Misconfiguration, RefusedBeforeAnythingIsWritten) {
  int sock[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sock), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string caller = "fd:" + std::to_string(sock[1]);
  // A port some other program listens on already.
  std::string error;
  int taken = pc::listen_socket("127.0.0.1", 0, &error);
  ASSERT_GE(taken, 0) << error;
  const std::string taken_port = std::to_string(pc::listen_port(taken));
  const std::string listen = "listen:127.0.0.1:" + std::to_string(free_port());
  const std::string log = "an earlier run's entry\r\n";
  // A QUOTIX.LOG its door may not append to (the drop file writable).
  const auto log_read_only = [](const Node& n) {
    chmod((n / "PCBOARD.SYS").c_str(), 0666);
    chmod((n / "QUOTIX.LOG").c_str(), 0444);
  };
  const struct {
    const char* name;
    std::vector<std::string> env{};
    std::string dropfile = "PCBOARD.SYS";  // the drop file's name in the node
    std::string bytes{};                   // its contents; empty: the remote example
    std::function<void(const Node&)> setup = nullptr;
    bool unprivileged = false;
    std::vector<std::string> args{};  // empty: the drop file, USERS.SYS, PWRD
    int code;
    std::string line;  // the whole of standard error
  } rows[] = {
      {.name = "COM1 with nothing wired",
       .code = 7,
       .line = "quotix: COM1: PCBOARD.SYS names it for the caller, but PC_COM1 is not set, so "
               "nothing is on its line; the door did not open and PWRD is unchanged\n"},
      {.name = "the caller wired to COM2 for a COM1 drop file",
       .env = {"PC_COM2=" + caller},
       .code = 7,
       .line = "quotix: COM1: PCBOARD.SYS names it for the caller, but PC_COM1 is not set "
               "(PC_COM2 is), so nothing is on its line; the door did not open and PWRD is "
               "unchanged\n"},
      // A telnet caller is never kept waiting for a run that is refused:
      // these end at once (the run would otherwise wait for a caller who
      // never comes, and meet the deadline).
      {.name = "a line given to the FOSSIL driver",
       .env = {"PC_COM1=" + caller, "PC_FOSSIL=1"},
       .code = 7,
       .line = "quotix: COM1: its line belongs to the FOSSIL or DigiBoard driver (PC_FOSSIL, "
               "PC_DIGIBOARD), which QUOTIX does not use: unset that setting; the door did not "
               "open and PWRD is unchanged\n"},
      {.name = "a telnet line on COM2 for a COM1 drop file",
       .env = {"PC_COM2=" + listen},
       .code = 7,
       .line = "quotix: COM1: PCBOARD.SYS names it for the caller, but PC_COM1 is not set "
               "(PC_COM2 is), so nothing is on its line; the door did not open and PWRD is "
               "unchanged\n"},
      {.name = "a telnet line, and a QUOTIX.LOG that cannot be appended to",
       .env = {"PC_COM1=" + listen},
       .setup = log_read_only,
       .unprivileged = true,
       .code = 74,
       .line = "quotix: QUOTIX.LOG: cannot be opened for appending the run's entry: access "
               "denied; the door did not open and PWRD is unchanged\n"},
      {.name = "a telnet line on a port another program has",
       .env = {"PC_COM1=listen:127.0.0.1:" + taken_port},
       .code = 78,
       .line = "PC_COM1: cannot listen on 127.0.0.1:" + taken_port + ": Address already in use\n"},
      {.name = "a DOOR32.SYS socket that is standard input",
       .dropfile = "door32.sys",
       .bytes = door32("2", 0),
       .code = 20,
       .line = "quotix: door32.sys: line 2 names handle 0, the door's own standard input, not the "
               "caller's connection (a host whose stdio is the caller sets PC_COM1=stdio); the "
               "door did not open and PWRD is unchanged\n"},
      {.name = "a DOOR32.SYS serial handle that is standard output",
       .dropfile = "door32.sys",
       .bytes = door32("1", 1),
       .code = 20,
       .line = "quotix: door32.sys: line 2 names handle 1, the door's own standard output, not the "
               "caller's connection (a host whose stdio is the caller sets PC_COM1=stdio); the "
               "door did not open and PWRD is unchanged\n"},
      {.name = "a DOOR32.SYS socket that is a pipe",
       .dropfile = "door32.sys",
       .bytes = door32("2", pipe_fds[0]),
       .code = 20,
       .line = "quotix: door32.sys: line 2 names handle " + std::to_string(pipe_fds[0]) +
               ", which is not a socket, though line 1 says comm type 2 (telnet); the door did not "
               "open and PWRD is unchanged\n"},
      {.name = "a DOOR32.SYS serial line that is a socket",
       .dropfile = "door32.sys",
       .bytes = door32("1", sock[1]),
       .code = 20,
       .line = "quotix: door32.sys: line 2 names handle " + std::to_string(sock[1]) +
               ", which is not a serial terminal, though line 1 says comm type 1 (serial); the "
               "door did not open and PWRD is unchanged\n"},
      {.name = "PCBOARD.SYS that cannot be written back",
       .env = {"PC_COM1=" + caller},
       .setup = [](const Node& n) { chmod((n / "PCBOARD.SYS").c_str(), 0444); },
       .unprivileged = true,
       // The reader opens it for the write-back already.
       .code = 11,
       .line = "quotix: PCBOARD.SYS: the drop file cannot be opened (access denied); the door "
               "did not open and PWRD is unchanged\n"},
      {.name = "a QUOTIX.LOG that cannot be appended to",
       .env = {"PC_COM1=" + caller},
       .setup = log_read_only,
       .unprivileged = true,
       .code = 74,
       .line = "quotix: QUOTIX.LOG: cannot be opened for appending the run's entry: access "
               "denied; the door did not open and PWRD is unchanged\n"},
      {.name = "a node folder no file can be made in",
       .env = {"PC_COM1=" + caller},
       .setup =
           [](const Node& n) {
             fs::remove(n / "QUOTIX.LOG");
             chmod((n / "PCBOARD.SYS").c_str(), 0666);
             chmod(n.dir.c_str(), 0555);
           },
       .unprivileged = true,
       .code = 74,
       .line = "quotix: QUOTIX.LOG: cannot be created in the node's folder for appending the "
               "run's entry: access denied; the door did not open and PWRD is unchanged\n"},
      // A misnamed setting is said with the name meant; the run goes on as
      // without it, here to the refusal of a port nothing is wired to.
      {.name = "a COM port the PC does not have",
       .env = {"PC_COM5=" + caller},
       .code = 7,
       .line = "quotix: PC_COM5: no such setting; COM ports are PC_COM1 .. PC_COM4\n"
               "quotix: COM1: PCBOARD.SYS names it for the caller, but PC_COM1 is not set, so "
               "nothing is on its line; the door did not open and PWRD is unchanged\n"},
      {.name = "a misspelt setting",
       .env = {"PC_COM1_TELNETT=0", "PC_CONSOL=none"},
       .code = 7,
       .line = "quotix: PC_COM1_TELNETT: no such setting; did you mean PC_COM1_TELNET?\n"
               "quotix: PC_CONSOL: no such setting; did you mean PC_CONSOLE?\n"
               "quotix: COM1: PCBOARD.SYS names it for the caller, but PC_COM1 is not set, so "
               "nothing is on its line; the door did not open and PWRD is unchanged\n"},
      {.name = "two UARTs at one address",
       .env = {"PC_COM2_BASE=3F8"},
       .code = 78,
       .line = "quotix: PC_COM2_BASE: COM2 and COM1 cannot share port 3F8h\n"},
      {.name = "a setting given empty",
       .env = {"PC_COM1="},
       .code = 78,
       .line = "quotix: PC_COM1: empty; unset it, or give it a value\n"},
      {.name = "a usage error in an empty folder",
       .setup = [](const Node& n) { fs::remove(n / "QUOTIX.LOG"); },
       .args = {"a", "b"},
       .code = 1,
       .line = "quotix: command line: three arguments wanted (drop file, door user file, PWRD), 2 "
               "given; quotix --help tells more\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Node node(std::string("misconfig_") + std::to_string(&row - rows));
    chmod(node.dir.c_str(), 0777);
    write_file(node / row.dropfile,
               row.bytes.empty() ? node.original("PCBOARD-REMOTE.SYS") : row.bytes);
    write_file(node / "QUOTIX.LOG", log);
    if (row.setup) row.setup(node);
    auto before = snapshot(node, row.dropfile);
    std::vector<std::string> args = row.args;
    if (args.empty()) args = {row.dropfile, "USERS.SYS", "PWRD"};
    Ran r = run_door(node, args, row.env, row.unprivileged);
    chmod(node.dir.c_str(), 0777);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.err, row.line);
    EXPECT_EQ(snapshot(node, row.dropfile), before);
  }
  for (int fd : {sock[0], sock[1], pipe_fds[0], pipe_fds[1], taken}) close(fd);
}

}  // namespace
}  // namespace e2e
