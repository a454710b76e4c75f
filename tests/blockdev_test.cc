/*
 * Checks how block numbers become positions on a device and how single blocks are read and
 * written. The mapping tests call RSXIO directly, while the others go through RSXRLBN and RSXWLBN
 * to an image held in memory or to a simulated diskette. The connected image outlives a single
 * call, so each test that connects one disconnects it at the end.
 */
#include "device/blockdev.h"

#include <gtest/gtest.h>

#include <memory>

#include "device/codes.h"
#include "tests/support/memfile.h"
#include "tests/support/sim_diskette.h"

namespace quillon {
namespace {

// Position fields are compared only when result is kOk, so their zeros in refused rows mean
// nothing.
struct Mapping {
  int dtype;
  int lbn;
  int result, cyl, head, sect;
};

TEST(BlockMapping, DisketteFormats) {
  // RX50 block 10 is track 1, index 0: cylinder 2, sector 2 + 1 = 3. The last track, from block
  // 790, wraps to cylinder 0. On two-sided formats the head changes before the cylinder. The
  // kNoDevice rows pin the order of checks: 799 fails on the drive, 800 already on the range.
  const Mapping cases[] = {
      {kRx50, 0, kOk, 1, 0, 1},     {kRx50, 1, kOk, 1, 0, 3},
      {kRx50, 5, kOk, 1, 0, 2},     {kRx50, 9, kOk, 1, 0, 10},
      {kRx50, 10, kOk, 2, 0, 3},    {kRx50, 50, kOk, 6, 0, 1},
      {kRx50, 789, kOk, 79, 0, 6},  {kRx50, 790, kOk, 0, 0, 9},
      {kRx50, 799, kOk, 0, 0, 8},   {kRx50, 800, kInvalidLbn, 0, 0, 0},
      {kSsdd, 799, kOk, 79, 0, 10}, {kSsdd, 800, kInvalidLbn, 0, 0, 0},
      {kDsdd, 9, kOk, 0, 0, 10},    {kDsdd, 10, kOk, 0, 1, 1},
      {kDsdd, 20, kOk, 1, 0, 1},    {kDsdd, 1599, kOk, 79, 1, 10},
      {kDsdd, 1600, kInvalidLbn, 0, 0, 0},
      {kDshd, 14, kOk, 0, 0, 15},   {kDshd, 15, kOk, 0, 1, 1},
      {kDshd, 2399, kOk, 79, 1, 15}, {kDshd, 2400, kInvalidLbn, 0, 0, 0},
      {kNoDevice, 0, kInvalidDrive, 0, 0, 0},
      {kNoDevice, 799, kInvalidDrive, 0, 0, 0},
      {kNoDevice, 800, kInvalidLbn, 0, 0, 0},
      {77, 5, kInvalidDrive, 0, 0, 0},
      {kNoDevice, 65535, kInvalidLbn, 0, 0, 0},
  };
  for (const Mapping& m : cases) {
    int cyl = 0, sect = 0, head = 0;
    // RSXIO returns the sector before the head, unlike the field order of Mapping.
    int r = RSXIO(m.dtype, static_cast<word>(m.lbn), &cyl, &sect, &head);
    SCOPED_TRACE(testing::Message() << "dtype " << m.dtype << " lbn " << m.lbn);
    EXPECT_EQ(r, m.result);
    if (r == kOk) {
      EXPECT_EQ(cyl, m.cyl);
      EXPECT_EQ(head, m.head);
      EXPECT_EQ(sect, m.sect);
    }
  }
}

TEST(BlockMapping, Rx50InterleaveRule) {
  // Every block of a track lands on a distinct sector, following the rule
  // sector = ((2s + (s >= 5) + 2 (t mod 5)) mod 10) + 1.
  for (int n = 0; n < 800; ++n) {
    int cyl, sect, head;
    ASSERT_EQ(RSXIO(kRx50, static_cast<word>(n), &cyl, &sect, &head), kOk);
    int t = n / 10, s = n % 10;
    // Indexes 0-4 give offsets 0, 2, 4, 6, 8; the extra 1 moves 5-9 to the odd offsets, so none
    // collide.
    EXPECT_EQ(sect, ((2 * s + (s >= 5 ? 1 : 0) + 2 * (t % 5)) % 10) + 1) << n;
  }
}

class ImageTest : public testing::Test {
 protected:
  void SetUp() override {
    data = std::make_shared<MemData>();
    data->bytes.resize(800 * 512);
    // Block n starts with byte n mod 256 (799 gives 31), so reading a neighbouring block by
    // mistake shows up.
    for (size_t i = 0; i < data->bytes.size(); ++i) data->bytes[i] = static_cast<uint8_t>(i / 512 + i);
    ConnectMemoryImage(data);
  }
  void TearDown() override { DisconnectImage(); }
  std::shared_ptr<MemData> data;
};

TEST_F(ImageTest, BlocksAreOffsetsOfTheImage) {
  uint8_t buf[512];
  ASSERT_EQ(RSXRLBN(0, kVirtual, 799, buf), kOk);
  EXPECT_EQ(0, memcmp(buf, &data->bytes[409088], 512));
  long reads = data->reads;
  EXPECT_EQ(RSXRLBN(0, kVirtual, 800, buf), kInvalidLbn);
  EXPECT_EQ(data->reads, reads);  // refused without touching the file
}

TEST_F(ImageTest, WriteChangesExactlyOneBlockAndNeverTheSize) {
  std::vector<uint8_t> before = data->bytes;
  uint8_t buf[512];
  memset(buf, 0xA5, sizeof buf);
  ASSERT_EQ(RSXWLBN(0, kVirtual, 7, buf), kOk);
  // Block 800 would begin exactly at the end of the image; it must be refused, not appended.
  EXPECT_EQ(RSXWLBN(0, kVirtual, 800, buf), kInvalidLbn);
  ASSERT_EQ(data->bytes.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    bool in_block = i >= 7 * 512 && i < 8 * 512;
    ASSERT_EQ(data->bytes[i], in_block ? 0xA5 : before[i]) << i;
  }
}

TEST_F(ImageTest, ShortTransferIsInvalidLbn) {
  uint8_t buf[512];
  // The failure is set by ordinal, so it hits the very next read whatever ran before.
  data->fail_read = data->reads + 1;
  EXPECT_EQ(RSXRLBN(0, kVirtual, 3, buf), kInvalidLbn);
  data->fail_write = data->writes + 1;
  EXPECT_EQ(RSXWLBN(0, kVirtual, 3, buf), kInvalidLbn);
}

TEST(BlockDevice, EmptyImageHasNoBlock) {
  auto data = std::make_shared<MemData>();
  ConnectMemoryImage(data);
  uint8_t buf[512];
  EXPECT_EQ(RSXRLBN(0, kVirtual, 0, buf), kInvalidLbn);
  EXPECT_EQ(RSXRLBN(0, kVirtual, 65535, buf), kInvalidLbn);
  DisconnectImage();
}

// An image may hold more blocks than 16-bit numbers reach: every such
// number lies within it, none is refused for a wrapped size.
TEST(BlockDevice, LargestImageTakesEvery16BitBlock) {
  auto data = std::make_shared<MemData>();
  ConnectMemoryImage(data);
  // Only the size is raised, as mapping needs no data. Cut to 16 bits it would be 61440, wrongly
  // refusing 61440 and 65535.
  Virtual().virsiz = 1044480;
  EXPECT_EQ(DeviceBlocks(kVirtual), 1044480);
  for (int n : {4096, 61440, 65535}) {
    int cyl = -1, sect = -1, head = -1;
    EXPECT_EQ(RSXIO(kVirtual, static_cast<word>(n), &cyl, &sect, &head), kOk) << n;
    EXPECT_EQ(sect, n);
  }
  DisconnectImage();
}

TEST(Diskette, ReadsAndWritesPhysicalSectors) {
  SimDiskette d({1, 10}, 80);
  uint8_t buf[512], back[512];
  memset(buf, 0x5A, sizeof buf);
  ASSERT_EQ(RSXWLBN(0, kRx50, 10, buf), kOk);  // cylinder 2, sector 3
  // Looks at the medium itself, because a read through the same mapping would also match if the
  // mapping were wrong.
  EXPECT_EQ(d.data[d.Offset(2, 0, 3)], 0x5A);
  ASSERT_EQ(RSXRLBN(0, kRx50, 10, back), kOk);
  EXPECT_EQ(0, memcmp(buf, back, 512));
  EXPECT_EQ(RSXRLBN(1, kRx50, 10, back), kBiosTimeOut);  // no medium in B:
}

TEST(Diskette, FourFailedAttemptsReturnTheLastStatusAfterThreeResets) {
  SimDiskette d({1, 10}, 80);
  // Each attempt uses up one status; a reset comes between attempts but not after the last, hence
  // 3 resets for 4 reads.
  d.fail = {128, 128, 128, 128};
  uint8_t buf[512];
  memset(buf, 0x11, sizeof buf);
  EXPECT_EQ(RSXRLBN(0, kSsdd, 0, buf), 128);
  EXPECT_EQ(d.resets, 3);
  EXPECT_EQ(d.reads, 4);
  for (uint8_t b : buf) ASSERT_EQ(b, 0x11);  // the caller's buffer is untouched

  d.fail = {4, 4, 64};  // the fourth attempt succeeds
  d.resets = 0;
  EXPECT_EQ(RSXRLBN(0, kSsdd, 0, buf), kOk);
  EXPECT_EQ(d.resets, 3);

  d.fail = {3, 3, 3, 3};
  EXPECT_EQ(RSXWLBN(0, kSsdd, 0, buf), 3);
}

}  // namespace
}  // namespace quillon
