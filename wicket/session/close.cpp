// Closing the door: PCBOARD.SYS and the users record go back to the BBS,
// the caller hears the goodbye for the reason in wk_option, and the serial
// port is released. Each file is written once; a later call finds them
// closed and only repeats the goodbye and the release. What the kit
// allocated for the session is released here too, after the write-back,
// and nothing keeps pointing at it.
#include <cstdio>
#include <cstdlib>

#include "pc/pc.h"
#include "wicket/serial/serial.h"
#include "wicket/session/session.h"
#include "wicket/terminal/terminal.h"

namespace {

constexpr uint16_t kUsersRecordLength = 400;

void write_back_pcboard_sys() {
  if (!wk_PCB12) {
    wk_store_pcbsys_word(static_cast<uint16_t>(wk_mins_left_system()),
                         wk_field(wk_pcb14::min_left).at);
  }
  if ((wk_option & 0xFF) == WK_OPTION_LEAVE_SYSTEM) {  // the low byte is the reason
    // The caller has left the system: PCBoard finds nobody in the file.
    for (uint16_t i = WK_PCBSYS_CALLER_FIRST; i <= WK_PCBSYS_CALLER_LAST && i < wk_dropfile_size;
         ++i) {
      wk_dropfile_buf[i] = ' ';
    }
  } else {
    wk_time_credit_old += wk_time_credit;
    wk_time_credit = 0;
    wk_store_pcbsys_word(static_cast<uint16_t>(wk_time_credit_old), wk_pcbsys_credit_offset());
  }
  pc::dos_seek(wk_dropfile_handle, 0, SEEK_SET);
  pc::dos_write(wk_dropfile_handle, wk_dropfile_buf, wk_dropfile_size);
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
      wk_user_record != 1) {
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
