// The console served on an attach socket (PC_CONSOLE=attach:PATH), in
// process on the virtual clock: the test is the viewer, reading the wire
// with the same reader wicket-attach uses, while the program waits at a
// key prompt.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/console/attach_wire.h"
#include "pc/bios/keys.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "pc/testing.h"

namespace {

namespace fs = std::filesystem;
namespace attach = pc::attach;

sockaddr_un address_of(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  return a;
}

// The program waits at a key prompt until the machine has slept once: the
// idle rule's wait, which looks at the attach socket, and the service after.
void wait_at_prompt() {
  pc::Machine& m = pc::machine();
  uint64_t slept = m.idle_sleeps();
  while (m.idle_sleeps() == slept) {
    pc::Regs r{};
    r.h.ah = 0x01;
    pc::int86(0x16, &r, &r);
  }
}

// Keys in the BIOS buffer, read as the program reads them.
std::vector<uint16_t> keys_typed() {
  std::vector<uint16_t> keys;
  for (;;) {
    pc::Regs r{};
    r.h.ah = 0x01;
    pc::int86(0x16, &r, &r);
    if (r.x.flags & pc::FLAG_ZERO) return keys;
    r.h.ah = 0x00;
    pc::int86(0x16, &r, &r);
    keys.push_back(r.x.ax);
  }
}

// A sysop's end of the socket: what the PC sent, as a viewer keeps it.
class Viewer {
 public:
  explicit Viewer(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = address_of(path);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Viewer() { close(fd_); }

  bool connected() const { return connected_; }
  // Takes what the PC has sent so far; false once the PC closed the
  // connection.
  bool take() {
    uint8_t bytes[8192];
    for (;;) {
      ssize_t n = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
      if (n == 0) return open_ = false;
      if (n < 0) break;
      received += size_t(n);
      reader_.feed(bytes, size_t(n));
    }
    uint8_t type;
    std::string payload;
    while (reader_.next(&type, &payload) == attach::Reader::kMessage) {
      types.push_back(type);
      if (type == attach::kCells) cell_bytes += payload.size() - 2;
      EXPECT_NE(picture.take(type, payload), attach::Picture::kBadMessage) << int(type);
      if (type == attach::kCursor) ++frames;
    }
    return open_;
  }
  void send_bytes(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void key(uint16_t word) {
    std::string m;
    attach::put_key(m, word);
    send_bytes(m);
  }
  // The PC's text memory as this viewer has it.
  bool shows_the_screen() const {
    return std::memcmp(picture.cells, pc::text_cell(pc::machine(), 0, 0), sizeof picture.cells) ==
               0 &&
           picture.cursor_row == pc::cursor_row(pc::machine()) &&
           picture.cursor_col == pc::cursor_col(pc::machine());
  }

  attach::Picture picture;
  std::vector<uint8_t> types;
  size_t cell_bytes = 0;  // cells' bytes in CELLS runs
  size_t received = 0;
  int frames = 0;

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool open_ = true;
  attach::Reader reader_{attach::kLongestFromPc};
};

void write_at(int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t* cell = pc::text_cell(pc::machine(), row, col + int(i));
    cell[0] = uint8_t(text[i]);
    cell[1] = attr;
  }
}

class AttachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pc_attach_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "node1.sock").string();
  }
  void TearDown() override {
    pc::testing::shutdown();
    fs::remove_all(dir_);
  }
  void boot(const std::string& options = "") {
    pc::testing::boot({{"PC_CONSOLE", "attach:" + path_ + options}});
  }
  // A viewer that has been let in and has its first frame.
  std::unique_ptr<Viewer> attached() {
    auto v = std::make_unique<Viewer>(path_);
    EXPECT_TRUE(v->connected());
    wait_at_prompt();
    EXPECT_TRUE(v->take());
    return v;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(AttachTest, SettingsThatCannotBeUsedStopTheBoot) {
  fs::path file = dir_ / "plain";
  { std::ofstream(file) << "keep me"; }
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un live = address_of((dir_ / "live.sock").string());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&live), sizeof live), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  struct Case {
    std::string name, setting, says;
  } cases[] = {
      {"no path", "attach:", "names no socket path"},
      {"unknown option", "attach:" + path_ + ",grp=bbs", "'grp=bbs' is not an option"},
      {"empty group", "attach:" + path_ + ",group=", "'group=' is not an option"},
      {"no such group", "attach:" + path_ + ",group=no-such-group-here", "no such group"},
      {"no such folder", "attach:" + (dir_ / "none" / "n.sock").string(),
       "No such file or directory"},
      {"too long", "attach:/" + std::string(120, 'x'), "at most 107 characters"},
      {"a file there", "attach:" + file.string(), "exists and is not a socket"},
      {"a live socket", "attach:" + (dir_ / "live.sock").string(),
       "another running program serves it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      pc::testing::boot({{"PC_CONSOLE", c.setting}});
      ADD_FAILURE() << "booted";
    } catch (const pc::BootError& e) {
      EXPECT_EQ(e.setting(), "PC_CONSOLE");
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_FALSE(pc::machine_running());
  }
  close(listener);
  // A setting after the console's that cannot be used: its socket goes too.
  EXPECT_THROW(pc::testing::boot({{"PC_CONSOLE", "attach:" + path_}, {"PC_COM1", "nowhere:1"}}),
               pc::BootError);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_FALSE(fs::exists(path_));  // a boot that stopped leaves no socket behind
}

TEST_F(AttachTest, SocketIsPrivateReplacesAStaleOneAndGoesAtShutdown) {
  // A stale socket: bound by a program that has gone.
  int gone = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a = address_of(path_);
  ASSERT_EQ(bind(gone, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(gone);
  boot();
  struct stat st;
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(Viewer(path_).connected());
  pc::testing::shutdown();
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(AttachTest, GroupSocketIsTheGroupsToo) {
  const group* g = getgrgid(getegid());
  ASSERT_NE(g, nullptr);
  boot(",group=" + std::string(g->gr_name));
  struct stat st;
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, g->gr_gid);
}

TEST_F(AttachTest, ASocketAnotherDoorPutInPlaceStaysAtShutdown) {
  boot();
  ASSERT_EQ(unlink(path_.c_str()), 0);
  int other = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a = address_of(path_);
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  pc::testing::shutdown();
  EXPECT_TRUE(fs::exists(path_));
  close(other);
}

TEST_F(AttachTest, ViewerGetsTheWholeScreenAtOnceThenOnlyWhatChanged) {
  boot();
  write_at(0, 0, "Tallyward", 0x0E);
  write_at(23, 0, "1 (Local) JOHN SMITH", 0x70);
  pc::Regs r{};
  r.h.ah = 0x02;
  r.h.dh = 5;
  r.h.dl = 7;
  pc::int86(0x10, &r, &r);
  pc::tell_console_caller("JOHN SMITH   ", 59);

  auto v = attached();
  ASSERT_GE(v->types.size(), 5u);
  EXPECT_EQ(std::vector<uint8_t>(v->types.begin(), v->types.begin() + 3),
            (std::vector<uint8_t>{attach::kHello, attach::kRole, attach::kStatus}));
  EXPECT_TRUE(v->picture.keys);
  EXPECT_EQ(v->picture.name, "JOHN SMITH");
  EXPECT_EQ(v->picture.minutes_left, 59);
  EXPECT_EQ(v->frames, 1);
  EXPECT_EQ(v->cell_bytes, 2u * attach::kCellCount);
  EXPECT_TRUE(v->shows_the_screen());

  // One changed cell a frame later: a run of a few cells, not the screen.
  write_at(10, 40, "X", 0x1F);
  pc::testing::advance(20'000'000);
  size_t before = v->cell_bytes;
  ASSERT_TRUE(v->take());
  EXPECT_EQ(v->frames, 2);
  EXPECT_LE(v->cell_bytes - before, 2u * 5);
  EXPECT_TRUE(v->shows_the_screen());

  // Nothing changed: no frame.
  pc::testing::advance(100'000'000);
  ASSERT_TRUE(v->take());
  EXPECT_EQ(v->frames, 2);
}

TEST_F(AttachTest, KeysArePressedOnTheKeyboardInOrder) {
  boot();
  auto v = attached();
  const std::vector<uint16_t> keys = {0x2300, pc::function_key(10), pc::key_word_for_char('h'),
                                      pc::kKeyEsc, pc::kKeyEnter};
  for (uint16_t k : keys) v->key(k);
  wait_at_prompt();
  pc::testing::advance(pc::testing::tick_period());
  EXPECT_EQ(keys_typed(), keys);
}

TEST_F(AttachTest, AFloodOfKeysWaitsForTheKeyboardAndNoneIsLost) {
  boot();
  auto v = attached();
  std::vector<uint16_t> sent;
  for (int i = 0; i < 200; ++i) sent.push_back(pc::key_word_for_char(uint8_t('a' + i % 26)));
  std::string all;
  for (uint16_t k : sent) attach::put_key(all, k);
  v->send_bytes(all);
  std::vector<uint16_t> got;
  for (int round = 0; round < 100 && got.size() < sent.size(); ++round) {
    pc::testing::advance(pc::testing::tick_period());
    // Never more waiting in the PC than a read of the socket brings.
    EXPECT_LE(pc::keyboard_queued(), 16u);
    for (uint16_t k : keys_typed()) got.push_back(k);
  }
  EXPECT_EQ(got, sent);
}

TEST_F(AttachTest, SecondSysopWatchesAndGetsTheKeysWhenTheFirstLeaves) {
  boot();
  auto first = attached();
  auto second = attached();
  EXPECT_TRUE(first->picture.keys);
  EXPECT_FALSE(second->picture.keys);
  EXPECT_TRUE(second->shows_the_screen());

  second->key(pc::key_word_for_char('w'));  // a watcher's keys go nowhere
  first->key(pc::key_word_for_char('k'));
  pc::testing::advance(pc::testing::tick_period());
  EXPECT_EQ(keys_typed(), (std::vector<uint16_t>{pc::key_word_for_char('k')}));

  first.reset();
  pc::testing::advance(pc::testing::tick_period());
  ASSERT_TRUE(second->take());
  EXPECT_TRUE(second->picture.keys);
  second->key(pc::key_word_for_char('s'));
  pc::testing::advance(pc::testing::tick_period());
  EXPECT_EQ(keys_typed(), (std::vector<uint16_t>{pc::key_word_for_char('s')}));
}

TEST_F(AttachTest, BadInputDropsThatConnectionOnly) {
  auto message = [](uint8_t type, std::string payload) {
    std::string m;
    attach::put(m, type, payload.data(), payload.size());
    return m;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"another type", message(attach::kCells, "ab")},
      {"a key of three bytes", message(attach::kKey, "abc")},
      {"the word 0", message(attach::kKey, std::string(2, '\0'))},
      {"a length beyond any key", std::string("\x81\xFF\xFF", 3)},
      {"text", "hello, door\r\n"},
  };
  boot();
  auto honest = attached();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rogue = attached();
    rogue->send_bytes(c.bytes);
    pc::testing::advance(pc::testing::tick_period());
    EXPECT_FALSE(rogue->take());
    EXPECT_TRUE(keys_typed().empty());
  }
  honest->key(pc::function_key(8));
  write_at(0, 0, "still here", 0x07);
  pc::testing::advance(pc::testing::tick_period());
  EXPECT_TRUE(honest->take());
  EXPECT_TRUE(honest->picture.keys);
  EXPECT_TRUE(honest->shows_the_screen());
  EXPECT_EQ(keys_typed(), (std::vector<uint16_t>{pc::function_key(8)}));
}

TEST_F(AttachTest, ASlowViewerGetsFewerFramesAndCatchesUp) {
  boot();
  auto v = std::make_unique<Viewer>(path_);
  wait_at_prompt();
  // Every frame a whole new screen, and the viewer reads none of them: far
  // more than the socket holds.
  constexpr int kChanges = 500;
  for (int i = 0; i < kChanges; ++i) {
    for (int row = 0; row < pc::kScreenRows; ++row)
      write_at(row, 0, std::string(80, char('A' + i % 26)), uint8_t(i));
    pc::testing::advance(10'000'000);
  }
  // Once it reads, it gets the rest and then the screen as it is now.
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(v->take());
    pc::testing::advance(20'000'000);
  }
  EXPECT_LT(v->frames, kChanges);
  EXPECT_TRUE(v->shows_the_screen());
}

TEST_F(AttachTest, StatusAndBellReachEveryViewer) {
  boot();
  pc::Regs r{};
  r.h.ah = pc::CONSOLE_SERVICE_ID;
  r.h.al = pc::CONSOLE_SERVICE_CHECK;
  pc::int86(0x2F, &r, &r);
  EXPECT_EQ(r.h.al, 0xFF);
  EXPECT_EQ(r.x.bx, pc::CONSOLE_SERVICE_SIGNATURE);

  auto v = attached();
  EXPECT_EQ(v->picture.name, "");
  EXPECT_EQ(v->picture.minutes_left, attach::kMinutesUnknown);
  pc::tell_console_caller("JANE DOE", 12);
  pc::tell_console_caller("JANE DOE", 11);
  pc::tell_console_caller("JANE DOE", 11);  // unchanged: said once
  r = {};
  r.h.ah = 0x0E;
  r.h.al = 0x07;  // BEL through the teletype
  pc::int86(0x10, &r, &r);
  pc::testing::advance(pc::testing::tick_period());
  ASSERT_TRUE(v->take());
  EXPECT_EQ(v->picture.name, "JANE DOE");
  EXPECT_EQ(v->picture.minutes_left, 11);
  EXPECT_EQ(std::count(v->types.begin(), v->types.end(), attach::kStatus), 3);
  EXPECT_EQ(std::count(v->types.begin(), v->types.end(), attach::kBell), 1);
}

}  // namespace
