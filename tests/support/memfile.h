// An in-memory HostFile for tests, with failure injection, and helpers that
// connect a memory image as the virtual device.
#ifndef QUILLON_TESTS_SUPPORT_MEMFILE_H_
#define QUILLON_TESTS_SUPPORT_MEMFILE_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "device/blockdev.h"
#include "platform/hostfs.h"

namespace quillon {

struct MemData {
  std::vector<uint8_t> bytes;
  // Transfers are counted from 1; the transfer whose number equals fail_read
  // (or fail_write) fails.  0 = never.
  long reads = 0, writes = 0;
  long fail_read = 0, fail_write = 0;
  // A bad block: every transfer that touches it fails.  -1 = none.
  int64_t bad_read_block = -1, bad_write_block = -1;
  static bool Touches(uint64_t off, size_t n, int64_t block) {
    return block >= 0 && off < uint64_t(block + 1) * 512 && off + n > uint64_t(block) * 512;
  }
};

class MemFile : public HostFile {
 public:
  explicit MemFile(std::shared_ptr<MemData> d) : d_(std::move(d)) {}
  long Read(void* buf, size_t n) override {
    long r = ReadAt(pos_, buf, n);
    if (r > 0) pos_ += static_cast<uint64_t>(r);
    return r;
  }
  long Write(const void* buf, size_t n) override {
    long r = WriteAt(pos_, buf, n);
    if (r > 0) pos_ += static_cast<uint64_t>(r);
    return r;
  }
  long ReadAt(uint64_t off, void* buf, size_t n) override {
    if (++d_->reads == d_->fail_read || MemData::Touches(off, n, d_->bad_read_block)) return -1;
    if (off >= d_->bytes.size()) return 0;
    size_t k = std::min<size_t>(n, d_->bytes.size() - off);
    std::memcpy(buf, d_->bytes.data() + off, k);
    return static_cast<long>(k);
  }
  long WriteAt(uint64_t off, const void* buf, size_t n) override {
    if (++d_->writes == d_->fail_write || MemData::Touches(off, n, d_->bad_write_block)) return -1;
    if (off + n > d_->bytes.size()) d_->bytes.resize(off + n);
    std::memcpy(d_->bytes.data() + off, buf, n);
    return static_cast<long>(n);
  }
  bool Seek(uint64_t off) override {
    pos_ = off;
    return true;
  }
  int64_t Size() override { return static_cast<int64_t>(d_->bytes.size()); }
  bool Resize(uint64_t bytes) override {
    d_->bytes.resize(bytes, 0);
    return true;
  }
  bool Resizable() override { return true; }

 private:
  std::shared_ptr<MemData> d_;
  uint64_t pos_ = 0;
};

// Connects `d` as the virtual device (disk type kVirtual) with its size in
// blocks, as a successful V command leaves it.  Returns kVirtual.
inline int ConnectMemoryImage(std::shared_ptr<MemData> d) {
  VirtualDevice& v = Virtual();
  v.virsiz = static_cast<int>(d->bytes.size() / kBlockSize);
  v.order = SectorOrder::kLogical;
  v.virfil = "TEST.DSK";
  v.virlun = std::make_unique<MemFile>(std::move(d));
  return kVirtual;
}

inline void DisconnectImage() {
  Virtual().virlun.reset();
  Virtual().virsiz = 0;
  Virtual().order = SectorOrder::kLogical;
  Virtual().virfil.clear();
}

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_MEMFILE_H_
