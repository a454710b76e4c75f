// Disk types: the four diskette formats the program knows, the image file
// that stands in for a diskette, and what an image file must be to be
// connected.  Everything that depends on a format's size or geometry (the
// block device's mapping and range test, the size of a new volume, the
// status line) reads it from the one table here.
#ifndef QUILLON_DEVICE_DISKTYPE_H_
#define QUILLON_DEVICE_DISKTYPE_H_

#include <cstdint>

#include "device/sector_order.h"
#include "platform/diskette.h"

namespace quillon {

// Disk types.
constexpr int kRx50 = 0;
constexpr int kSsdd = 1;
constexpr int kDsdd = 2;
constexpr int kDshd = 3;
constexpr int kNoDevice = 128;  // no usable image file
constexpr int kVirtual = 129;   // image file connected

// One diskette format.  Blocks are laid out track by track, head 0 before
// head 1 within a cylinder, sectors numbered from 1; the RX-50 instead puts
// logical track t on cylinder t + 1 (the last on cylinder 0) and its sectors
// in a 2:1 interleave (see the block device).
struct DiskType {
  int dtype;
  const char* name;  // as the status line shows it
  int blocks;
  int cylinders;
  Geometry geometry;  // heads, sectors per track
  bool interleaved;   // the RX-50's sector order
};

// The row of diskette type `dtype`; nullptr for the image file and for
// every type without a mapping (128 and any other value).
const DiskType* DisketteType(int dtype);

// A type without a mapping is range-tested as a diskette of this many blocks
// (and then every block in range is refused as an invalid drive).
constexpr int kUnmappedBlocks = 800;

// The rules under which an image file is connected (the V command): whole
// blocks, at most kImageMaxBlocks of them (2^24: block numbers are 24 bits
// wide), or exactly the size of an RX01 or RX02
// simulator image (device/sector_order.h), which the first rule would
// refuse or misread.  An empty file is accepted (an image of 0 blocks,
// which has no block).
constexpr int64_t kImageMaxBlocks = int64_t{1} << 24;

enum class ImageSize {
  kAccepted,
  kPartialBlock,  // the size in bytes is not a multiple of the block size
  kTooLarge,      // more than kImageMaxBlocks blocks
};
ImageSize CheckImageSize(int64_t bytes);

// The blocks of the volume an accepted image file of `bytes` bytes holds
// when its sectors are in `order`: the order's own count, or every whole
// block of a logical image.
int ImageBlocks(int64_t bytes, SectorOrder order);

}  // namespace quillon

#endif  // QUILLON_DEVICE_DISKTYPE_H_
