// A large image file for tests, held sparsely: only the blocks written are
// kept, every other block reads as a fill byte.  A volume of a million
// blocks costs the memory of the blocks its commands touch, and the record
// of writes shows which those were.
#ifndef QUILLON_TESTS_SUPPORT_SPARSE_IMAGE_H_
#define QUILLON_TESTS_SUPPORT_SPARSE_IMAGE_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "device/blockdev.h"
#include "platform/hostfs.h"
#include "tests/support/checker.h"

namespace quillon {

struct SparseData {
  uint64_t blocks = 0;
  uint8_t fill = 0;
  std::map<uint64_t, std::array<uint8_t, kBlockSize>> written;  // by block number
  long writes = 0;  // block writes, each block counted every time
  // With false, a block written as all fill bytes over one never written is
  // not kept (it reads the same): files of zeros cost no memory.
  bool keep_fill_blocks = true;
  std::map<uint64_t, long> reads;  // reads of each block (of its first byte), by block number
};

class SparseFile : public HostFile {
 public:
  explicit SparseFile(std::shared_ptr<SparseData> d) : d_(std::move(d)) {}
  long Read(void* buf, size_t n) override { return Advance(ReadAt(pos_, buf, n)); }
  long Write(const void* buf, size_t n) override { return Advance(WriteAt(pos_, buf, n)); }
  long ReadAt(uint64_t off, void* buf, size_t n) override {
    const uint64_t size = d_->blocks * kBlockSize;
    if (off >= size) return 0;
    if (n > size - off) n = static_cast<size_t>(size - off);
    if (off % kBlockSize == 0) ++d_->reads[off / kBlockSize];
    auto* out = static_cast<uint8_t*>(buf);
    for (size_t done = 0; done < n;) {
      const uint64_t at = off + done, block = at / kBlockSize, in = at % kBlockSize;
      const size_t k = std::min<size_t>(n - done, kBlockSize - in);
      auto it = d_->written.find(block);
      if (it == d_->written.end()) std::memset(out + done, d_->fill, k);
      else std::memcpy(out + done, it->second.data() + in, k);
      done += k;
    }
    return static_cast<long>(n);
  }
  // Writes within the image only: an image file of fixed size.
  long WriteAt(uint64_t off, const void* buf, size_t n) override {
    if (off + n > d_->blocks * kBlockSize) return -1;
    const auto* in = static_cast<const uint8_t*>(buf);
    for (size_t done = 0; done < n;) {
      const uint64_t at = off + done, block = at / kBlockSize, within = at % kBlockSize;
      const size_t k = std::min<size_t>(n - done, kBlockSize - within);
      ++d_->writes;
      if (!d_->keep_fill_blocks && k == kBlockSize && d_->written.count(block) == 0 &&
          std::all_of(in + done, in + done + k, [this](uint8_t x) { return x == d_->fill; })) {
        done += k;
        continue;
      }
      auto [it, fresh] = d_->written.try_emplace(block);
      if (fresh) it->second.fill(d_->fill);
      std::memcpy(it->second.data() + within, in + done, k);
      done += k;
    }
    return static_cast<long>(n);
  }
  bool Seek(uint64_t off) override {
    pos_ = off;
    return true;
  }
  int64_t Size() override { return static_cast<int64_t>(d_->blocks * kBlockSize); }
  // Whole blocks only; blocks cut off are forgotten, new ones read as fill.
  bool Resize(uint64_t bytes) override {
    if (bytes % kBlockSize != 0) return false;
    d_->blocks = bytes / kBlockSize;
    d_->written.erase(d_->written.lower_bound(d_->blocks), d_->written.end());
    return true;
  }

 private:
  long Advance(long r) {
    if (r > 0) pos_ += static_cast<uint64_t>(r);
    return r;
  }
  std::shared_ptr<SparseData> d_;
  uint64_t pos_ = 0;
};

// Connects a sparse image of `blocks` blocks as the virtual device, as a
// successful V command leaves it, whatever its size.
inline std::shared_ptr<SparseData> ConnectSparseImage(uint64_t blocks, uint8_t fill = 0) {
  auto d = std::make_shared<SparseData>();
  d->blocks = blocks;
  d->fill = fill;
  VirtualDevice& v = Virtual();
  v.virsiz = static_cast<int>(blocks);
  v.virfil = "TEST.DSK";
  v.virlun = std::make_unique<SparseFile>(d);
  return d;
}

// The checker's view of a sparse image.
inline VolumeReport CheckSparse(const SparseData& d, CheckOptions options = {}) {
  return CheckVolume(static_cast<uint32_t>(d.blocks), [&d](uint32_t lbn, uint8_t* b) {
    auto it = d.written.find(lbn);
    if (it == d.written.end()) std::memset(b, d.fill, kBlockSize);
    else std::memcpy(b, it->second.data(), kBlockSize);
    return true;
  }, options);
}

// Saves the image as a host file of its full size, the blocks never written
// left as holes (read back as zeros, so the fill should be 0).
inline bool SaveSparse(const SparseData& d, const std::filesystem::path& path) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& [block, bytes] : d.written) {
      out.seekp(static_cast<std::streamoff>(block * kBlockSize));
      out.write(reinterpret_cast<const char*>(bytes.data()), kBlockSize);
    }
    if (!out) return false;
  }
  std::error_code e;
  std::filesystem::resize_file(path, d.blocks * kBlockSize, e);
  return !e;
}

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_SPARSE_IMAGE_H_
