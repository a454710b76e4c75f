// Virtual-block access: reads through the extents into the one-block cache,
// and writes back of the block held, on a volume built by the test builder.
#include "volume/vblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/codes.h"
#include "tests/support/fake_console.h"
#include "tests/support/volume_builder.h"
#include "volume/mount.h"

namespace quillon {
namespace {

class VblockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fnum = b.File(VolumeBuilder::kMfd, FileDesc("V").Data(std::vector<uint8_t>(5 * 512, 0)).Extents(2));
    b.Build();
    for (int v = 1; v <= 5; ++v) b.SetByte(b.DataLbn(fnum, v), 0, static_cast<uint8_t>(v));
    b.Connect();
    ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
    rec = RSXFILE{};
    rec.ufd = &rsxd.mfd;
    ASSERT_EQ(RSX_RDHD(static_cast<word>(fnum), &rec), kOk);
  }
  void TearDown() override { DisconnectImage(); }
  FakeConsole con;
  VolumeBuilder b;
  int fnum = 0;
  RSXFILE rec;
};

TEST_F(VblockTest, ReadsThroughTheExtentsAndCachesOneBlock) {
  ASSERT_EQ(rec.nrpt, 2);
  for (int v = 1; v <= 5; ++v) {
    ASSERT_EQ(RSXRVB(&rec, static_cast<word>(v)), kOk);
    EXPECT_EQ(rec.block[0], v);
    EXPECT_EQ(rec.vbn, v);
  }
  EXPECT_EQ(RSXRVB(&rec, 0), kInvalidVbn);
  EXPECT_EQ(RSXRVB(&rec, 6), kInvalidVbn);
  long reads = b.data()->reads;
  EXPECT_EQ(RSXRVB(&rec, 5), kOk);  // held: no transfer
  EXPECT_EQ(b.data()->reads, reads);

  b.data()->fail_read = b.data()->reads + 1;
  EXPECT_EQ(RSXRVB(&rec, 2), kInvalidLbn);
  EXPECT_EQ(rec.vbn, 0);
  EXPECT_EQ(RSXRVB(&rec, 2), kOk);  // read again after the failure
  EXPECT_EQ(rec.block[0], 2);
}

TEST_F(VblockTest, WritesBackTheHeldBlockOnly) {
  long writes = b.data()->writes;
  EXPECT_EQ(RSXWVB(&rec, 6, rec.block), kInvalidVbn);
  EXPECT_EQ(RSXWVB(&rec, 0, nullptr), kInvalidVbn);  // nothing held
  EXPECT_EQ(b.data()->writes, writes);

  ASSERT_EQ(RSXRVB(&rec, 4), kOk);
  rec.block[1] = 0xEE;
  ASSERT_EQ(RSXWVB(&rec, 0, nullptr), kOk);
  EXPECT_EQ(b.Block(b.DataLbn(fnum, 4))[1], 0xEE);
  EXPECT_EQ(rec.vbn, 4);

  uint8_t other[512];
  std::memset(other, 0x55, sizeof other);
  ASSERT_EQ(RSXWVB(&rec, 2, other), kOk);
  EXPECT_EQ(b.Block(b.DataLbn(fnum, 2))[0], 0x55);
  EXPECT_EQ(rec.vbn, 2);

  rec.vbn = 9;  // a held block that the extents do not map
  EXPECT_EQ(RSXWVB(&rec, 0, nullptr), kInvalidVbn);
}

}  // namespace
}  // namespace quillon
