// Images in physical sector order: where each block lies, checked against
// known sectors and by scattering a logical volume into physical order and
// gathering it back.
#include "device/sector_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "device/blockdev.h"

namespace quillon {
namespace {

// The RX-50 table by its rule: position s on logical track t is sector
// ((2s + [s >= 5] + 2 (t mod 5)) mod 10) + 1.
struct Rx50Table {
  int sect[50];
  Rx50Table() {
    for (int n = 0; n < 50; ++n) {
      const int t = n / 10, s = n % 10;
      sect[n] = (2 * s + (s >= 5 ? 1 : 0) + 2 * (t % 5)) % 10 + 1;
    }
  }
};

TEST(SectorOrderTest, SizesAndBlockCounts) {
  EXPECT_EQ(OrderForImageSize(256256), SectorOrder::kRx01);
  EXPECT_EQ(OrderForImageSize(512512), SectorOrder::kRx02);
  EXPECT_EQ(OrderForImageSize(409600), SectorOrder::kLogical);  // told apart by contents
  EXPECT_EQ(OrderForImageSize(253952), SectorOrder::kLogical);
  EXPECT_EQ(OrderBlocks(SectorOrder::kRx01), 494u);
  EXPECT_EQ(OrderBlocks(SectorOrder::kRx02), 988u);
  EXPECT_EQ(OrderBlocks(SectorOrder::kRx50), 800u);
  EXPECT_EQ(OrderImageBytes(SectorOrder::kRx01), 256256u);
  EXPECT_EQ(OrderImageBytes(SectorOrder::kRx02), 512512u);
  EXPECT_EQ(OrderImageBytes(SectorOrder::kRx50), 409600u);
}

// Logical sectors whose place on the diskette is known: 2:1 interleave
// within a track, the second pass one sector on, six sectors of skew from
// each track to the next; track 0 is never used.
TEST(SectorOrderTest, KnownLogicalSectors) {
  struct Case {
    uint32_t s, track, sector;
  };
  const Case cases[] = {
      {0, 1, 0},   {1, 1, 2},   {2, 1, 4},    {12, 1, 24},  {13, 1, 1},   {14, 1, 3},
      {25, 1, 25}, {26, 2, 6},  {27, 2, 8},   {35, 2, 24},  {36, 2, 0},   {38, 2, 4},
      {39, 2, 7},  {51, 2, 5},  {52, 3, 12},  {1950, 76, 8}, {1975, 76, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RxSectorOffset(SectorOrder::kRx01, c.s), (c.track * 26 + c.sector) * 128) << "sector " << c.s;
    EXPECT_EQ(RxSectorOffset(SectorOrder::kRx02, c.s), (c.track * 26 + c.sector) * 256) << "sector " << c.s;
  }
  // Block 0 of an RX01 is logical sectors 0 to 3; of an RX02, 0 and 1.
  BlockPieces p = PiecesOfBlock(SectorOrder::kRx01, 0, nullptr);
  ASSERT_EQ(p.count, 4);
  const uint64_t want01[] = {26 * 128, 28 * 128, 30 * 128, 32 * 128};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p.piece[k].offset, want01[k]);
    EXPECT_EQ(p.piece[k].length, 128u);
  }
  p = PiecesOfBlock(SectorOrder::kRx02, 6, nullptr);  // sectors 12 and 13: 24 and 1 of track 1
  ASSERT_EQ(p.count, 2);
  EXPECT_EQ(p.piece[0].offset, (26u + 24) * 256);
  EXPECT_EQ(p.piece[1].offset, (26u + 1) * 256);
  EXPECT_EQ(PiecesOfBlock(SectorOrder::kRx01, 494, nullptr).count, 0);
  EXPECT_EQ(PiecesOfBlock(SectorOrder::kRx02, 988, nullptr).count, 0);
  EXPECT_EQ(PiecesOfBlock(SectorOrder::kRx50, 800, Rx50Table().sect).count, 0);
  EXPECT_EQ(PiecesOfBlock(SectorOrder::kRx50, 0, nullptr).count, 0);
  p = PiecesOfBlock(SectorOrder::kLogical, 70000, nullptr);
  ASSERT_EQ(p.count, 1);
  EXPECT_EQ(p.piece[0].offset, 70000u * 512);
}

// A logical volume whose every byte tells its block and place, scattered
// into an image of the order's size through the pieces, then gathered back.
// Every byte of the image outside the unused area is written exactly once.
void ScatterAndGather(SectorOrder order, const int* rx50, uint64_t unused_bytes) {
  const uint32_t blocks = OrderBlocks(order);
  std::vector<uint8_t> logical(static_cast<size_t>(blocks) * 512);
  for (size_t i = 0; i < logical.size(); ++i) logical[i] = static_cast<uint8_t>(i * 7 + i / 512 * 13 + 1);
  std::vector<uint8_t> image(OrderImageBytes(order), 0);
  std::vector<int> writes(image.size(), 0);
  for (uint32_t b = 0; b < blocks; ++b) {
    const BlockPieces p = PiecesOfBlock(order, b, rx50);
    ASSERT_GT(p.count, 0) << "block " << b;
    uint32_t at = 0;
    for (int k = 0; k < p.count; ++k) {
      ASSERT_LE(p.piece[k].offset + p.piece[k].length, image.size()) << "block " << b;
      for (uint32_t j = 0; j < p.piece[k].length; ++j) {
        image[p.piece[k].offset + j] = logical[size_t{b} * 512 + at + j];
        ++writes[p.piece[k].offset + j];
      }
      at += p.piece[k].length;
    }
    ASSERT_EQ(at, 512u) << "block " << b;
  }
  for (size_t i = 0; i < image.size(); ++i)
    ASSERT_EQ(writes[i], i < unused_bytes ? 0 : 1) << "image byte " << i;
  std::vector<uint8_t> back(logical.size());
  for (uint32_t b = 0; b < blocks; ++b) {
    const BlockPieces p = PiecesOfBlock(order, b, rx50);
    uint32_t at = 0;
    for (int k = 0; k < p.count; ++k) {
      for (uint32_t j = 0; j < p.piece[k].length; ++j) back[size_t{b} * 512 + at + j] = image[p.piece[k].offset + j];
      at += p.piece[k].length;
    }
  }
  EXPECT_EQ(back, logical);
}

TEST(SectorOrderTest, RxImagesHoldEveryBlockOnceOutsideTrackZero) {
  ScatterAndGather(SectorOrder::kRx01, nullptr, 26 * 128);
  ScatterAndGather(SectorOrder::kRx02, nullptr, 26 * 256);
}

TEST(SectorOrderTest, Rx50DumpHoldsEveryBlockOnce) {
  ScatterAndGather(SectorOrder::kRx50, Rx50Table().sect, 0);
}

// The dump puts each block where the block device sends it on a diskette.
TEST(SectorOrderTest, Rx50DumpFollowsTheDiskMapping) {
  const Rx50Table t;
  for (uint32_t n = 0; n < 800; ++n) {
    int cyl = -1, sect = -1, head = -1;
    ASSERT_EQ(RSXIO(kRx50, static_cast<word>(n), &cyl, &sect, &head), 0);
    const BlockPieces p = PiecesOfBlock(SectorOrder::kRx50, n, t.sect);
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p.piece[0].offset, (static_cast<uint64_t>(cyl) * 10 + static_cast<uint64_t>(sect) - 1) * 512)
        << "block " << n;
  }
  // Two blocks of the table in the description of the diskette format.
  EXPECT_EQ(PiecesOfBlock(SectorOrder::kRx50, 0, t.sect).piece[0].offset, 10u * 512);   // cylinder 1, sector 1
  EXPECT_EQ(PiecesOfBlock(SectorOrder::kRx50, 799, t.sect).piece[0].offset, 7u * 512);  // cylinder 0, sector 8
}

}  // namespace
}  // namespace quillon
