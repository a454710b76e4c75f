// The disk-type table and the sizes an image file may have.
#include "device/disktype.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillon {
namespace {

TEST(DiskTypeTest, FourDisketteFormatsAndNoOther) {
  const struct {
    int dtype;
    const char* name;
    int blocks, heads, sectors;
  } rows[] = {
      {kRx50, "RX-50", 800, 1, 10},
      {kSsdd, "SSDD", 800, 1, 10},
      {kDsdd, "DSDD", 1600, 2, 10},
      {kDshd, "DSHD", 2400, 2, 15},
  };
  for (const auto& r : rows) {
    const DiskType* t = DisketteType(r.dtype);
    ASSERT_NE(t, nullptr) << r.name;
    EXPECT_STREQ(t->name, r.name);
    EXPECT_EQ(t->blocks, r.blocks) << r.name;
    EXPECT_EQ(t->geometry.heads, r.heads) << r.name;
    EXPECT_EQ(t->geometry.sectors, r.sectors) << r.name;
    EXPECT_EQ(t->interleaved, r.dtype == kRx50) << r.name;
  }
  for (int other : {-1, 4, kNoDevice, kVirtual, 255}) EXPECT_EQ(DisketteType(other), nullptr) << other;
}

TEST(DiskTypeTest, ImageSizesVAccepts) {
  const struct {
    int64_t bytes;
    ImageSize want;
    int blocks;  // of the volume, when accepted
  } cases[] = {
      {0, ImageSize::kAccepted, 0},  // an image of 0 blocks
      {16 * 512, ImageSize::kAccepted, 16},
      {494 * 512, ImageSize::kAccepted, 494},  // no multiple of 16
      {808 * 512, ImageSize::kAccepted, 808},
      {4096 * 512, ImageSize::kAccepted, 4096},
      {4097 * 512, ImageSize::kAccepted, 4097},
      {20480 * 512, ImageSize::kAccepted, 20480},
      {int64_t{1044480} * 512, ImageSize::kAccepted, 1044480},
      // The raw sizes of RX01 and RX02 images: 500.5 and 1001 blocks of
      // bytes, 494 and 988 blocks of volume.
      {256256, ImageSize::kAccepted, 494},
      {512512, ImageSize::kAccepted, 988},
      {511, ImageSize::kPartialBlock, 0},
      {800 * 512 + 1, ImageSize::kPartialBlock, 0},
      {256256 + 512, ImageSize::kPartialBlock, 0},
      {int64_t{1044481} * 512, ImageSize::kAccepted, 1044481},
      {int64_t{1} << 33, ImageSize::kAccepted, 1 << 24},  // block numbers are 24 bits
      {(int64_t{1} << 33) + 512, ImageSize::kTooLarge, 0},
      {int64_t{1} << 40, ImageSize::kTooLarge, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckImageSize(c.bytes), c.want) << c.bytes;
    if (c.want == ImageSize::kAccepted) {
      EXPECT_EQ(ImageBlocks(c.bytes, OrderForImageSize(static_cast<uint64_t>(c.bytes))), c.blocks) << c.bytes;
    }
  }
}

}  // namespace
}  // namespace quillon
