// The caller's record in PCBoard's users file: 400-byte records in the
// PCBoard 14 layout (256 in PCBoard 12), record n at (n - 1) times the
// record length. Texts are space-padded there. The raw record is kept so
// that fields changed with wk_update_user go back at close; the sysop's
// record, number 1, is never written.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "wicket/session/session.h"

namespace {

constexpr uint16_t kRecordLength = 400;
constexpr uint16_t kPcb12RecordLength = 256;

enum Kind : uint8_t { kText, kRaw, kWord };

struct Field {
  void* member;
  uint16_t offset;
  uint16_t length;
  Kind kind;
};

// Where each field of wk_user lives in a PCBoard 14 record.
const Field kFields[] = {
    {wk_user.name, 0, 25, kText},
    {wk_user.city, 25, 24, kText},
    {wk_user.pwrd, 49, 12, kText},
    {wk_user.bphone, 61, 13, kText},
    {wk_user.phone, 74, 13, kText},
    {wk_user.last_date, 87, 6, kRaw},
    {wk_user.last_time, 93, 5, kRaw},
    {wk_user.expert, 98, 1, kRaw},
    {wk_user.protocol, 99, 1, kRaw},
    {&wk_user.packed_byte, 100, 1, kRaw},
    {wk_user.filedate, 101, 6, kRaw},
    {&wk_user.security, 107, 1, kRaw},
    {&wk_user.total_calls, 108, 2, kWord},
    {&wk_user.page_length, 110, 1, kRaw},
    {&wk_user.uploads, 111, 2, kWord},
    {&wk_user.downloads, 113, 2, kWord},
    {wk_user.dload_bytes, 115, 8, kRaw},
    {wk_user.comment1, 123, 30, kText},
    {wk_user.comment2, 153, 30, kText},
    {&wk_user.time_used, 183, 2, kWord},
    {wk_user.expire_date, 185, 6, kRaw},
    {&wk_user.expire_level, 191, 1, kRaw},
    {&wk_user.current_conf, 192, 1, kRaw},
    {wk_user.conferences, 193, 5, kRaw},
    {wk_user.expire_conf, 198, 5, kRaw},
    {wk_user.scan_conf, 203, 5, kRaw},
    {wk_user.dload_total, 208, 8, kRaw},
    {wk_user.upload_total, 216, 8, kRaw},
    {wk_user.delete_user, 224, 1, kRaw},
    {&wk_user.last_msg_read, 225, 4, kRaw},
};
constexpr uint16_t kLastReadOffset = 229;

// The field without its trailing spaces; spaces only give one space.
void text_field(char* dest, const uint8_t* src, uint16_t length) {
  uint16_t n = length;
  while (n > 0 && src[n - 1] == ' ') --n;
  if (n == 0 && length > 0) {
    dest[0] = ' ';
    dest[1] = 0;
    return;
  }
  std::memcpy(dest, src, n);
  dest[n] = 0;
}

void letter_field(char* dest, uint8_t c) {
  dest[0] = static_cast<char>(c);
  dest[1] = 0;
}

int16_t word_field(const uint8_t* src) { return static_cast<int16_t>(src[0] | (src[1] << 8)); }

void raw_terminated(uint8_t* dest, const uint8_t* src, uint16_t length) {
  std::memcpy(dest, src, length);
  dest[length] = 0;
}

void read_pcboard14(const uint8_t* r, pcbuserstype* u) {
  text_field(u->name, r + 0, 25);
  if (wk_etadpu_posys == 0 && wk_user_record == 1) std::strcpy(u->name, "SYSOP");
  text_field(u->city, r + 25, 24);
  text_field(u->pwrd, r + 49, 12);
  text_field(u->bphone, r + 61, 13);
  text_field(u->phone, r + 74, 13);
  text_field(u->last_date, r + 87, 6);
  text_field(u->last_time, r + 93, 5);
  letter_field(u->expert, r[98]);
  letter_field(u->protocol, r[99]);
  letter_field(wk_protocol, r[99]);
  u->packed_byte = r[100];
  text_field(u->filedate, r + 101, 6);
  u->security = r[107];
  u->total_calls = word_field(r + 108);
  u->page_length = r[110];
  wk_page_length = r[110];
  u->uploads = word_field(r + 111);
  u->downloads = word_field(r + 113);
  std::memcpy(u->dload_bytes, r + 115, 8);
  text_field(u->comment1, r + 123, 30);
  text_field(u->comment2, r + 153, 30);
  u->time_used = word_field(r + 183);
  text_field(u->expire_date, r + 185, 6);
  u->expire_level = r[191];
  u->current_conf = r[192];
  raw_terminated(u->conferences, r + 193, 5);
  raw_terminated(u->expire_conf, r + 198, 5);
  raw_terminated(u->scan_conf, r + 203, 5);
  std::memcpy(u->dload_total, r + 208, 8);
  std::memcpy(u->upload_total, r + 216, 8);
  letter_field(u->delete_user, r[224]);
  std::memcpy(&u->last_msg_read, r + 225, 4);
  std::memcpy(u->last_read, r + kLastReadOffset, sizeof u->last_read);
}

void read_pcboard12(const uint8_t* r, pcbuserstype* u) {
  text_field(u->name, r + 0, 25);
  if (wk_etadpu_posys == 0 && wk_user_record == 1) std::strcpy(u->name, "SYSOP");
  text_field(u->city, r + 25, 24);
  text_field(u->pwrd, r + 49, 12);
  text_field(u->bphone, r + 61, 13);
  text_field(u->phone, r + 74, 13);
  // MM-DD-YY as YYMMDD.
  const uint8_t* d = r + 87;
  const uint8_t ymd[6] = {d[6], d[7], d[0], d[1], d[3], d[4]};
  std::memcpy(u->last_date, ymd, 6);
  u->last_date[6] = 0;
  text_field(u->last_time, r + 95, 5);
  letter_field(u->expert, r[100]);
  letter_field(u->protocol, r[101]);
  letter_field(wk_protocol, r[101]);
  u->packed_byte = r[102];
}

}  // namespace

int16_t wk_read_users_record(const char* path, uint16_t reclen, pcbuserstype* user) {
  auto* raw = static_cast<uint8_t*>(std::calloc(kRecordLength, 1));
  wk_user_changed = 0;
  if (raw == nullptr) return 9;
  int handle = pc::dos_open(path, (wk_read_only ? pc::ACCESS_READ : pc::ACCESS_READWRITE) |
                                      pc::SHARE_DENY_NONE);
  if (handle < 0) {
    std::free(raw);
    return 4;
  }
  uint16_t length = wk_PCB12 ? kPcb12RecordLength : reclen;
  // Record 0 does not exist: the position would lie before the file.
  long start = (static_cast<long>(wk_user_record) - 1) * length;
  if (wk_user_record == 0 || pc::dos_seek(handle, start, SEEK_SET) != start) {
    pc::dos_close(handle);
    std::free(raw);
    return 5;
  }
  long got = pc::dos_read(handle, raw, kRecordLength);
  if (got == 1) {
    pc::dos_close(handle);
    std::free(raw);
    return 6;
  }
  // A record past the end of the file, or cut short: there is no such
  // caller, and writing it back would grow the file with a made-up record.
  if (got < length) {
    pc::dos_close(handle);
    std::free(raw);
    return 5;
  }
  pc::dos_seek(handle, start, SEEK_SET);  // ready for the write-back
  wk_users_handle = handle;
  wk_users_open = 1;
  std::free(wk_users_recbuf);
  wk_users_recbuf = raw;
  if (wk_PCB12) {
    read_pcboard12(raw, user);
  } else {
    read_pcboard14(raw, user);
  }
  return 0;
}

int16_t wk_update_user(const void* field) {
  if (wk_PCB12) {
    wk_user_changed = 0;
    return 1;
  }
  if (wk_users_recbuf == nullptr || field == nullptr) return 1;
  uint8_t* raw = wk_users_recbuf;
  for (const Field& f : kFields) {
    if (f.member != field) continue;
    const auto* src = static_cast<const uint8_t*>(f.member);
    if (f.kind == kText) {
      // Up to the terminator, padded with spaces to the field's length.
      size_t n = strnlen(reinterpret_cast<const char*>(src), f.length);
      std::memcpy(raw + f.offset, src, n);
      std::memset(raw + f.offset + n, ' ', f.length - n);
    } else if (f.kind == kWord) {
      uint16_t v = *static_cast<const uint16_t*>(f.member);
      raw[f.offset] = static_cast<uint8_t>(v & 0xFF);
      raw[f.offset + 1] = static_cast<uint8_t>(v >> 8);
    } else {
      std::memcpy(raw + f.offset, src, f.length);
    }
    wk_user_changed = 1;
    return 0;
  }
  // One entry of last_read, 4 bytes as stored.
  const auto* p = static_cast<const uint8_t*>(field);
  const auto* first = reinterpret_cast<const uint8_t*>(wk_user.last_read);
  if (p >= first && p < first + sizeof wk_user.last_read && (p - first) % 4 == 0) {
    std::memcpy(raw + kLastReadOffset + (p - first), p, 4);
    wk_user_changed = 1;
    return 0;
  }
  return 1;
}
