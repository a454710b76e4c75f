/*
 * Translates a block number into the byte ranges it occupies in an image file. PiecesOfBlock takes
 * a logical or RX-50 block as one range and gathers an RX01 or RX02 block from 4 or 2 sectors
 * placed by RxSectorOffset. The ranges come in the order of the block's own bytes, so a caller
 * fills its 512 bytes by walking them; a count of 0 means the block has no place in that order.
 */
#include "device/sector_order.h"

namespace quillon {
namespace {

constexpr uint32_t kBlockBytes = 512;
constexpr uint32_t kRxTracks = 77;          // track 0 included
constexpr uint32_t kRxSectorsPerTrack = 26;
constexpr uint32_t kRxLogicalSectors = (kRxTracks - 1) * kRxSectorsPerTrack;  // 1976
constexpr uint32_t kRxSkew = 6;             // sectors, from one track to the next
constexpr uint32_t kRx50Blocks = 800;
constexpr uint32_t kRx50Cylinders = 80;
constexpr uint32_t kRx50SectorsPerTrack = 10;
constexpr uint32_t kRx50TableSize = 50;

uint32_t RxSectorBytes(SectorOrder order) { return order == SectorOrder::kRx01 ? 128 : 256; }

void Add(BlockPieces* p, uint64_t offset, uint32_t length) {
  if (p->count > 0) {
    SectorPiece& last = p->piece[p->count - 1];
    // A range that starts where the last one ends extends it, which saves the caller a separate
    // transfer.
    if (last.offset + last.length == offset) {
      last.length += length;
      return;
    }
  }
  p->piece[p->count++] = {offset, length};
}

}  // namespace

SectorOrder OrderForImageSize(uint64_t bytes) {
  if (bytes == kRx01ImageBytes) return SectorOrder::kRx01;
  if (bytes == kRx02ImageBytes) return SectorOrder::kRx02;
  return SectorOrder::kLogical;
}

uint64_t OrderImageBytes(SectorOrder order) {
  switch (order) {
    case SectorOrder::kRx01: return kRx01ImageBytes;
    case SectorOrder::kRx02: return kRx02ImageBytes;
    case SectorOrder::kRx50: return kRx50ImageBytes;
    case SectorOrder::kLogical: break;
  }
  return 0;
}

uint32_t OrderBlocks(SectorOrder order) {
  switch (order) {
    case SectorOrder::kRx01:
    // Track 0 is left out: 1976 * 128 / 512 = 494 blocks for RX01, and 988 for RX02.
    case SectorOrder::kRx02: return kRxLogicalSectors * RxSectorBytes(order) / kBlockBytes;
    case SectorOrder::kRx50: return kRx50Blocks;
    case SectorOrder::kLogical: break;
  }
  return 0;
}

uint64_t RxSectorOffset(SectorOrder order, uint32_t s) {
  const uint32_t track = s / kRxSectorsPerTrack + 1;
  const uint32_t i = s % kRxSectorsPerTrack;
  // Every other sector is taken, 13 in a first pass and the 13 between them in a second, with each
  // track starting 6 sectors further on. Logical sector 13 gives 27 mod 26 = 1 on track 1; logical
  // sector 26 opens track 2 at sector 6, byte (52 + 6) * 128 = 7424 for RX01.
  const uint32_t sector = (2 * i + (i >= kRxSectorsPerTrack / 2 ? 1 : 0) + kRxSkew * (track - 1)) %
                          kRxSectorsPerTrack;
  return (uint64_t{track} * kRxSectorsPerTrack + sector) * RxSectorBytes(order);
}

BlockPieces PiecesOfBlock(SectorOrder order, uint32_t block, const int* rx50_sectors) {
  BlockPieces p;
  switch (order) {
    case SectorOrder::kLogical:
      Add(&p, uint64_t{block} * kBlockBytes, kBlockBytes);
      break;
    case SectorOrder::kRx01:
    case SectorOrder::kRx02: {
      if (block >= OrderBlocks(order)) break;
      const uint32_t size = RxSectorBytes(order);
      const uint32_t per_block = kBlockBytes / size;
      for (uint32_t k = 0; k < per_block; ++k) Add(&p, RxSectorOffset(order, block * per_block + k), size);
      break;
    }
    case SectorOrder::kRx50: {
      if (block >= kRx50Blocks || rx50_sectors == nullptr) break;
      // Block 0 lies on cylinder 1, sector 1, at byte 5120; the last ten blocks wrap to cylinder
      // 0, so block 799, in sector 8, is at byte 3584.
      const uint32_t cylinder = (block / kRx50SectorsPerTrack + 1) % kRx50Cylinders;
      const int sector = rx50_sectors[block % kRx50TableSize];  // from 1
      if (sector < 1 || sector > static_cast<int>(kRx50SectorsPerTrack)) break;
      Add(&p, (uint64_t{cylinder} * kRx50SectorsPerTrack + static_cast<uint32_t>(sector) - 1) * kBlockBytes,
          kBlockBytes);
      break;
    }
  }
  return p;
}

}  // namespace quillon
