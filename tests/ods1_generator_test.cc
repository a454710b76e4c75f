// The volume generator: every shape it lays down passes the checker with
// the figures its manifest states, and every file's contents lie where the
// manifest says, in the record format it claims.
#include "tests/support/ods1_generator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/checker.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

constexpr CheckOptions kRsxRules = {.entries = true, .program_habits = false};

// The one problem a generated volume has: its stale entry.
std::vector<std::string> StaleProblems(const Manifest& m) {
  std::vector<std::string> out;
  for (size_t i = 0; i < m.stale.size(); ++i) {
    const std::string dir = m.stale[i].dir;
    std::string name = dir.substr(1, dir.size() - 2);
    const size_t comma = name.find(',');
    char octal[8];
    std::snprintf(octal, sizeof octal, "%03lo%03lo", std::stoul(name.substr(0, comma), nullptr, 8),
                  std::stoul(name.substr(comma + 1), nullptr, 8));
    out.push_back("directory " + std::to_string(m.Find("[0,0]" + std::string(octal) + ".DIR;1")->fnum) +
                  " names file " + std::to_string(m.stale_fnums[i]) + ", which is not in use");
  }
  return out;
}

void ExpectAgrees(const VolumeReport& r, const Manifest& m, const std::string& what) {
  EXPECT_EQ(r.problems, StaleProblems(m)) << what << "\n" << Describe(r);
  EXPECT_EQ(r.blocks, m.blocks) << what;
  EXPECT_EQ(r.cluster, m.cluster) << what;
  EXPECT_EQ(r.bitmap_blocks, m.bitmap_blocks) << what;
  EXPECT_EQ(r.ibsz, m.ibsz) << what;
  EXPECT_EQ(r.fmax, m.fmax) << what;
  EXPECT_EQ(r.free_blocks, m.free_blocks) << what;
  EXPECT_EQ(r.used_headers, m.used_headers) << what;
  EXPECT_EQ(r.extension_headers, m.extension_headers) << what;
}

// The records of a variable-length stream, read the way RSX's FCS reads
// them: a count word at an even offset, its data, a pad byte after an odd
// count; a count of 0xFFFF sends the reader to the next block.
struct Decoded {
  std::vector<std::string> records;
  int marks = 0;      // counts of 0xFFFF
  int crossings = 0;  // records that run on into the next block
};
Decoded DecodeRecords(const Bytes& b) {
  Decoded d;
  size_t at = 0;
  while (at + 2 <= b.size()) {
    const size_t n = b[at] | b[at + 1] << 8;
    if (n == 0xFFFF) {
      ++d.marks;
      at = (at / 512 + 1) * 512;
      continue;
    }
    if (at / 512 != (at + 2 + n + n % 2 - 1) / 512) ++d.crossings;
    at += 2;
    if (at + n > b.size()) break;
    d.records.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n + n % 2;
  }
  return d;
}

// Sizes around the edges of the structure: below and past one bitmap block
// and 16-bit block numbers, the last storage control block with pairs of
// counts (126 bitmap blocks) and the first without (127), and the largest
// volume.  The large ones are built in sparse host files and checked block
// by block from there.
TEST(Ods1GeneratorTest, EveryShapePassesTheChecker) {
  struct Case {
    const char* what;
    GenShape shape;
  };
  std::vector<Case> cases = {
      {"RK05", FullShape(4872)},
      {"RL02", FullShape(20480)},
      {"past 16-bit block numbers", FullShape(100000)},
      {"126 bitmap blocks", FullShape(126 * 4096)},
      {"127 bitmap blocks", FullShape(126 * 4096 + 1)},
      {"the largest volume", FullShape(1044480)},
  };
  {
    GenShape s = FullShape(20480);
    s.cluster = 2;
    cases.push_back({"cluster factor 2", s});
    s = FullShape(8191);
    s.cluster = 3;
    s.index_pieces = 1;
    s.ibsz = 2;
    s.iblb = 30;
    cases.push_back({"cluster factor 3, an index bitmap larger than it must be, near the start", s});
    s = FullShape(4000);
    s.stale.clear();
    s.index_pieces = 5;
    cases.push_back({"no stale entry, index file in five runs", s});
  }
  char tmpl[] = "/tmp/quillon-gen-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/volume.dsk";
  for (const Case& c : cases) {
    if (c.shape.blocks <= 100000) {
      Bytes image;
      const Manifest m = GenerateVolume(c.shape, &image);
      EXPECT_EQ(image.size(), size_t{c.shape.blocks} * 512) << c.what;
      ExpectAgrees(CheckVolume(image, kRsxRules), m, c.what);
    } else {
      const Manifest m = GenerateVolumeFile(c.shape, path);
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_size, off_t{c.shape.blocks} * 512) << c.what;
      EXPECT_LT(st.st_blocks * 512, 16 << 20) << c.what << ": the image should be sparse";
      ExpectAgrees(CheckVolumeFile(path, kRsxRules), m, c.what);
    }
  }
  unlink(path.c_str());
  rmdir(tmpl);
}

// The checker reads a large image block by block as it needs them: the
// largest volume is judged from a few thousand of its million blocks.
TEST(Ods1GeneratorTest, LargestVolumeIsCheckedWithoutReadingItWhole) {
  char tmpl[] = "/tmp/quillon-gen-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/volume.dsk";
  const Manifest m = GenerateVolumeFile(FullShape(1044480), path);
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int64_t reads = 0;
  const BlockReader read = [&](uint32_t lbn, uint8_t* block) {
    ++reads;
    return pread(fd, block, 512, static_cast<off_t>(lbn) * 512) == 512;
  };
  ExpectAgrees(CheckVolume(1044480, read, kRsxRules), m, "the largest volume");
  EXPECT_LT(reads, 10000);
  close(fd);
  unlink(path.c_str());
  rmdir(tmpl);
}

// The shape the manifest promises: several bitmap and index-bitmap blocks,
// the index file in runs, extension headers, block numbers above 65535, a
// file across LBN 65535 and 65536.
TEST(Ods1GeneratorTest, FullShapeHoldsWhatItPromises) {
  Bytes image;
  const Manifest m = GenerateVolume(FullShape(100000), &image);
  const VolumeReport r = CheckVolume(image, kRsxRules);
  EXPECT_EQ(m.bitmap_blocks, 25u);
  EXPECT_EQ(m.ibsz, 3u);
  EXPECT_GT(r.high_files, 2);
  EXPECT_GT(m.Find("[200,200]FAREND.TXT;1")->pointers[0].lbn, 65535u);
  EXPECT_EQ(r.index_runs, 4);  // boot and home block, and three runs of headers
  EXPECT_EQ(r.ends_at_512, 1);
  EXPECT_EQ(r.hibk_zero, 4);   // index, bitmap and bad block file, HIBKZERO.DAT
  const ManifestFile* chain = m.Find("[1,2]CHAIN.DAT;1");
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->pointers.size(), 230u);
  EXPECT_EQ(chain->extensions.size(), 2u);  // 102 + 102 + 26 pointers
  EXPECT_EQ(m.Find("[1,2]SHORTCHN.TXT;1")->extensions.size(), 2u);
  const ManifestFile* high = m.Find("[200,200]HIGH.DAT;1");
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(high->pointers[0].lbn, 65530u);
  EXPECT_EQ(high->Lbn(6), 65535);
  EXPECT_EQ(high->Lbn(7), 65536);
  EXPECT_EQ(m.Find("[200,200]NUM8300.DAT;1")->fnum, 8300);
  const ManifestFile* exact = m.Find("[1,1]EXACT.DAT;1");
  EXPECT_EQ(exact->efbk, 3u);
  EXPECT_EQ(exact->ffby, 512);
  EXPECT_EQ(exact->used, 3u);
  EXPECT_EQ(m.Find("[0,0]CORIMG.SYS;1")->allocated, 4u);
  EXPECT_EQ(m.Find("[0,0]CORIMG.SYS;1")->efbk, 0u);
  EXPECT_EQ(m.Find("[1,1]PREALL.DAT;1")->Line(),
            "PREALL   .DAT;1           3./8           23-DEC-97  12:00:00 \n");
  EXPECT_EQ(m.Find("[1,1]TASK.TSK;1")->Line(),
            "TASK     .TSK;1          20./20     C    23-DEC-97  12:00:00 \n");
  EXPECT_EQ(m.Find("[1,1]LOCKED.DAT;1")->Line(),
            "LOCKED   .DAT;1           2./2       L   23-DEC-97  12:00:00 \n");
  EXPECT_EQ(m.Find("[1,1]LONG.TXT;1")->Spec(), "[1,1]LONG.TXT;1");
  EXPECT_EQ(m.In("[1,2]").size(), 44u);
  EXPECT_EQ(m.dirs, (std::vector<std::string>{"[0,0]", "[1,1]", "[1,2]", "[200,200]"}));
}

// Each file's blocks, gathered through its pointers from the image, are
// the manifest's contents, and a text file's records decode back to the
// records it was given, with and without records spanning blocks.
TEST(Ods1GeneratorTest, ContentsLieWhereTheManifestSays) {
  Bytes image;
  const Manifest m = GenerateVolume(FullShape(100000), &image);
  int texts = 0;
  for (const ManifestFile& f : m.files) {
    if (f.fnum <= 3) continue;  // their contents are the structure itself
    Bytes got;
    for (uint32_t v = 1; v <= f.used; ++v) {
      const int64_t lbn = f.Lbn(v);
      ASSERT_GE(lbn, 0) << f.Spec();
      got.insert(got.end(), image.begin() + lbn * 512, image.begin() + (lbn + 1) * 512);
    }
    EXPECT_EQ(got, f.Blocks()) << f.Spec();
    if (!f.text) continue;
    ++texts;
    const Decoded d = DecodeRecords(f.data);
    EXPECT_EQ(d.records, f.records) << f.Spec();
    if (f.name == "NOSPAN") {
      EXPECT_GT(d.marks, 3) << f.Spec();
      EXPECT_EQ(d.crossings, 0) << f.Spec();
    }
    if (f.name == "LONG") {
      EXPECT_EQ(d.marks, 0) << f.Spec();
      EXPECT_GT(d.crossings, 10) << f.Spec();
    }
  }
  EXPECT_GT(texts, 45);
}

TEST(Ods1GeneratorTest, ShapesThatCannotBeLaidOutAreRefused) {
  const auto fails = [](GenShape s) {
    Bytes image;
    EXPECT_THROW(GenerateVolume(s, &image), std::invalid_argument);
  };
  GenShape s;
  s.blocks = 1044481;  // 255 bitmap blocks hold no more
  fails(s);
  s = GenShape();
  s.blocks = 2000;
  s.files.push_back(GenFile("[1,1]", "A", "DAT").Number(7));
  s.files.push_back(GenFile("[1,1]", "B", "DAT").Number(7));
  fails(s);
  s = GenShape();
  s.blocks = 200;
  s.files.push_back(GenFile("[1,1]", "A", "DAT").Data(Bytes(512 * 300)));  // does not fit
  fails(s);
  s = GenShape();
  s.blocks = 2000;
  s.files.push_back(GenFile("[1,1]", "A_B", "DAT"));  // not RAD-50
  fails(s);
}

}  // namespace
}  // namespace quillon
