// The console served on the attach socket (PC_CONSOLE=attach:PATH): the
// PC runs headless, and a sysop who attaches with wicket-attach gets the
// screen as cells and presses keys on the PC's keyboard. While nobody is
// attached it costs nothing: the listener waits in the machine's poll set
// and is looked at only when that wait says a peer is there (or, while the
// program never waits, now and then). The first sysop has the keys, later
// ones watch. A peer that may not attach gets no byte; one that sends
// anything but key messages is dropped; a viewer too slow to take its
// frames gets fewer of them, never holds up the PC.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc/console/attach_wire.h"
#include "pc/console/console_parts.h"
#include "pc/console/stderr_relay.h"

namespace pc {

namespace {

constexpr Nanos kFrameInterval = 10'000'000;      // at most one frame in 10 ms
constexpr Nanos kBusyLookInterval = 100'000'000;  // the listener, while no idle wait comes
constexpr size_t kMaxViewers = 8;
// Bytes a viewer may leave untaken (statuses and bells; a frame is only
// made once the last one went out) before it counts as gone.
constexpr size_t kMaxPending = 64 * 1024;
// Unchanged cells a run of changed ones goes over rather than ending.
constexpr int kRunGap = 4;
constexpr size_t kKeysPerRead = 16;

}  // namespace

struct AttachServer::Viewer {
  int fd;
  std::string who;
  bool keys = false;  // its keys reach the PC
  bool dropped = false;
  std::string out;  // bytes the socket has not taken yet
  attach::Reader in{attach::kLongestFromViewer};
  uint8_t sent[attach::kCellCount * 2];  // the cells as the viewer has them
  bool sent_valid = false;
  int sent_row = -1, sent_col = -1;
  bool sent_cursor = false;

  bool behind(const ScreenView& view) const {
    return !sent_valid || view.cursor_row != sent_row || view.cursor_col != sent_col ||
           view.cursor_shown != sent_cursor || std::memcmp(sent, view.cells, sizeof sent) != 0;
  }
};

namespace {

// The cells that differ from what the viewer has, as runs of CELLS.
void put_runs(std::string& out, const uint8_t* sent, bool sent_valid, const uint8_t* cells) {
  auto same = [&](int i) {
    return sent_valid && sent[2 * i] == cells[2 * i] && sent[2 * i + 1] == cells[2 * i + 1];
  };
  std::string run;
  for (int i = 0; i < attach::kCellCount;) {
    if (same(i)) {
      ++i;
      continue;
    }
    int end = i + 1;  // one past the last changed cell
    for (int j = end; j < attach::kCellCount && j - end < kRunGap; ++j)
      if (!same(j)) end = j + 1;
    run.assign({char(i & 0xFF), char(i >> 8)});
    run.append(reinterpret_cast<const char*>(cells + 2 * i), size_t(2 * (end - i)));
    attach::put(out, attach::kCells, run.data(), run.size());
    i = end;
  }
}

}  // namespace

AttachServer::AttachServer(Machine& m, const ConsoleSetting& setting)
    : m_(m), minutes_left_(attach::kMinutesUnknown) {
  socket_.open(setting.attach, setting.group);
}

AttachServer::~AttachServer() {
  for (auto& v : viewers_) ::close(v->fd);
  socket_.close();
}

void AttachServer::service(Nanos now) {
  accept_waiting(now);
  if (viewers_.empty()) return;
  for (auto& v : viewers_) read_keys(*v);
  if (now - last_frame_ >= kFrameInterval) send_frames(now);
  for (auto& v : viewers_) flush(*v);
  remove_dropped();
}

void AttachServer::fds_polled(const std::vector<pollfd>& fds) {
  for (const pollfd& p : fds)
    if (p.fd == socket_.fd && (p.revents & POLLIN)) peer_waiting_ = true;
}

void AttachServer::accept_waiting(Nanos now) {
  // The idle waits watch the listener; only a program that never waits
  // has it looked at now and then.
  uint64_t waits = m_.idle_sleeps();
  bool busy = waits == waits_seen_ && now >= next_look_;
  if (waits != waits_seen_ || busy) next_look_ = now + kBusyLookInterval;
  waits_seen_ = waits;
  if (!peer_waiting_ && !busy) return;
  peer_waiting_ = false;
  for (int peer; (peer = socket_.accept_one()) >= 0;) admit(peer);
}

void AttachServer::admit(int peer) {
  std::string who;
  const char* refused = nullptr;
  if (!socket_.allowed(peer, &who))
    refused =
        socket_.group.empty() ? "not the door's user" : "neither the door's user nor in the group";
  else if (viewers_.size() >= kMaxViewers)
    refused = "too many sysops attached";
  if (refused) {
    ::close(peer);
    stderr_relay_notice("PC_CONSOLE: " + socket_.path + ": refused " + who + ": " + refused);
    return;
  }
  auto v = std::make_unique<Viewer>();
  v->fd = peer;
  v->who = who;
  v->keys = std::none_of(viewers_.begin(), viewers_.end(), [](auto& o) { return o->keys; });
  const uint8_t hello[3] = {attach::kVersion, kScreenRows, kScreenColumns};
  attach::put(v->out, attach::kHello, hello, sizeof hello);
  const uint8_t role = v->keys ? 1 : 0;
  attach::put(v->out, attach::kRole, &role, 1);
  put_status(*v);
  viewers_.push_back(std::move(v));
  // Attaching shows the whole screen at once, whatever the frame pace.
  send_frames(m_.clock().now());
  flush(*viewers_.back());
}

void AttachServer::read_keys(Viewer& v) {
  // While the keyboard holds keys it has no room for, the holder's keys
  // wait in its socket: a flood of them costs the PC nothing.
  if (v.dropped || (v.keys && keyboard_queued() > 0)) return;
  uint8_t bytes[kKeysPerRead * attach::kKeyMessageSize];
  ssize_t n = recv(v.fd, bytes, sizeof bytes, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return drop(v, nullptr);
  if (n < 0) return;
  v.in.feed(bytes, size_t(n));
  uint8_t type;
  std::string payload;
  for (attach::Reader::Got got; (got = v.in.next(&type, &payload)) != attach::Reader::kNothing;) {
    uint16_t word = got == attach::Reader::kMessage ? attach::key_of(type, payload) : 0;
    if (word == 0) return drop(v, "sent something other than a key");
    if (v.keys) keyboard_press(word);  // a watcher's keys go nowhere
  }
}

void AttachServer::send_frames(Nanos now) {
  ScreenView view = machine_screen(m_);
  bool sent = false;
  for (auto& v : viewers_) {
    if (v->dropped || !v->out.empty() || !v->behind(view)) continue;
    put_runs(v->out, v->sent, v->sent_valid, view.cells);
    const uint8_t cursor[3] = {uint8_t(view.cursor_row), uint8_t(view.cursor_col),
                               uint8_t(view.cursor_shown ? 1 : 0)};
    attach::put(v->out, attach::kCursor, cursor, sizeof cursor);
    std::memcpy(v->sent, view.cells, sizeof v->sent);
    v->sent_valid = true;
    v->sent_row = view.cursor_row;
    v->sent_col = view.cursor_col;
    v->sent_cursor = view.cursor_shown;
    sent = true;
  }
  if (sent) last_frame_ = now;
}

void AttachServer::flush(Viewer& v) {
  while (!v.dropped && !v.out.empty()) {
    ssize_t n = send(v.fd, v.out.data(), v.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) return drop(v, nullptr);
    v.out.erase(0, size_t(n));
  }
  if (v.out.size() > kMaxPending) drop(v, "takes nothing it is sent");
}

void AttachServer::drop(Viewer& v, const char* why) {
  if (v.dropped) return;
  v.dropped = true;
  if (why) stderr_relay_notice("PC_CONSOLE: " + socket_.path + ": dropped " + v.who + ": " + why);
}

void AttachServer::remove_dropped() {
  bool holder_gone = false;
  for (auto it = viewers_.begin(); it != viewers_.end();) {
    if (!(*it)->dropped) {
      ++it;
      continue;
    }
    holder_gone |= (*it)->keys;
    ::close((*it)->fd);
    it = viewers_.erase(it);
  }
  if (!holder_gone || viewers_.empty()) return;
  // The keys go to the one who has watched longest.
  Viewer& next = *viewers_.front();
  next.keys = true;
  const uint8_t role = 1;
  attach::put(next.out, attach::kRole, &role, 1);
  flush(next);
}

void AttachServer::wait_fds(std::vector<pollfd>& fds) {
  fds.push_back({socket_.fd, POLLIN, 0});
  bool keyboard_full = keyboard_queued() > 0;
  for (auto& v : viewers_) {
    short events = 0;
    if (!(v->keys && keyboard_full)) events |= POLLIN;
    if (!v->out.empty()) events |= POLLOUT;
    if (events) fds.push_back({v->fd, events, 0});
  }
}

Nanos AttachServer::next_deadline() {
  if (viewers_.empty()) return kNever;
  ScreenView view = machine_screen(m_);
  for (auto& v : viewers_)
    if (v->out.empty() && v->behind(view)) return last_frame_ + kFrameInterval;
  return kNever;
}

void AttachServer::bell() {
  for (auto& v : viewers_) attach::put(v->out, attach::kBell, nullptr, 0);
}

void AttachServer::put_status(Viewer& v) const {
  std::string status = {char(minutes_left_ & 0xFF), char(uint16_t(minutes_left_) >> 8)};
  status += name_;
  attach::put(v.out, attach::kStatus, status.data(), status.size());
}

void AttachServer::set_status(const std::string& name, int16_t minutes_left) {
  std::string cut = name.substr(0, attach::kNameMax);
  cut.erase(cut.find_last_not_of(' ') + 1);  // a drop file's padding
  if (cut == name_ && minutes_left == minutes_left_) return;
  name_ = cut;
  minutes_left_ = minutes_left;
  for (auto& v : viewers_) put_status(*v);
}

void AttachServer::shutdown(Nanos now) {
  // The goodbye the program wrote last reaches the sysops too.
  for (auto& v : viewers_) flush(*v);
  send_frames(now);
  for (auto& v : viewers_) flush(*v);
}

}  // namespace pc
