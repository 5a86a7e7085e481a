// The caller's record in PCBoard's users file: read at opening after a
// PCBOARD.SYS of either layout, every field handed to wk_update_user (and
// an address inside a field, which is refused), written back at closing.
// Input: a mode byte (bit 0 the PCBoard 12 layout, bit 1 wk_etadpu_posys),
// the record number (16 bits), then the users file.
#include <string>

#include "fuzz/support/fuzz.h"
#include "wicket/wicket.h"

namespace {

// A local session's PCBOARD.SYS naming the caller's record; the 14 layout
// is told by the colon of its event time.
template <typename Id>
void put(std::string& b, Id id, const std::string& text) {
  b.replace(wk_field(id).at, text.size(), text);
}

std::string pcboard_sys(bool pcboard12, uint16_t record) {
  std::string b(WK_PCB14_SIZE, ' ');
  std::string record_word = {char(record & 0xFF), char(record >> 8)};
  if (pcboard12) {
    put(b, wk_pcb12::speed, "Loca");
    put(b, wk_pcb12::first_name, "JANE");
    put(b, wk_pcb12::user_record, record_word);
  } else {
    put(b, wk_pcb14::speed, "Local");
    put(b, wk_pcb14::first_name, "JOHN");
    put(b, wk_pcb14::event_time, "02:00");
    put(b, wk_pcb14::user_record, record_word);
  }
  return b;
}

void update_every_field() {
  pcbuserstype& u = wk_user;
  const void* fields[] = {
      u.name,          u.city,           u.pwrd,          u.bphone,       u.phone,
      u.last_date,     u.last_time,      u.expert,        u.protocol,     &u.packed_byte,
      u.filedate,      &u.security,      &u.total_calls,  &u.page_length, &u.uploads,
      &u.downloads,    u.dload_bytes,    u.comment1,      u.comment2,     &u.time_used,
      u.expire_date,   &u.expire_level,  &u.current_conf, u.conferences,  u.expire_conf,
      u.scan_conf,     u.dload_total,    u.upload_total,  u.delete_user,  &u.last_msg_read,
      &u.last_read[0], &u.last_read[38], u.name + 1,
  };
  for (const void* field : fields) wk_update_user(field);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t mode = in.byte();
  uint16_t record = in.word();
  fuzz::boot();
  std::string dropfile = fuzz::write_file("PCBOARD.SYS", pcboard_sys(mode & 1, record));
  std::string usersfile = fuzz::write_file("USERS", in.rest());
  wk_USERSFILE = 1;
  wk_etadpu_posys = (mode >> 1) & 1;
  fuzz::open_and_close_door(dropfile.c_str(), usersfile.c_str(), update_every_field);
  return 0;
}
