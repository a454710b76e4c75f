/*
 * Looks up diskette formats in a constant table, decides whether an image file's size is
 * acceptable and counts its blocks. CheckImageSize has to come first, since ImageBlocks divides
 * and narrows the size without testing it again.
 */
#include "device/disktype.h"

#include "device/blockdev.h"

namespace quillon {
namespace {

constexpr DiskType kDiskTypes[] = {
    {kRx50, "RX-50", 800, 80, {1, 10}, true},
    {kSsdd, "SSDD", 800, 80, {1, 10}, false},
    {kDsdd, "DSDD", 1600, 80, {2, 10}, false},
    {kDshd, "DSHD", 2400, 80, {2, 15}, false},
};

// Every block of a format is a sector of it, and every sector a block.
constexpr bool FillsTheDiskette(const DiskType& t) {
  // For DSHD, 80 cylinders * 2 heads * 15 sectors = 2400 blocks.
  return t.blocks == t.cylinders * t.geometry.heads * t.geometry.sectors;
}
static_assert(FillsTheDiskette(kDiskTypes[0]) && FillsTheDiskette(kDiskTypes[1]) &&
              FillsTheDiskette(kDiskTypes[2]) && FillsTheDiskette(kDiskTypes[3]));

}  // namespace

const DiskType* DisketteType(int dtype) {
  for (const DiskType& t : kDiskTypes)
    if (t.dtype == dtype) return &t;
  return nullptr;
}

ImageSize CheckImageSize(int64_t bytes) {
  // A negative size must not reach the cast, which would make it a huge positive one.
  if (bytes >= 0 && OrderForImageSize(static_cast<uint64_t>(bytes)) != SectorOrder::kLogical)
    return ImageSize::kAccepted;
  if (bytes % kBlockSize != 0) return ImageSize::kPartialBlock;
  if (bytes / kBlockSize > kImageMaxBlocks) return ImageSize::kTooLarge;
  return ImageSize::kAccepted;
}

int ImageBlocks(int64_t bytes, SectorOrder order) {
  // The file size would count too many blocks here, because track 0 holds none of the volume's.
  if (order != SectorOrder::kLogical) return static_cast<int>(OrderBlocks(order));
  return static_cast<int>(bytes / kBlockSize);
}

}  // namespace quillon
