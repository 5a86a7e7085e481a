// The sysop's side of a headless door: the built door serving a telnet
// caller with PC_CONSOLE=attach:PATH, and wicket-attach in a private tmux
// server as the sysop's terminal, attaching, pressing the sysop keys,
// detaching and coming back; peers of other users knocking in vain.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <regex>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

// A door whose console is served on `socket`, with a scripted caller.
struct AttachedDoor {
  AttachedDoor(const Node& node, const std::string& socket, const std::vector<std::string>& caller,
               const std::string& options = "")
      : port(free_port()),
        door({quotix(), "PCBOARD.SYS", "USERS.SYS", "PWRD"},
             {listen_on(port), "PC_CONSOLE=attach:" + socket + options}, node.dir, "/dev/null",
             node / "door.err"),
        caller(start_caller(port, caller, node.dir, node / "caller.out")) {}
  int port;
  Process door;
  std::unique_ptr<Process> caller;
};

// wicket-attach in the sysop's terminal; its exit code lands in `rc_file`.
void start_viewer(Tmux& tmux, const Node& node, const std::string& socket,
                  const std::string& rc_file) {
  // The exit status appears whole: the test reads it as soon as it is there.
  tmux.start(shell_quote(wicket_attach()) + " " + shell_quote(socket) + "; echo $? > " + rc_file +
                 ".new; mv " + rc_file + ".new " + rc_file + "; exec sleep 600",
             node.dir);
}

// The screen with the clock on the status bar (HH:MM, row 24) masked: two
// runs may straddle a minute.
std::string without_clock(const std::string& screen) {
  auto rows = lines_of(screen);
  if (rows.size() >= 24)
    rows[23] = std::regex_replace(rows[23], std::regex("[0-9][0-9]:[0-9][0-9]"), "--:--",
                                  std::regex_constants::format_first_only);
  std::string out;
  for (const auto& r : rows) out += r + "\n";
  return out;
}

bool wait_for_file(const fs::path& p, std::chrono::milliseconds limit = seconds(20)) {
  auto end = Clock::now() + limit;
  while (!fs::exists(p) && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(p);
}

// The door writes its notice after it has turned the peer away, so a
// test that saw the refusal waits for the notice too.
bool wait_for_notice(const Node& node, const std::string& name, const std::string& text,
                     std::chrono::milliseconds limit = seconds(20)) {
  auto end = Clock::now() + limit;
  while (node.read(name).find(text) == std::string::npos && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return node.read(name).find(text) != std::string::npos;
}

// The statistics screen and status bar as the local screen shows them, in
// colour: the same remote door with its console in tmux.
std::string local_screen_of_the_remote_door() {
  Node node = remote_node("attach_reference");
  int port = free_port();
  Tmux local;
  local.start(door_command({listen_on(port)}, "PCBOARD.SYS"), node.dir);
  auto caller = start_caller(port, {"expect", "Press (Enter) to continue:", "wait-close"}, node.dir,
                             node / "caller.out");
  // The bar comes first, the statistics and the prompt below them last.
  EXPECT_TRUE(local.wait_for_text("ALT-H=Help")) << local.capture();
  EXPECT_TRUE(local.wait_for_text("Press (Enter) to continue:")) << local.capture();
  std::string screen = local.capture_with_colours();
  local.keys("F8");
  EXPECT_TRUE(local.wait_door_done(node.dir)) << local.capture();
  return screen;
}

TEST(Attach, SysopSeesTheLocalScreenPressesSysopKeysDetachesAndComesBack) {
  const std::string reference = local_screen_of_the_remote_door();

  Node node = remote_node("attach_sysop");
  const std::string socket = (node / "node1.sock").string();
  AttachedDoor run(
      node, socket,
      {"expect", "Press (Enter) to continue:", "expect", "hello from the sysop", "wait-file",
       "detached", "send", "hi sysop", "expect", "Sysop chat ended", "expect",
       "Sysop has requested your return to the board...", "wait-close", "raw", "raw.bin"});
  ASSERT_TRUE(wait_for_file(socket));

  Tmux sysop;
  start_viewer(sysop, node, socket, ".attach1");
  ASSERT_TRUE(sysop.wait_for_text("ALT-H=Help")) << sysop.capture();
  ASSERT_TRUE(sysop.wait_for_text("Press (Enter) to continue:")) << sysop.capture();
  // Cell for cell, colours included, as the local screen shows it.
  ASSERT_NE(reference.find("\x1b["), std::string::npos) << "no colours captured";
  EXPECT_EQ(without_clock(sysop.capture_with_colours()), without_clock(reference));
  EXPECT_TRUE(shows_worked_example(sysop.capture()));
  EXPECT_EQ(sysop.row(24).rfind("1 (38400E) JOHN SMITH", 0), 0u) << sysop.row(24);

  sysop.keys("M-h");
  EXPECT_TRUE(sysop.wait_for_text(" Alt ->  N=Next X=DOS H=Com port status")) << sysop.capture();
  sysop.keys("F10");
  ASSERT_TRUE(sysop.wait_for_text("Sysop chat active")) << sysop.capture();
  sysop.keys("-l 'hello from the sysop'");
  ASSERT_TRUE(sysop.wait_for_text("hello from the sysop")) << sysop.capture();

  // Ctrl-] detaches; the door goes on, and the caller types meanwhile.
  sysop.keys("C-]");
  ASSERT_TRUE(wait_for_file(node / ".attach1")) << sysop.capture();
  EXPECT_EQ(node.read(".attach1"), "0\n");
  EXPECT_TRUE(sysop.wait_for_text(": detached; the door goes on")) << sysop.capture();
  EXPECT_FALSE(run.door.wait_for(std::chrono::milliseconds(0)));
  write_file(node / "detached", "");

  Tmux again;
  start_viewer(again, node, socket, ".attach2");
  EXPECT_TRUE(again.wait_for_text("hi sysop")) << again.capture();
  again.keys("Escape");
  EXPECT_TRUE(again.wait_for_text("Sysop chat ended")) << again.capture();
  again.keys("F8");

  ASSERT_EQ(run.caller->wait_for(seconds(40)), 0) << node.read("caller.out");
  ASSERT_EQ(run.door.wait_for(seconds(20)), 0) << node.read("door.err");
  EXPECT_TRUE(wait_for_file(node / ".attach2")) << again.capture();
  EXPECT_EQ(node.read(".attach2"), "0\n");
  EXPECT_TRUE(again.wait_for_text(": the door has ended")) << again.capture();
  EXPECT_NE(node.read("raw.bin").find("Sysop has requested your return to the board..."),
            std::string::npos);
  EXPECT_EQ(node.read("PWRD"), pwrd_with_level10("0,0,0"));
  EXPECT_FALSE(fs::exists(socket));  // the door took its socket away
}

// wicket-attach --list run as `user` (the tests run as root here) until
// its line for node1.sock starts with `want`, or 20 s have passed; the
// last list.
std::string list_as(const std::string& user, const Node& node, const std::string& want) {
  auto end = Clock::now() + seconds(20);
  std::string list;
  do {
    Process p({"runuser", "-u", user, "--", wicket_attach(), "--list", node.dir.string()}, {},
              node.dir, node / "list.out");
    if (p.wait_for(seconds(20)) != 0) return "wicket-attach --list failed";
    list = node.read("list.out");
    if (list.find("node1.sock  " + want) != std::string::npos) return list;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < end);
  return list;
}

TEST(Attach, OnlyTheDoorsUserAndItsGroupGetIn) {
  if (geteuid() != 0) GTEST_SKIP() << "runs other users' programs: needs root";
  const group* nogroup = getgrnam("nogroup");
  if (!nogroup || !getpwnam("nobody") || !getpwnam("daemon"))
    GTEST_SKIP() << "needs the users nobody and daemon and the group nogroup";

  Node node = remote_node("attach_peers");
  const std::string socket = (node / "node1.sock").string();
  AttachedDoor run(node, socket, {"expect", "Press (Enter) to continue:", "wait-close"});
  ASSERT_TRUE(wait_for_file(socket));
  // Another user may reach the socket only when the file lets him; the
  // door still turns him away by his credentials.
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
  std::string list = list_as("nobody", node, "(refused");
  EXPECT_NE(list.find("node1.sock  (refused"), std::string::npos) << list;
  EXPECT_TRUE(wait_for_notice(node, "door.err", "refused uid 65534")) << node.read("door.err");

  // Garbage from the door's own user: dropped, the door goes on.
  Process garbage({python(), "-c",
                   "import socket, sys\n"
                   "s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1])\n"
                   "s.sendall(b'\\x81\\xff\\xffGET / HTTP/1.0\\r\\n')\n"
                   "while s.recv(65536): pass\n",
                   socket},
                  {}, node.dir);
  EXPECT_EQ(garbage.wait_for(seconds(20)), 0);
  list = list_as("root", node, "JOHN SMITH");
  // The name and minutes left as the door told them (60 in the drop file).
  EXPECT_TRUE(std::regex_search(list, std::regex("node1.sock  JOHN SMITH +(59|60) min\n"))) << list;
  EXPECT_FALSE(run.door.wait_for(std::chrono::milliseconds(0)));
  kill(run.door.pid(), SIGTERM);
  EXPECT_EQ(run.door.wait_for(seconds(20)), 0) << node.read("door.err");

  // With ,group=nogroup: nobody (of that group) gets in, daemon does not.
  Node grouped = remote_node("attach_group");
  const std::string group_socket = (grouped / "node1.sock").string();
  AttachedDoor shared(grouped, group_socket, {"expect", "Press (Enter) to continue:", "wait-close"},
                      ",group=nogroup");
  ASSERT_TRUE(wait_for_file(group_socket));
  struct stat st;
  ASSERT_EQ(stat(group_socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, nogroup->gr_gid);
  list = list_as("nobody", grouped, "JOHN SMITH");
  EXPECT_NE(list.find("node1.sock  JOHN SMITH"), std::string::npos) << list;
  ASSERT_EQ(chmod(group_socket.c_str(), 0666), 0);
  list = list_as("daemon", grouped, "(refused");
  EXPECT_NE(list.find("node1.sock  (refused"), std::string::npos) << list;
}

// A second door on the same socket stops before it starts; one whose
// socket a killed door left behind takes it over.
TEST(Attach, ALiveSocketIsRefusedAStaleOneReplaced) {
  Node node = remote_node("attach_twice");
  const std::string socket = (node / "node1.sock").string();
  AttachedDoor first(node, socket, {"expect", "Press (Enter) to continue:", "wait-close"});
  ASSERT_TRUE(wait_for_file(socket));
  Process second(
      {quotix(), "PCBOARD.SYS", "USERS.SYS", "PWRD"},
      {"PC_CONSOLE=attach:" + socket, "PC_COM1=listen:127.0.0.1:" + std::to_string(free_port())},
      node.dir, "/dev/null", node / "second.err");
  EXPECT_EQ(second.wait_for(seconds(20)), 78);
  EXPECT_NE(
      node.read("second.err").find("PC_CONSOLE: " + socket + ": another running program serves it"),
      std::string::npos)
      << node.read("second.err");

  kill(first.door.pid(), SIGKILL);
  first.door.wait_for(seconds(20));
  ASSERT_TRUE(fs::exists(socket));  // left behind
  Node again = remote_node("attach_twice_again");
  AttachedDoor next(again, socket, {"expect", "Press (Enter) to continue:", "wait-close"});
  Tmux sysop;
  start_viewer(sysop, again, socket, ".attach");
  EXPECT_TRUE(sysop.wait_for_text("ALT-H=Help")) << sysop.capture() << again.read("door.err");
  sysop.keys("F8");
  EXPECT_EQ(next.door.wait_for(seconds(20)), 0) << again.read("door.err");
}

}  // namespace
}  // namespace e2e
