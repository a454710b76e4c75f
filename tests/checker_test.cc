// The consistency checker on volumes RSX wrote, where it must find nothing
// RSX's own VFY would not, and on a generated volume with faults seeded one
// at a time, each of which it must name.
#include "tests/support/checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ods1_generator.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

const std::string kFixtures = QUILLON_SOURCE_DIR "/../shared/fixtures/";
constexpr CheckOptions kRsxRules = {.entries = true, .program_habits = false};

bool Has(const VolumeReport& r, const std::string& line) {
  return std::find(r.problems.begin(), r.problems.end(), line) != r.problems.end();
}

class RsxVolumeTest : public TempDirTest {};

// The system disk of RSX-11M-PLUS V4.6 on an RL02.  RSX's own PIP /FR and
// VFY report 623 blocks free of 20480 and 599 of 1259 headers in use, and
// VFY /DV and /LO find no invalid entry and no lost file.
TEST_F(RsxVolumeTest, SystemDiskOfRsx11mPlusIsConsistent) {
  const std::string gz = kFixtures + "rsx/rsx11mp46-rl02pg.rl02.gz";
  if (!std::filesystem::exists(gz)) GTEST_SKIP() << "RSX system disk not present";
  if (std::system(("gunzip -c '" + gz + "' > rl02.dsk 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "gunzip failed";
  const VolumeReport r = CheckVolumeFile("rl02.dsk", kRsxRules);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.blocks, 20480);
  EXPECT_EQ(r.free_blocks, 623);
  EXPECT_EQ(r.fmax, 1259);
  EXPECT_EQ(r.used_headers, 599);
  // What it holds beyond one bitmap block: five bitmap blocks, but one
  // index-bitmap block, the index file in one run, no extension header, no
  // block above 65535, cluster factor 1; two tasks end at byte 512, and the
  // index, bitmap and bad block files leave their highest-block field 0.
  EXPECT_EQ(r.bitmap_blocks, 5);
  EXPECT_EQ(r.ibsz, 1);
  EXPECT_EQ(r.index_runs, 1);
  EXPECT_EQ(r.extension_headers, 0);
  EXPECT_EQ(r.high_files, 0);
  EXPECT_EQ(r.cluster, 1);
  EXPECT_EQ(r.ends_at_512, 2);
  EXPECT_EQ(r.hibk_zero, 3);
}

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(kFixtures + "volumes/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The RSX-20F floppies: consistent, but for the stale entry of the second,
// which names a header RSX has freed (VFY /DV counts it too).
TEST_F(RsxVolumeTest, Rsx20fFloppiesHoldOnlyTheKnownStaleEntry) {
  struct Case {
    const char* file;
    std::vector<std::string> problems;
    int64_t free_blocks, used_headers;
  };
  const Case cases[] = {
      {"rsx20f-a.dsk", {}, 24, 25},
      {"rsx20f-b.dsk", {"directory 6 names file 23, which is not in use"}, 218, 22},
      {"rsx20f-c.dsk", {}, 78, 11},
  };
  for (const Case& c : cases) {
    const Bytes image = ReadFixture(c.file);
    if (image.empty()) GTEST_SKIP() << "fixture volumes not present";
    const VolumeReport r = CheckVolume(image, kRsxRules);
    EXPECT_EQ(r.problems, c.problems) << c.file << "\n" << Describe(r);
    EXPECT_EQ(r.blocks, 494) << c.file;
    EXPECT_EQ(r.free_blocks, c.free_blocks) << c.file;
    EXPECT_EQ(r.used_headers, c.used_headers) << c.file;
    // Read block by block from the file, the report is the same.
    const VolumeReport f = CheckVolumeFile(kFixtures + "volumes/" + c.file, kRsxRules);
    EXPECT_EQ(f.problems, r.problems) << c.file;
    EXPECT_EQ(f.free_blocks, r.free_blocks) << c.file;
  }
}

// ---- Seeded faults ---------------------------------------------------------

// A generated volume of 20000 blocks (five bitmap blocks, the last one in
// part past the volume; three index-bitmap blocks) and the verbs to damage it.
class SeededFaultTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = new Bytes;
    manifest_ = new Manifest(GenerateVolume(FullShape(20000), base_));
  }
  static void TearDownTestSuite() {
    delete base_;
    delete manifest_;
  }

  const Manifest& m() const { return *manifest_; }
  const ManifestFile& F(const std::string& spec) const {
    const ManifestFile* f = m().Find(spec);
    if (f == nullptr) throw std::runtime_error("no file " + spec);
    return *f;
  }
  uint8_t* Blk(int64_t lbn) { return image.data() + lbn * 512; }
  void SetWord(int64_t lbn, int off, uint16_t v) {
    Blk(lbn)[off] = static_cast<uint8_t>(v);
    Blk(lbn)[off + 1] = static_cast<uint8_t>(v >> 8);
  }
  uint16_t Word(int64_t lbn, int off) { return static_cast<uint16_t>(Blk(lbn)[off] | Blk(lbn)[off + 1] << 8); }
  // Changes the header of file f and makes its checksum right again.
  void Header(uint16_t f, const std::function<void(uint8_t*)>& change) {
    uint8_t* h = Blk(m().HeaderLbn(f));
    change(h);
    uint16_t sum = 0;
    for (int i = 0; i < 255; ++i) sum = static_cast<uint16_t>(sum + (h[2 * i] | h[2 * i + 1] << 8));
    h[510] = static_cast<uint8_t>(sum);
    h[511] = static_cast<uint8_t>(sum >> 8);
  }
  // Storage bitmap bit of block b (cluster factor 1).
  void SetFree(int64_t b, bool free) {
    uint8_t* blk = Blk(F("[0,0]BITMAP.SYS;1").Lbn(static_cast<uint32_t>(2 + b / 4096)));
    const int64_t j = b % 4096;
    blk[j / 8] = static_cast<uint8_t>(free ? blk[j / 8] | (1 << (j % 8)) : blk[j / 8] & ~(1 << (j % 8)));
  }
  void SetUsed(uint16_t f, bool used) {
    uint8_t* blk = Blk(m().iblb + (f - 1) / 4096);
    const int j = (f - 1) % 4096;
    blk[j / 8] = static_cast<uint8_t>(used ? blk[j / 8] | (1 << (j % 8)) : blk[j / 8] & ~(1 << (j % 8)));
  }

  static Bytes* base_;
  static Manifest* manifest_;
  Bytes image;
};
Bytes* SeededFaultTest::base_ = nullptr;
Manifest* SeededFaultTest::manifest_ = nullptr;

TEST_F(SeededFaultTest, EachFaultIsNamed) {
  image = *base_;  // the expected lines below read it
  const ManifestFile& chain = F("[1,2]CHAIN.DAT;1");
  const ManifestFile& big = F("[1,2]BIG.DAT;1");
  const ManifestFile& frag = F("[1,2]FRAG.DAT;1");
  const ManifestFile& readme = F("[1,1]README.TXT;1");
  ASSERT_EQ(chain.extensions.size(), 2u);
  ASSERT_GT(big.pointers[0].lbn, 8191u);
  const uint16_t e0 = chain.extensions[0], e1 = chain.extensions[1];
  const uint32_t scb = static_cast<uint32_t>(F("[0,0]BITMAP.SYS;1").Lbn(1));
  const std::string c = std::to_string(chain.fnum);
  const uint16_t dir12 = F("[0,0]001002.DIR;1").fnum;
  const uint32_t gap = frag.pointers[0].lbn + frag.pointers[0].count;  // free space between two pieces

  struct Case {
    std::string what;
    std::function<void()> seed;
    std::string problem;
  };
  const Case cases[] = {
      {"a bit set past the volume in the last bitmap block", [&] { SetFree(20000, true); },
       "storage bitmap: block 20000 past the volume marked free"},
      {"a file's block above 8191 marked free", [&] { SetFree(big.pointers[0].lbn, true); },
       "block " + std::to_string(big.pointers[0].lbn) + " of file " + std::to_string(big.fnum) + " marked free"},
      {"a free block marked in use", [&] { SetFree(gap, false); },
       "block " + std::to_string(gap) + " marked in use but no file owns it"},
      {"a volume size past the image", [&] { SetWord(scb, 4 + 4 * 5 + 2, 24000); },
       "storage control block: volume size 24000 for an image of 20000 blocks"},
      {"a volume size that needs fewer bitmap blocks", [&] { SetWord(scb, 4 + 4 * 5 + 2, 16000); },
       "storage control block: 5 bitmap blocks for a volume of 16000 blocks"},
      {"an index-bitmap bit past the maximum, in the third block", [&] { SetUsed(8600, true); },
       "index bitmap: bit of file 8600 set past the maximum 8500"},
      {"a header past file 8192 with a wrong checksum", [&] { Blk(m().HeaderLbn(8300))[200] ^= 1; },
       "file 8300: header checksum wrong"},
      {"a header past file 4096 marked free", [&] { SetUsed(4100, false); },
       "file 4100: free but header carries file number 4100"},
      {"an extension header of another sequence number",
       [&] { Header(chain.fnum, [](uint8_t* h) { h[96] ^= 4; }); },
       "file " + c + ": extension header " + std::to_string(e0) + " has sequence " +
           std::to_string(Word(m().HeaderLbn(e0), 4)) + ", not " + std::to_string(Word(m().HeaderLbn(e0), 4) ^ 4)},
      {"an extension header not in use", [&] { SetUsed(e0, false); },
       "file " + c + ": extension header " + std::to_string(e0) + " is not in use"},
      {"an extension header out of segment order", [&] { Header(e0, [](uint8_t* h) { h[92] = 2; }); },
       "file " + c + ": extension header " + std::to_string(e0) + " has segment 2, not 1"},
      {"an extension chain that loops",
       [&] {
         const uint16_t seq0 = Word(m().HeaderLbn(e0), 4);
         Header(e1, [&](uint8_t* h) {
           h[94] = static_cast<uint8_t>(e0);
           h[95] = static_cast<uint8_t>(e0 >> 8);
           h[96] = static_cast<uint8_t>(seq0);
           h[97] = static_cast<uint8_t>(seq0 >> 8);
         });
       },
       "file " + c + ": extension chain loops back to header " + std::to_string(e0)},
      {"a block claimed twice across an extension header",
       [&] { Header(e1, [&](uint8_t* h) { std::copy_n(Blk(m().HeaderLbn(chain.fnum)) + 102, 4, h + 102); }); },
       "block " + std::to_string(chain.pointers[0].lbn) + " claimed by files " + c + " and " + c},
      {"retrieval pointers of another format", [&] { Header(readme.fnum, [](uint8_t* h) { h[98] = 2; h[99] = 2; }); },
       "file " + std::to_string(readme.fnum) + ": retrieval pointers of format 2,2"},
      {"a pointer whose high LBN byte leaves the volume",
       [&] { Header(readme.fnum, [](uint8_t* h) { h[102] = 1; }); },
       "file " + std::to_string(readme.fnum) + ": pointer 0 runs past the volume (LBN " +
           std::to_string(readme.pointers[0].lbn + 65536) + ")"},
      {"a highest-block double word with a high word",
       [&] { Header(big.fnum, [](uint8_t* h) { h[18] = 1; }); },
       "file " + std::to_string(big.fnum) + ": highest block " + std::to_string(65536 + 600) +
           " but the map holds 600"},
      {"an end of file past the allocation", [&] { Header(F("[1,1]EXACT.DAT;1").fnum, [](uint8_t* h) { h[24] = 4; }); },
       "file " + std::to_string(F("[1,1]EXACT.DAT;1").fnum) + ": end of file (4, 512) does not fit its allocation"},
      {"a directory entry naming an extension header",
       [&] {
         const int64_t entry = F("[0,0]001002.DIR;1").Lbn(1);  // FRAG.DAT is the first entry
         SetWord(entry, 0, e0);
         SetWord(entry, 2, Word(m().HeaderLbn(e0), 4));
       },
       "directory " + std::to_string(dir12) + " names file " + std::to_string(e0) + ", an extension header"},
  };
  const std::string stale = "directory " + std::to_string(F("[0,0]200200.DIR;1").fnum) + " names file " +
                            std::to_string(m().stale_fnums[0]) + ", which is not in use";
  VolumeReport clean = CheckVolume(image, kRsxRules);
  ASSERT_EQ(clean.problems, std::vector<std::string>{stale});
  for (const Case& k : cases) {
    image = *base_;
    k.seed();
    const VolumeReport r = CheckVolume(image, kRsxRules);
    EXPECT_TRUE(Has(r, k.problem)) << k.what << ": wanted \"" << k.problem << "\"\n" << Describe(r);
  }
}

// A header block that cannot be read, through the block callback.
TEST_F(SeededFaultTest, UnreadableHeaderIsNamed) {
  const uint16_t f = F("[1,1]LONG.TXT;1").fnum;
  const int64_t bad = m().HeaderLbn(f);
  const BlockReader read = [&](uint32_t lbn, uint8_t* block) {
    if (lbn == bad) return false;
    std::copy_n(base_->begin() + lbn * 512, 512, block);
    return true;
  };
  const VolumeReport r = CheckVolume(static_cast<uint32_t>(base_->size() / 512), read, kRsxRules);
  EXPECT_TRUE(Has(r, "file " + std::to_string(f) + ": header unreadable (LBN " + std::to_string(bad) + ")"))
      << Describe(r);
}

// What RSX leaves passes the structure's rules; the program's own habits,
// asked for, name it.
TEST_F(SeededFaultTest, ProgramHabitsAreStricterThanTheStructure) {
  const VolumeReport r = CheckVolume(*base_);
  const auto id = [&](const std::string& spec) { return std::to_string(F(spec).fnum); };
  EXPECT_TRUE(Has(r, "file " + id("[1,1]EXACT.DAT;1") + ": end of file (3, 512) does not fit its allocation"))
      << Describe(r);
  EXPECT_TRUE(Has(r, "file " + id("[1,1]HIBKZERO.DAT;1") + ": highest block 0 but the map holds 4")) << Describe(r);
  EXPECT_TRUE(Has(r, "file " + id("[1,1]PREALL.DAT;1") + ": keeps 5 blocks past its data")) << Describe(r);
  EXPECT_TRUE(Has(r, "file " + id("[1,1]README.TXT;1") + ": one pointer but not marked contiguous")) << Describe(r);
}

}  // namespace
// Volumes the program wrote that are too large to keep among the tests (one
// with every header in use, one of 2^24 blocks), checked by the program's
// habits where they were made: QUILLON_CHECK_IMAGES names their image
// files, separated by ':'.
TEST(CheckImages, NamedImagesAreConsistent) {
  const char* list = std::getenv("QUILLON_CHECK_IMAGES");
  if (list == nullptr) GTEST_SKIP() << "QUILLON_CHECK_IMAGES not set";
  std::string rest = list;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string path = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const VolumeReport r = CheckVolumeFile(path);
    EXPECT_TRUE(r.problems.empty()) << path << "\n" << Describe(r);
    std::printf("%s: %lld blocks, %lld free; %lld of %lld headers in use; %lld extension headers\n",
                path.c_str(), static_cast<long long>(r.blocks), static_cast<long long>(r.free_blocks),
                static_cast<long long>(r.used_headers), static_cast<long long>(r.fmax),
                static_cast<long long>(r.extension_headers));
  }
}

}  // namespace quillon
