// Closing the door: PCBOARD.SYS and the users record go back to the BBS,
// the caller hears the goodbye for the reason in wk_option, and the serial
// port is released. Each file is written once; a later call finds them
// closed and only repeats the goodbye and the release. What the kit
// allocated for the session is released here too, after the write-back,
// and nothing keeps pointing at it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "wicket/serial/serial.h"
#include "wicket/session/session.h"
#include "wicket/terminal/terminal.h"

namespace {

constexpr uint16_t kUsersRecordLength = 400;

// A file the door will write back, as it was when the door opened it.
// Under a host of today the node's folder may go to the next caller as
// soon as this one hangs up; the next drop file must never be overwritten.
struct opened_file {
  int16_t known = 0;  // the PC said what the file was
  char path[260] = {};
  pc::HandleInfo info{};
};
opened_file g_dropfile_seen;
opened_file g_users_seen;

void note_opened(opened_file& seen, int16_t open, int handle, const char* path) {
  seen = {};
  if (!open || path == nullptr || std::strlen(path) >= sizeof seen.path) return;
  if (pc::handle_info(handle, &seen.info) != 0) return;
  std::strcpy(seen.path, path);
  seen.known = 1;
}

bool same_file(const pc::HandleInfo& a, const pc::HandleInfo& b) {
  return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
}

// Why the file behind `handle` is no longer the one the door opened at
// `seen.path`, or null when it is. `unchanged`: its size and time of last
// write must be as they were too (a drop file nobody else writes).
const char* why_not_the_one_opened(const opened_file& seen, int handle, bool unchanged) {
  if (!seen.known) return nullptr;  // nothing to go by: as on DOS
  pc::HandleInfo now;
  if (pc::handle_info(handle, &now) != 0) return nullptr;
  int probe = pc::dos_open(seen.path, pc::ACCESS_READ | pc::SHARE_DENY_NONE);
  if (probe < 0) return "the file has been removed since the door opened it";
  pc::HandleInfo named;
  bool same = pc::handle_info(probe, &named) == 0 && same_file(named, now);
  pc::dos_close(probe);
  if (now.links == 0 || !same) {
    return "another file has taken its place since the door opened it";
  }
  if (unchanged && (now.written != seen.info.written || now.size_low != seen.info.size_low ||
                    now.size_high != seen.info.size_high)) {
    return "the file has been rewritten since the door opened it";
  }
  return nullptr;
}

// One line on standard error: the file, what was not done, and why.
void say_not_written(const char* path, const char* why) {
  char line[400];
  int n = std::snprintf(line, sizeof line, "wicket: %s: not written back: %s\n", path, why);
  if (n > 0) {
    pc::dos_write(2, line, static_cast<uint16_t>(n < int(sizeof line) ? n : sizeof line - 1));
  }
}

// False, said on standard error, when the file is not the one opened.
bool still_the_one_opened(const opened_file& seen, int handle, bool unchanged) {
  const char* why = why_not_the_one_opened(seen, handle, unchanged);
  if (why == nullptr) return true;
  say_not_written(seen.path, why);
  return false;
}

// The rows the door changes go into the image, and the image back
// (wicket/session/pcboard_sys.cpp), unless the file is no longer the one
// opened.
void write_back_pcboard_sys() {
  if (!still_the_one_opened(g_dropfile_seen, wk_dropfile_handle, true)) return;
  wk_pcbsys_write_back();
}

// The PCBOARD.SYS image belongs to the open file: both go together.
void close_dropfile(bool write_back) {
  if (!wk_dropfile_open) return;
  if (write_back && wk_text_dropfile == 0 && !wk_read_only) write_back_pcboard_sys();
  pc::dos_close(wk_dropfile_handle);
  wk_dropfile_open = 0;
  std::free(wk_dropfile_buf);
  wk_dropfile_buf = nullptr;
  wk_pcbsysbuf = nullptr;
  wk_dropfile_size = 0;
}

void close_users_file(bool write_back) {
  if (!wk_users_open) return;
  if (write_back && !wk_read_only && wk_PCB12 == 0 && wk_USERSFILE == 1 && wk_user_changed == 1 &&
      wk_user_record != 1 && still_the_one_opened(g_users_seen, wk_users_handle, false)) {
    pc::dos_seek(wk_users_handle, (static_cast<long>(wk_user_record) - 1) * kUsersRecordLength,
                 SEEK_SET);
    pc::dos_write(wk_users_handle, wk_users_recbuf, kUsersRecordLength);
  }
  pc::dos_close(wk_users_handle);
  wk_users_open = 0;
  std::free(wk_users_recbuf);
  wk_users_recbuf = nullptr;
}

// The conference line of a text drop file and the file-display buffer.
void release_buffers() {
  std::free(wk_conferences);
  wk_conferences = nullptr;
  std::free(wk_file_buffer);
  wk_file_buffer = nullptr;
}

void goodbye() {
  // A stalled line must not hold up the goodbye.
  if (wk_cts_low) {
    uint16_t flags = pc::save_flags_cli();
    wk_flush_TQUEUE();
    pc::restore_flags(flags);
  }
  if (wk_carrier_lost) {
    wk_logoff_remote = 0;  // nobody on the line: the local screen only
    if (!wk_cts_low) {
      wk_option = WK_OPTION_CARRIER_LOST;
      wk_display = 1;
      // A line without a modem is already hung up: no modem to take off hook.
      if (wk_FORCEOFFHOOK == 1 && !wk_hangup_final) wk_force_offhook();
    }
  } else {
    wk_newline();
    if (wk_graphics) wk_color(wk_logoff_color);
    wk_logoff_remote = 1;
  }

  // Only the table's own entries; any other reason shows nothing.
  uint8_t reason = static_cast<uint8_t>(wk_option & 0xFF);
  if (reason >= WK_LOGOFF_MSG_COUNT) return;
  const char* text = wk_logoff_msgs[reason];
  if (text == nullptr || text[0] == 0) return;
  if (wk_logoff_remote == 1) {
    wk_s_putstd(text);
  } else {
    wk_local_putstd(text);
  }
}

void release_port() {
  int16_t dump = wk_DUMP_USER;
  // The driver lets the goodbye drain before it lets go of the line, unless
  // the caller is being dropped on a DigiBoard. The drain polls the keys,
  // and a time check there would raise the request to end again at once
  // for a caller whose time is up, dropping what is still queued.
  if (!wk_Digiboard) wk_DUMP_USER = 0;
  wk_door_closing = 1;
  wk_driver_remove();
  wk_door_closing = 0;
  wk_DUMP_USER = dump;
}

}  // namespace

void wk_note_opened_files(const char* dropfile, const char* usersfile) {
  note_opened(g_dropfile_seen, wk_dropfile_open, wk_dropfile_handle, dropfile);
  note_opened(g_users_seen, wk_users_open, wk_users_handle, usersfile);
}

void wk_close_door(void) {
  // Without a completed opening there is nothing to write back or say:
  // just let go of what a failed opening left open.
  bool opened = wk_door_is_open == 1;
  close_dropfile(opened);
  close_users_file(opened);
  release_buffers();
  if (!opened) return;
  goodbye();
  release_port();
}

void wk_cancel_door(void) {
  bool opened = wk_door_is_open == 1;
  close_dropfile(false);
  close_users_file(false);
  release_buffers();
  if (opened) release_port();
  wk_door_is_open = 0;
}
