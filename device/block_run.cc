#include "device/block_run.h"

#include "device/disktype.h"

namespace quillon {

uint32_t ReadBlockRun(int dtype, Lbn n, uint32_t count, uint8_t* buf) {
  if (dtype != kVirtual) return 0;
  const VirtualDevice& v = Virtual();
  if (!v.virlun || v.order != SectorOrder::kLogical || v.virsiz <= 0) return 0;
  const uint64_t end = static_cast<uint64_t>(v.virsiz);
  if (n >= end) return 0;
  if (count > end - n) count = static_cast<uint32_t>(end - n);
  const uint64_t bytes = uint64_t{count} * kBlockSize;
  const long r = v.virlun->ReadAt(uint64_t{n} * kBlockSize, buf, bytes);
  return r == static_cast<long>(bytes) ? count : 0;
}

}  // namespace quillon
