#include "platform/text_buffer.h"

#include <algorithm>

namespace quillon {
namespace {

constexpr size_t kFirstCapacity = 4096;

}  // namespace

void TextBuffer::DropFront(size_t n) {
  if (n == 0) return;
  if (n >= size_) {
    size_ = 0;
    return;
  }
  std::memmove(bytes_.get(), bytes_.get() + n, size_ - n);
  size_ -= n;
}

void TextBuffer::Grow(size_t more) {
  const size_t cap = std::max({kFirstCapacity, 2 * cap_, size_ + more});
  std::unique_ptr<uint8_t[]> grown(new uint8_t[cap]);
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  cap_ = cap;
}

}  // namespace quillon
