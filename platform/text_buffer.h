// Bytes of text collected for delivery: appended at the back (a record, a
// line end, a piece read from a file), taken from the front in pieces.  An append is a size
// check and a copy; the storage grows by doubling and is kept.
#ifndef QUILLON_PLATFORM_TEXT_BUFFER_H_
#define QUILLON_PLATFORM_TEXT_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace quillon {

class TextBuffer {
 public:
  void Append(const void* p, size_t n) {
    if (n == 0) return;
    if (n > cap_ - size_) Grow(n);
    std::memcpy(bytes_.get() + size_, p, n);
    size_ += n;
  }
  void Push(uint8_t c) {
    if (size_ == cap_) Grow(1);
    bytes_[size_++] = c;
  }
  // Room for n bytes in all, so that appends up to them copy nothing twice.
  void Reserve(size_t n) {
    if (n > cap_) Grow(n - size_);
  }
  // Room for n bytes past the end, to be filled in place and then counted
  // with Added.
  uint8_t* Room(size_t n) {
    if (n > cap_ - size_) Grow(n);
    return bytes_.get() + size_;
  }
  void Added(size_t n) { size_ += n; }
  // The first n bytes go; the rest moves to the front.
  void DropFront(size_t n);

  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  void Grow(size_t more);  // room for `more` bytes past size_

  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t cap_ = 0;
};

}  // namespace quillon

#endif  // QUILLON_PLATFORM_TEXT_BUFFER_H_
