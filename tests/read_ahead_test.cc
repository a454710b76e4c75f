// Blocks read in turn come in runs, and a run read before a write is not
// trusted after it.
#include <gtest/gtest.h>

#include <cstring>

#include "device/codes.h"
#include "files/open.h"
#include "tests/support/volume_session.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

class ReadAheadTest : public VolumeSession {};

TEST_F(ReadAheadTest, ALongFileIsReadInRunsAndAWriteIsSeenAtOnce) {
  Fresh(800);
  const Bytes data = Pattern(200, 7);
  Put("LONG.BIN", data);
  ASSERT_EQ(Ufd("[2,2]"), "");
  const std::string restored = Restore("LONG.BIN", "[2,2]", true);
  ASSERT_NE(restored.find("LONG.BIN"), std::string::npos) << restored;

  const long before = image->reads;
  EXPECT_EQ(CopyOut("[2,2]LONG.BIN", true)["LONG.BIN"], data);
  // The mount, the directories, the header and 200 data blocks: a few
  // dozen transfers rather than over two hundred.
  EXPECT_LT(image->reads - before, 30);

  // Two records of the same file: one reads a run, the other writes into
  // it, and the first then reads what was written.
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  RSXFILE* f = nullptr;
  RSXFILE* g = nullptr;
  ASSERT_EQ(RSXOPEN(&f, "[2,2]LONG.BIN"), kOk);
  ASSERT_EQ(RSXOPEN(&g, "[2,2]LONG.BIN"), kOk);
  for (Vbn v = 1; v <= 3; ++v) ASSERT_EQ(RSXRVB(f, v), kOk);
  uint8_t changed[kBlockSize];
  std::memset(changed, 0xA5, sizeof changed);
  ASSERT_EQ(RSXWVB(g, 4, changed), kOk);
  ASSERT_EQ(RSXRVB(f, 4), kOk);
  EXPECT_EQ(std::memcmp(f->block, changed, kBlockSize), 0);
  ASSERT_EQ(RSXRVB(f, 5), kOk);
  EXPECT_EQ(std::memcmp(f->block, data.data() + 4 * kBlockSize, kBlockSize), 0);
  RSXCLOSE(g);
  RSXCLOSE(f);
}

}  // namespace
}  // namespace quillon
