// A fixed-capacity byte ring. Lines buffer through these so that a caller
// who floods us, or one who stops reading, never grows memory. The
// capacity is a power of two, so indices wrap with a mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pc {

class ByteRing {
 public:
  // The bytes are left as the allocator gives them: only what is pushed
  // is ever read, and an idle line's ring keeps its untouched pages off
  // the door's memory.
  explicit ByteRing(size_t capacity)
      : buf_(new uint8_t[capacity]), capacity_(capacity), mask_(capacity - 1) {}

  size_t size() const { return count_; }
  size_t capacity() const { return capacity_; }
  size_t room() const { return capacity_ - count_; }
  bool empty() const { return count_ == 0; }

  bool push(uint8_t b) {
    size_t count = count_;  // read once: the byte store may alias the members
    if (count == capacity_) return false;
    buf_[(head_ + count) & mask_] = b;
    count_ = count + 1;
    return true;
  }
  // As many of `n` bytes as there is room for; returns how many went in.
  size_t push(const uint8_t* data, size_t n) {
    if (n > room()) n = room();
    size_t tail = (head_ + count_) & mask_;
    size_t first = n < capacity_ - tail ? n : capacity_ - tail;
    std::memcpy(buf_.get() + tail, data, first);
    std::memcpy(buf_.get(), data + first, n - first);
    count_ += n;
    return n;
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
    *n = count_ < capacity_ - head_ ? count_ : capacity_ - head_;
    return buf_.get() + head_;
  }
  void drop(size_t n) {
    head_ = (head_ + n) & mask_;
    count_ -= n;
  }
  void clear() { head_ = count_ = 0; }

 private:
  std::unique_ptr<uint8_t[]> buf_;
  size_t capacity_;
  size_t mask_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace pc
