// Image files that keep a diskette's sectors in physical order, as
// simulators and raw dumps store them, and where each logical block of the
// volume lies in such a file.  Pure functions: no I/O.
//
// RX01 and RX02 simulator images hold all 77 tracks of 26 sectors, track 0
// included, in physical order: 256,256 bytes (128-byte sectors) or 512,512
// bytes (256-byte sectors).  The volume starts on track 1 and leaves track
// 0 out.  Logical sector s (0 .. 1975) lies on track t = s / 26 + 1, at
// sector (2i + [i >= 13] + 6 (t - 1)) mod 26 of that track, counted from 0,
// where i = s mod 26: a 2:1 interleave with a skew of six sectors from one
// track to the next.  Four (RX01) or two (RX02) logical sectors make a
// block, so the volume has 494 or 988 blocks.
//
// An RX-50 physical dump holds the diskette's 80 tracks of 10 sectors of
// 512 bytes in physical order (409,600 bytes).  Block n lies on cylinder
// (n / 10 + 1) mod 80 at the sector the RX-50 table gives for n mod 50
// (sectors counted from 1); the table is the block device's and is passed
// in, so that there is one of it.
#ifndef QUILLON_DEVICE_SECTOR_ORDER_H_
#define QUILLON_DEVICE_SECTOR_ORDER_H_

#include <cstdint>

namespace quillon {

enum class SectorOrder {
  kLogical,  // block n at byte n * 512
  kRx01,     // RX01 simulator image
  kRx02,     // RX02 simulator image
  kRx50,     // RX-50 physical dump
};

// One stretch of an image file that holds part of a block.
struct SectorPiece {
  uint64_t offset = 0;  // byte offset in the image file
  uint32_t length = 0;  // bytes
};

// The stretches that make up one 512-byte block, in the block's byte order.
struct BlockPieces {
  static constexpr int kMax = 4;  // an RX01 block is four sectors
  int count = 0;                  // 0: the block is not on the volume
  SectorPiece piece[kMax];
};

constexpr uint64_t kRx01ImageBytes = 256256;
constexpr uint64_t kRx02ImageBytes = 512512;
constexpr uint64_t kRx50ImageBytes = 409600;

// The order a file of `bytes` bytes is taken to have from its size alone:
// kRx01 or kRx02 for their two sizes, kLogical for every other size (an
// RX-50 dump has the size of an 800-block logical image; only its contents
// tell the two apart).
SectorOrder OrderForImageSize(uint64_t bytes);

// Size in bytes of an image in `order` (0 for kLogical, whose size is free).
uint64_t OrderImageBytes(SectorOrder order);

// Blocks of the volume an image in `order` holds: 494, 988 or 800 (0 for
// kLogical).
uint32_t OrderBlocks(SectorOrder order);

// Byte offset in an RX01 or RX02 image of logical sector s (0 .. 1975).
// Sectors are 128 (RX01) or 256 (RX02) bytes.
uint64_t RxSectorOffset(SectorOrder order, uint32_t s);

// Where block `block` lies in an image in `order`.  `rx50_sectors` is the
// RX-50 table of 50 physical sector numbers (1 .. 10), indexed by
// block mod 50; it is read only for kRx50 and may be null otherwise.  A
// kLogical block is one piece at block * 512 (its end is the file's).
// Blocks past the volume give count 0.  Pieces that follow each other in
// the file are joined.
BlockPieces PiecesOfBlock(SectorOrder order, uint32_t block, const int* rx50_sectors);

}  // namespace quillon

#endif  // QUILLON_DEVICE_SECTOR_ORDER_H_
