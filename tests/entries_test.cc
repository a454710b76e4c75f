// The entry cursor: which entries of a directory lie within its end of data.
#include "files/entries.h"

#include <gtest/gtest.h>

#include <string>

#include "device/codes.h"
#include "tests/support/volume_builder.h"
#include "volume/mount.h"

namespace quillon {
namespace {

TEST(EntryCursorTest, VisitsTheEntriesWithinTheEndOfData) {
  VolumeBuilder b;
  const int dir = b.Dir("001054");
  for (int i = 0; i < 64; ++i) b.Entry(dir, 7, "E" + std::to_string(i), "DAT", 1);  // two blocks
  b.Build();
  b.Connect();
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  RSXFILE d{};
  d.ufd = &rsxd.mfd;
  ASSERT_EQ(RSX_RDHD(static_cast<word>(dir), &d), kOk);
  ASSERT_EQ(d.hibk, 2);

  struct Case {
    word efbk, ffby;
    unsigned vbn, rec;  // where the walk starts
    int visited;        // entries it yields
    int code;           // what ends it
    unsigned end_vbn, end_rec;
    bool inside;        // the data end inside block end_vbn
  } cases[] = {
      {2, 0, 1, 0, 32, kEndOfFile, 2, 0, false},    // block efbk holds no data
      {2, 128, 1, 0, 40, kEndOfFile, 2, 8, true},
      {2, 24, 1, 0, 33, kEndOfFile, 2, 1, true},    // a part entry is no entry
      {1, 8, 1, 0, 0, kEndOfFile, 1, 0, true},
      {3, 0, 1, 0, 64, kEndOfFile, 3, 0, false},
      {2, 512, 1, 0, 64, kEndOfFile, 3, 0, false},  // block efbk full
      {2, 32, 1, 31, 3, kEndOfFile, 2, 2, true},    // from the last entry of a block
      {0, 0, 1, 0, 0, kEndOfFile, 1, 0, false},
      {5, 16, 1, 0, 64, kInvalidVbn, 3, 0, false},  // data beyond the allocation
      {65535, 0, 3, 0, 0, kInvalidVbn, 3, 0, false},
  };
  for (const Case& c : cases) {
    d.efbk = c.efbk;
    d.ffby = c.ffby;
    EntryCursor cur(&d, c.vbn, c.rec);
    int visited = 0, code;
    while ((code = cur.Next()) == kOk) {
      EXPECT_EQ(d.vbn, cur.vbn()) << "the entry's block is held";
      ++visited;
    }
    const std::string at = "efbk " + std::to_string(c.efbk) + " ffby " + std::to_string(c.ffby);
    EXPECT_EQ(visited, c.visited) << at;
    EXPECT_EQ(code, c.code) << at;
    EXPECT_EQ(cur.vbn(), c.end_vbn) << at;
    EXPECT_EQ(cur.rec(), c.end_rec) << at;
    if (code == kEndOfFile) {
      EXPECT_EQ(cur.EndsInsideBlock(), c.inside) << at;
    }
  }
  DisconnectImage();
}

}  // namespace
}  // namespace quillon
