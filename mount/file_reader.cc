#include "mount/file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "device/codes.h"
#include "device/blockdev.h"
#include "device/disktype.h"
#include "volume/rsxfile.h"

namespace quillon {

int FileReader::Open(word fid, word seq) {
  if (int err = ReadFileInfo(fid, seq, &info_, &extents_)) return err;
  starts_.clear();
  starts_.reserve(extents_.size());
  uint64_t at = 0;
  for (const Extent& e : extents_) {
    starts_.push_back(at);
    at += e.count;
  }
  edge_.resize(kBlockSize);
  return 0;
}

bool FileReader::Locate(Vbn v, uint32_t want, Lbn* lbn, uint32_t* run) const {
  const uint64_t i0 = uint64_t{v} - 1;
  auto it = std::upper_bound(starts_.begin(), starts_.end(), i0);
  if (it == starts_.begin()) return false;
  size_t k = static_cast<size_t>(it - starts_.begin()) - 1;
  if (i0 >= starts_[k] + extents_[k].count) return false;
  *lbn = static_cast<Lbn>(extents_[k].lbn + (i0 - starts_[k]));
  uint64_t n = starts_[k] + extents_[k].count - i0;
  // Extents that continue where the one before ended make one run.
  while (n < want && k + 1 < extents_.size() &&
         uint64_t{extents_[k].lbn} + extents_[k].count == extents_[k + 1].lbn) {
    ++k;
    n += extents_[k].count;
  }
  *run = static_cast<uint32_t>(std::min<uint64_t>(n, want));
  return true;
}

long FileReader::Read(uint64_t offset, size_t n, uint8_t* out) {
  if (offset >= info_.size) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, info_.size - offset));
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    const Vbn v = static_cast<Vbn>(at / kBlockSize + 1);
    const size_t skip = at % kBlockSize;
    const size_t left = n - done;
    // Whole blocks go straight to out; a cut block through edge_.
    const bool whole = skip == 0 && left >= kBlockSize;
    const uint32_t want = whole ? static_cast<uint32_t>(left / kBlockSize) : 1;
    Lbn lbn = 0;
    uint32_t run = 0;
    if (!Locate(v, want, &lbn, &run)) return -EIO;
    uint8_t* to = whole ? out + done : edge_.data();
    int got = 0;
    if (RSXRBLOCKS(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, static_cast<int>(run), to, &got) != kOk)
      return -EIO;
    if (whole) {
      done += size_t{run} * kBlockSize;
    } else {
      const size_t take = std::min(left, kBlockSize - skip);
      std::memcpy(out + done, edge_.data() + skip, take);
      done += take;
    }
  }
  return static_cast<long>(done);
}

bool FileReader::Pieces(uint64_t offset, size_t n, std::vector<Piece>* out) const {
  out->clear();
  const VirtualDevice& dev = Virtual();
  if (rsxd.dtype != kVirtual || dev.order != SectorOrder::kLogical) return false;
  const uint64_t image_blocks = static_cast<uint64_t>(dev.virsiz > 0 ? dev.virsiz : 0);
  if (offset >= info_.size) return true;
  const uint64_t end = std::min<uint64_t>(offset + n, info_.size);
  for (uint64_t at = offset; at < end;) {
    const Vbn v = static_cast<Vbn>(at / kBlockSize + 1);
    const uint64_t blocks = (end - at + at % kBlockSize + kBlockSize - 1) / kBlockSize;
    Lbn lbn = 0;
    uint32_t run = 0;
    if (!Locate(v, static_cast<uint32_t>(std::min<uint64_t>(blocks, UINT32_MAX)), &lbn, &run) ||
        uint64_t{lbn} + run > image_blocks)
      return false;
    const uint64_t take = std::min<uint64_t>(end - at, uint64_t{run} * kBlockSize - at % kBlockSize);
    out->push_back({uint64_t{lbn} * kBlockSize + at % kBlockSize, static_cast<size_t>(take)});
    at += take;
  }
  return true;
}

}  // namespace quillon
