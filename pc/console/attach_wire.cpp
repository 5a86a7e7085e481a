// The attach wire's messages, built and taken apart (attach_wire.h).
#include "pc/console/attach_wire.h"

#include <cstring>

namespace pc::attach {

void put(std::string& out, uint8_t type, const void* payload, size_t length) {
  out += char(type);
  out += char(length & 0xFF);
  out += char(length >> 8);
  out.append(static_cast<const char*>(payload), length);
}

void put_key(std::string& out, uint16_t key_word) {
  const uint8_t word[2] = {uint8_t(key_word), uint8_t(key_word >> 8)};
  put(out, kKey, word, sizeof word);
}

void Reader::feed(const uint8_t* data, size_t n) {
  buffer_.erase(0, at_);  // what was handed out; a message cut short stays
  at_ = 0;
  buffer_.append(reinterpret_cast<const char*>(data), n);
}

Reader::Got Reader::next(uint8_t* type, std::string* payload) {
  size_t have = buffer_.size() - at_;
  if (have < kHeaderSize) return kNothing;
  const auto* head = reinterpret_cast<const uint8_t*>(buffer_.data() + at_);
  size_t length = size_t(head[1] | head[2] << 8);
  if (length > longest_) return kBad;
  if (have < kHeaderSize + length) return kNothing;
  *type = head[0];
  payload->assign(buffer_, at_ + kHeaderSize, length);
  at_ += kHeaderSize + length;
  return kMessage;
}

uint16_t key_of(uint8_t type, const std::string& payload) {
  if (type != kKey || payload.size() != 2) return 0;
  return uint16_t(uint8_t(payload[0]) | uint8_t(payload[1]) << 8);
}

Picture::Picture() {
  for (int i = 0; i < kCellCount; ++i) {
    cells[2 * i] = ' ';
    cells[2 * i + 1] = 0x07;
  }
}

Picture::Change Picture::take(uint8_t type, const std::string& payload) {
  const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
  size_t n = payload.size();
  switch (type) {
    case kCells: {
      if (n < 2 || n % 2 != 0) return kBadMessage;
      size_t first = size_t(p[0] | p[1] << 8), count = (n - 2) / 2;
      if (first + count > size_t(kCellCount)) return kBadMessage;
      std::memcpy(cells + 2 * first, p + 2, 2 * count);
      return kNoChange;
    }
    case kCursor:
      if (n != 3 || p[0] >= kScreenRows || p[1] >= kScreenColumns) return kBadMessage;
      cursor_row = p[0];
      cursor_col = p[1];
      cursor_shown = p[2] != 0;
      return kFrameDone;
    case kRole:
      if (n != 1) return kBadMessage;
      keys = p[0] == 1;
      return kRoleChanged;
    case kStatus:
      if (n < 2 || n > 2 + kNameMax) return kBadMessage;
      minutes_left = int16_t(p[0] | p[1] << 8);
      name = payload.substr(2);
      return kStatusChanged;
    case kBell:
      return n == 0 ? kBellRung : kBadMessage;
    default:
      return kNoChange;
  }
}

}  // namespace pc::attach
