// Header and block allocation on volumes made by initialisation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "device/codes.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/fresh_volume.h"
#include "tests/support/memfile.h"
#include "volume/block_alloc.h"
#include "volume/bytes.h"
#include "volume/header_alloc.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

using Extents = std::vector<std::pair<int, int>>;  // (count, first LBN)

class AllocTest : public testing::Test {
 protected:
  void TearDown() override {
    SetFixedClock(nullptr);
    DisconnectImage();
  }
  // A fresh volume of `blocks` blocks with `headers` headers, mounted.
  void Fresh(int blocks, const char* headers = "") {
    image = NewVolume(con, blocks, headers);
    ASSERT_EQ(RSXINIT(0, kVirtual), 0);
  }
  // Remounts after patching the image (home block checksums recomputed).
  void PatchHome(int offset, int value, bool byte) {
    uint8_t* home = image->bytes.data() + 512;
    if (byte) home[offset] = static_cast<uint8_t>(value);
    else Put16(home, offset, static_cast<uint16_t>(value));
    Put16(home, 58, SumWords(home, 29));
    Put16(home, 510, SumWords(home, 255));
    ASSERT_EQ(RSXINIT(0, kVirtual), 0);
  }
  const uint8_t* Block(int lbn) const { return image->bytes.data() + 512 * lbn; }
  bool FreeOnDisk(int lbn) const {
    const uint8_t* bm = Block(rsxd.bitmap.rptb[1]);
    return (Word(bm, lbn / 16) >> (lbn % 16)) & 1;
  }

  // A header of its own (no directory entry) owning `extents`, written as the
  // create path writes a header, its blocks taken from the bitmap.
  RSXFILE* Occupy(const Extents& extents) {
    files.push_back(std::make_unique<RSXFILE>());
    RSXFILE* f = files.back().get();
    std::memset(f, 0, sizeof *f);
    f->ufd = &rsxd.mfd;
    EXPECT_EQ(RSXGTHD(f->fhid), 0);
    std::strcpy(f->fnam, "FILL");
    std::strcpy(f->ftyp, "DAT");
    f->fvern = 1;
    f->rtyp = 2;
    f->ratt = 2;
    f->rsiz = 128;
    RSXINIHD(f, rsxd.index.block, kTestTime);
    for (const auto& [count, lbn] : extents) {
      f->rptc[f->nrpt] = static_cast<word>(count);
      f->rptb[f->nrpt++] = static_cast<word>(lbn);
      f->hibk = static_cast<word>(f->hibk + count);
      for (int b = lbn; b < lbn + count; ++b) {
        EXPECT_TRUE(Word(rsxd.bitmap.block, b / 16) >> (b % 16) & 1) << "block " << b;
        SetWord(rsxd.bitmap.block, b / 16,
                static_cast<uint16_t>(Word(rsxd.bitmap.block, b / 16) & ~(1u << (b % 16))));
      }
    }
    f->ltbk = f->hibk;
    f->efbk = static_cast<word>(f->hibk + 1);
    EXPECT_EQ(RSXTRKF(f), 0);
    return f;
  }
  // The extents of f, for comparison.
  static Extents Map(const RSXFILE* f) {
    Extents e;
    for (int i = 0; i < f->nrpt; ++i) e.push_back({f->rptc[i], f->rptb[i]});
    return e;
  }
  // The header of f as written on the volume.
  const uint8_t* HeaderOnDisk(const RSXFILE* f) const {
    return Block(MapVbn(rsxd.index, static_cast<word>(rsxd.header0 + f->fhid[0])));
  }
  // Marks every allocated block of f as data and writes its header.
  static void Finish(RSXFILE* f) {
    f->ltbk = f->hibk;
    f->efbk = static_cast<word>(f->hibk + 1);
    f->ffby = 0;
    EXPECT_EQ(RSXTRKF(f), 0);
  }
  void ExpectConsistent() { EXPECT_CONSISTENT(image->bytes, CheckOptions{.entries = false}); }

  FakeConsole con;
  std::shared_ptr<MemData> image;
  std::vector<std::unique_ptr<RSXFILE>> files;
};

// ---- Headers -----------------------------------------------------------------

TEST_F(AllocTest, HeadersAreTakenLowestFirstAndKeepTheirSequenceWhenFreed) {
  Fresh(800);
  word fid[2];
  ASSERT_EQ(RSXGTHD(fid), 0);
  EXPECT_EQ(fid[0], 6);
  EXPECT_EQ(fid[1], 1);
  EXPECT_EQ(Word(Block(2), 0), 0x003F);          // the bit is on the volume at once
  EXPECT_EQ(Get16(rsxd.index.block, 2), 6);       // h_fnum in the buffer
  EXPECT_EQ(Get16(rsxd.index.block, 4), 1);       // h_fseq
  ASSERT_EQ(RSXWVB(&rsxd.index, 0, nullptr), 0);  // as the create path would write it

  ASSERT_EQ(RSXFRHD(6), 0);
  EXPECT_EQ(Word(Block(2), 0), 0x001F);
  EXPECT_EQ(Get16(Block(8), 2), 0);  // header of file 6 at LBN 8: number cleared
  EXPECT_EQ(Get16(Block(8), 4), 1);  // sequence kept
  EXPECT_EQ(RSXFRHD(6), kHeaderNotFree);

  ASSERT_EQ(RSXGTHD(fid), 0);
  EXPECT_EQ(fid[0], 6);
  EXPECT_EQ(fid[1], 2);
}

TEST_F(AllocTest, IndexFullAtTheVolumesMaximumAndBadNumbersRefused) {
  Fresh(800, "20");
  word fid[2];
  for (int want = 6; want <= 20; ++want) {
    ASSERT_EQ(RSXGTHD(fid), 0);
    EXPECT_EQ(fid[0], want);
  }
  EXPECT_EQ(Word(Block(2), 1), 0x000F);  // bits 4-15 of word 1 clear, yet no file 21
  long writes = image->writes;
  EXPECT_EQ(RSXGTHD(fid), kIndexFull);
  EXPECT_EQ(image->writes, writes);

  ASSERT_EQ(RSXFRHD(16), 0);
  EXPECT_EQ(Word(Block(2), 0), 0x7FFF);
  ASSERT_EQ(RSXFRHD(17), 0);
  EXPECT_EQ(Word(Block(2), 1), 0x000E);
  EXPECT_EQ(RSXFRHD(0), kBadHeaderNumber);
  EXPECT_EQ(RSXFRHD(21), kBadHeaderNumber);
}

// A home block may declare more files than one bitmap block can describe:
// only that block is ever used.
TEST_F(AllocTest, MoreThan4096DeclaredFilesUseOnlyTheOneBitmapBlock) {
  Fresh(4096);
  PatchHome(6, 5000, false);
  // Every number of the one block in use: nothing further is looked at.
  uint8_t* ibm = image->bytes.data() + 2 * 512;
  std::memset(ibm, 0xFF, 512);
  rsxd.index.vbn = 0;
  word fid[2];
  EXPECT_EQ(RSXGTHD(fid), kIndexFull);
  EXPECT_EQ(RSXFRHD(4097), kBadHeaderNumber);
  EXPECT_EQ(RSXFRHD(5000), kBadHeaderNumber);
}

// Likewise a volume size beyond what the one storage bitmap block covers.
TEST_F(AllocTest, MoreThan4096DeclaredBlocksUseOnlyTheOneBitmapBlock) {
  Fresh(800);
  Put16(image->bytes.data() + 104 * 512, 10, 5000);  // the storage control block
  ASSERT_EQ(RSXINIT(0, kVirtual), 0);
  ASSERT_EQ(rsxd.mlbn, 4999);
  RSXFILE* f = Occupy({});
  EXPECT_EQ(RSXEXTF(f, 695, 0), kDeviceFull);  // 694 free in the block, nothing past it
  f->nrpt = 1;
  f->rptc[0] = 1;
  f->rptb[0] = 4500;  // a block the bitmap cannot describe
  f->hibk = 1;
  f->ltbk = 0;
  EXPECT_EQ(RSXTRKF(f), kBadFileStructure);
}

TEST_F(AllocTest, NewHeaderCarriesTheFixedFieldsOfANewFile) {
  Fresh(800);
  RSXFILE f;
  std::memset(&f, 0, sizeof f);
  ASSERT_EQ(RSXGTHD(f.fhid), 0);
  std::memset(rsxd.index.block + 6, 0x5A, 506);  // whatever the block held
  std::strcpy(f.fnam, "README");
  std::strcpy(f.ftyp, "TXT");
  f.fvern = 3;
  RSXINIHD(&f, rsxd.index.block, kTestTime);
  const uint8_t* h = rsxd.index.block;
  uint8_t want[512] = {};
  want[0] = 23;  want[1] = 46;  want[2] = 6;  want[4] = 1;  want[6] = 1;  want[7] = 1;
  want[8] = 1;  want[9] = 1;
  Put16(want, 46, 0x7149);  Put16(want, 48, 0x1B0D);  // README
  Put16(want, 52, 0x80D4);  Put16(want, 54, 3);          // TXT;3
  std::memcpy(want + 71, "09MAR24140507", 13);
  want[98] = 1;  want[99] = 3;  want[101] = 204;
  EXPECT_EQ(std::vector<uint8_t>(h, h + 512), std::vector<uint8_t>(want, want + 512));
}

TEST_F(AllocTest, FinishedHeaderSplitsLongExtentsAndOverflowsAt204Words) {
  RSXFILE f;
  std::memset(&f, 0, sizeof f);
  uint8_t h[512] = {};
  f.nrpt = 1;
  f.rptc[0] = 600;
  f.rptb[0] = 100;
  f.hibk = 600;
  f.efbk = 601;
  f.stat = kStRewrite;
  ASSERT_EQ(RSXSETHD(&f, h), 0);
  EXPECT_EQ(h[100], 6);
  const int want[3][2] = {{256, 100}, {256, 356}, {88, 612}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(h[102 + 4 * i], 0);
    EXPECT_EQ(h[102 + 4 * i + 1] + 1, want[i][0]);
    EXPECT_EQ(Get16(h, 102 + 4 * i + 2), want[i][1]);
  }
  EXPECT_EQ(h[12], 0x80);  // one extent in memory: contiguous
  EXPECT_EQ(Get16(h, 20), 600);
  EXPECT_EQ(Get16(h, 24), 601);
  EXPECT_EQ(f.stat & kStRewrite, 0);
  EXPECT_EQ(Get16(h, 510), SumWords(h, 255));

  f.nrpt = 102;
  for (int i = 0; i < 102; ++i) {
    f.rptc[i] = 256;
    f.rptb[i] = static_cast<word>(1000 + 300 * i);
  }
  ASSERT_EQ(RSXSETHD(&f, h), 0);
  EXPECT_EQ(h[100], 204);
  EXPECT_EQ(h[12], 0);  // several extents: not contiguous
  f.rptc[50] = 257;
  EXPECT_EQ(RSXSETHD(&f, h), kHeaderFull);
}

// ---- Blocks ------------------------------------------------------------------

TEST_F(AllocTest, FirstFitRunsBecomePointersOfTheirOwn) {
  Fresh(800);
  RSXFILE* f = Occupy({});
  ASSERT_EQ(RSXEXTF(f, 5, 0), 0);
  EXPECT_EQ(Map(f), (Extents{{5, 106}}));
  ASSERT_EQ(RSXEXTF(f, 5, 0), 0);
  EXPECT_EQ(Map(f), (Extents{{5, 106}, {5, 111}}));
  EXPECT_EQ(f->hibk, 10);
  EXPECT_EQ(HeaderOnDisk(f)[100], 4);
  EXPECT_FALSE(FreeOnDisk(115));
  EXPECT_TRUE(FreeOnDisk(116));
  // 0 asks for the volume's default extension.
  ASSERT_EQ(RSXEXTF(f, 0, 0), 0);
  EXPECT_EQ(f->hibk, 15);
  Finish(f);
  ExpectConsistent();
}

TEST_F(AllocTest, ZeroDefaultExtensionTakesOneBlock) {
  Fresh(800);
  PatchHome(45, 0, true);
  RSXFILE* f = Occupy({});
  ASSERT_EQ(RSXEXTF(f, 0, 0), 0);
  EXPECT_EQ(f->hibk, 1);
}

TEST_F(AllocTest, ContiguousRequestPassesOverShortRuns) {
  Fresh(800, "50");  // structure in blocks 0-55
  // Free blocks only at 200-202 and 300-399.
  Occupy({{144, 56}});
  RSXFILE* hole1 = Occupy({{3, 200}});
  Occupy({{97, 203}});
  RSXFILE* hole2 = Occupy({{100, 300}});
  Occupy({{256, 400}, {144, 656}});
  for (RSXFILE* h : {hole1, hole2}) {
    h->ltbk = 0;
    h->efbk = 1;
    ASSERT_EQ(RSXTRKF(h), 0);
  }
  RSXFILE* a = Occupy({});
  RSXFILE* b = Occupy({});
  ASSERT_EQ(RSXEXTF(a, 10, 1), 0);
  EXPECT_EQ(Map(a), (Extents{{10, 300}}));
  for (int blk = 200; blk <= 202; ++blk) EXPECT_TRUE(FreeOnDisk(blk)) << blk;
  EXPECT_TRUE(rsxd.bitmap.block[200 / 8] & (1 << (200 % 8)));  // and in the cache
  ASSERT_EQ(RSXEXTF(b, 10, 0), 0);
  EXPECT_EQ(Map(b), (Extents{{3, 200}, {7, 310}}));
  Finish(a);
  Finish(b);
  ExpectConsistent();
}

TEST_F(AllocTest, RefusedRequestsTakeNoBlock) {
  Fresh(800);
  RSXFILE* f = Occupy({});
  const std::vector<uint8_t> before = image->bytes;
  const long writes = image->writes;
  // More than is free (694), and a run that reaches the end of the bitmap.
  EXPECT_EQ(RSXEXTF(f, 695, 0), kDeviceFull);
  EXPECT_EQ(RSXEXTF(f, 695, 1), kDeviceFull);
  // A pointer table already full.
  f->nrpt = 102;
  for (int i = 0; i < 102; ++i) {
    f->rptc[i] = 1;
    f->rptb[i] = static_cast<word>(106 + i);
  }
  EXPECT_EQ(RSXEXTF(f, 1, 0), kHeaderFull);
  // Room for one more pointer, but the run needs two map entries.
  f->nrpt = 101;
  EXPECT_EQ(RSXEXTF(f, 300, 0), kHeaderFull);
  EXPECT_EQ(image->writes, writes);
  EXPECT_EQ(image->bytes, before);
  // The cached bitmap is the volume's again: a later request starts at 106.
  f->nrpt = 0;
  f->hibk = 0;
  ASSERT_EQ(RSXEXTF(f, 2, 0), 0);
  EXPECT_EQ(Map(f), (Extents{{2, 106}}));
  Finish(f);
  ExpectConsistent();
}

TEST_F(AllocTest, TruncationGivesBackFromTheEndOfTheMap) {
  Fresh(800, "50");
  RSXFILE* f = Occupy({{5, 100}, {10, 500}});
  f->ltbk = 12;  // 3 blocks too many: 507-509
  ASSERT_EQ(RSXTRKF(f), 0);
  EXPECT_EQ(Map(f), (Extents{{5, 100}, {7, 500}}));
  EXPECT_TRUE(FreeOnDisk(507) && FreeOnDisk(509));
  EXPECT_FALSE(FreeOnDisk(506));
  f->ltbk = 0;
  f->efbk = 1;
  RSXFILE* g = Occupy({{5, 200}, {10, 600}});
  g->ltbk = 3;  // 12 too many: all of 600-609 and 203-204
  ASSERT_EQ(RSXTRKF(g), 0);
  EXPECT_EQ(Map(g), (Extents{{3, 200}}));
  EXPECT_TRUE(FreeOnDisk(203) && FreeOnDisk(204) && FreeOnDisk(600));
  EXPECT_EQ(HeaderOnDisk(g)[12], 0x80);
  g->efbk = 4;
  ASSERT_EQ(RSXTRKF(g), 0);

  ASSERT_EQ(RSXTRKF(f), 0);  // everything back
  EXPECT_EQ(f->nrpt, 0);
  EXPECT_EQ(HeaderOnDisk(f)[100], 0);
  EXPECT_EQ(HeaderOnDisk(f)[12], 0);
  const long writes = image->writes;
  ASSERT_EQ(RSXTRKF(f), 0);  // nothing to give back: header and bitmap still written
  EXPECT_EQ(image->writes, writes + 2);
  ExpectConsistent();
}

TEST_F(AllocTest, TruncationRefusesABlockAlreadyFree) {
  Fresh(800);
  RSXFILE* f = Occupy({{4, 300}});
  SetWord(rsxd.bitmap.block, 303 / 16,
          static_cast<uint16_t>(Word(rsxd.bitmap.block, 303 / 16) | (1u << (303 % 16))));
  f->ltbk = 0;
  EXPECT_EQ(RSXTRKF(f), kBadFileStructure);
  EXPECT_FALSE(FreeOnDisk(300));
  EXPECT_FALSE(rsxd.bitmap.block[300 / 8] & (1 << (300 % 8)));  // the cache is the volume's
  ExpectConsistent();
}

TEST_F(AllocTest, GrowingInOnePieceMovesTheFileAndZeroesTheNewBlocks) {
  Fresh(800, "50");
  RSXFILE* d = Occupy({{2, 100}, {2, 200}});
  uint8_t data[512];
  for (word v = 1; v <= 4; ++v) {
    std::memset(data, 0x10 * v, sizeof data);
    ASSERT_EQ(RSXWVB(d, v, data), 0);
  }
  ASSERT_EQ(RSXEXTD(d, 2), 0);
  ASSERT_EQ(d->nrpt, 1);
  EXPECT_EQ(d->hibk, 6);
  EXPECT_EQ(d->ltbk, 6);
  const int at = d->rptb[0];
  EXPECT_EQ(d->rptc[0], 6);
  EXPECT_EQ(at, 56);
  for (int v = 1; v <= 6; ++v)
    EXPECT_EQ(Block(at + v - 1)[511], v <= 4 ? 0x10 * v : 0) << "VBN " << v;
  for (int blk : {100, 101, 200, 201}) EXPECT_TRUE(FreeOnDisk(blk)) << blk;
  EXPECT_EQ(HeaderOnDisk(d)[12], 0x80);
  d->efbk = 7;
  ASSERT_EQ(RSXTRKF(d), 0);
  ExpectConsistent();
}

}  // namespace
}  // namespace quillon
