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
  } cases[] = {
      {0, ImageSize::kAccepted},  // an image of 0 blocks
      {16 * 512, ImageSize::kAccepted},
      {4096 * 512, ImageSize::kAccepted},
      {511, ImageSize::kPartialBlock},
      {800 * 512 + 1, ImageSize::kPartialBlock},
      {808 * 512, ImageSize::kBadBlockCount},   // not a multiple of 16
      {4097 * 512, ImageSize::kBadBlockCount},
      {4112 * 512, ImageSize::kBadBlockCount},  // a multiple of 16, above 4096
      {int64_t{1} << 40, ImageSize::kBadBlockCount},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckImageSize(c.bytes), c.want) << c.bytes;
}

}  // namespace
}  // namespace quillon
