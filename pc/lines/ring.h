// A fixed-capacity byte ring. Lines buffer through these so that a caller
// who floods us, or one who stops reading, never grows memory. The
// capacity is a power of two, so indices wrap with a mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class ByteRing {
 public:
  explicit ByteRing(size_t capacity) : buf_(capacity), mask_(capacity - 1) {}

  size_t size() const { return count_; }
  size_t capacity() const { return buf_.size(); }
  size_t room() const { return buf_.size() - count_; }
  bool empty() const { return count_ == 0; }

  bool push(uint8_t b) {
    if (count_ == buf_.size()) return false;
    buf_[(head_ + count_) & mask_] = b;
    ++count_;
    return true;
  }
  uint8_t front() const { return buf_[head_]; }
  uint8_t pop() {
    uint8_t b = buf_[head_];
    head_ = (head_ + 1) & mask_;
    --count_;
    return b;
  }
  // The longest run of bytes from the front that lies contiguous in memory.
  const uint8_t* front_span(size_t* n) const {
    *n = count_ < buf_.size() - head_ ? count_ : buf_.size() - head_;
    return buf_.data() + head_;
  }
  void drop(size_t n) {
    head_ = (head_ + n) & mask_;
    count_ -= n;
  }
  void clear() { head_ = count_ = 0; }

 private:
  std::vector<uint8_t> buf_;
  size_t mask_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace pc
