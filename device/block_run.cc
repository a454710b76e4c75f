#include "device/block_run.h"

#include "device/codes.h"
#include "device/disktype.h"

namespace quillon {

int ReadBlockRun(word ndrive, int dtype, Lbn first, uint32_t count, uint8_t* buf) {
  const VirtualDevice& v = Virtual();
  // An image file in logical order holds the run as one stretch of bytes.
  if (dtype == kVirtual && v.order == SectorOrder::kLogical && v.virlun != nullptr &&
      count != 0 && uint64_t{first} + count <= static_cast<uint64_t>(v.virsiz > 0 ? v.virsiz : 0)) {
    const uint64_t bytes = uint64_t{count} * kBlockSize;
    if (v.virlun->ReadAt(uint64_t{first} * kBlockSize, buf, bytes) == static_cast<long>(bytes))
      return kOk;
  }
  // Every other device, and a run that fails somewhere: block by block,
  // so that the code is that of the block that fails.
  for (uint32_t i = 0; i < count; ++i) {
    const int j = RSXRLBN(ndrive, dtype, first + i, buf + uint64_t{i} * kBlockSize);
    if (j != kOk) return j;
  }
  return kOk;
}

}  // namespace quillon
