// Writing on volumes that I made of every size up to the structure's
// largest: storage bitmaps of several blocks, index bitmaps of several
// blocks, files above block 65535.  Each volume takes directories, binary
// and text restores and deletions; what it holds then must be what was put
// there, and both the checker and F must see the same volume.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/support/checker.h"
#include "tests/support/ods1_generator.h"
#include "tests/support/sparse_image.h"
#include "tests/support/volume_session.h"
#include "files/open.h"
#include "volume/mount.h"

namespace quillon {
namespace {

struct SizeCase {
  const char* what;
  int blocks;
  size_t big;  // blocks of the first file restored
};

class LargeWriteTest : public VolumeSession, public testing::WithParamInterface<SizeCase> {
 protected:
  void Init(int blocks, const char* headers = "") {
    sparse = ConnectSparseImage(static_cast<uint64_t>(blocks));
    con.keys = {'Y'};
    RSXINID(0, kVirtual, headers);
    con.Take();
  }
  // 240 files of one block in [1,1], every other one deleted again: 120
  // holes of one block.
  void MakeHoles() {
    EXPECT_EQ(Ufd("[1,1]"), "");
    std::filesystem::create_directory("F");
    for (int i = 0; i < 240; ++i) Put("F/F" + std::to_string(i) + ".DAT", Sized(300, i));
    Restore("F\\*.DAT", "[1,1]", true);
    for (int i = 1; i < 240; i += 2) {
      const std::string spec = "[1,1]F" + std::to_string(i) + ".DAT;1";
      Del(spec.c_str(), {'Y'});
    }
  }
  // F's three counts of blocks and of headers.
  struct Counts {
    long bfree = -1, bused = -1, btotal = -1, hfree = -1, hused = -1, htotal = -1;
  };
  Counts FreeCounts() {
    std::istringstream out(Free());
    std::string heading, blocks, headers;
    std::getline(out, heading);
    std::getline(out, blocks);
    std::getline(out, headers);
    Counts c;
    EXPECT_EQ(std::sscanf(blocks.c_str(), "%ld. blocks are free, %ld. blocks used out of %ld.", &c.bfree,
                          &c.bused, &c.btotal), 3) << blocks;
    EXPECT_EQ(std::sscanf(headers.c_str(), "%ld. file headers are free, %ld. headers used out of %ld.",
                          &c.hfree, &c.hused, &c.htotal), 3) << headers;
    return c;
  }
  void ExpectFreeAgreesWithChecker(const VolumeReport& r) {
    const Counts c = FreeCounts();
    EXPECT_EQ(c.bfree, r.free_blocks);
    EXPECT_EQ(c.bused, r.blocks - r.free_blocks);
    EXPECT_EQ(c.btotal, r.blocks);
    EXPECT_EQ(c.hfree, r.fmax - r.used_headers);
    EXPECT_EQ(c.hused, r.used_headers);
  }
  // A file of `bytes` bytes of a pattern of `seed`.
  static Bytes Sized(size_t bytes, int seed) {
    Bytes b = Pattern((bytes + 511) / 512, seed);
    b.resize(bytes);
    return b;
  }

  std::shared_ptr<SparseData> sparse;
};

TEST_P(LargeWriteTest, RestoresDeletionsAndCopiesAgreeWithTheChecker) {
  const SizeCase& c = GetParam();
  Init(c.blocks);
  EXPECT_EQ(Ufd("[1,1]"), "");
  EXPECT_EQ(Ufd("[TEXT]"), "");

  // The large file first, then small ones of odd lengths after it (above
  // block 65535 where the volume has such blocks), a task image, text.
  std::map<std::string, Bytes> want;
  // (Past 102 x 256 blocks its map continues in extension headers.)
  want["BIG.DAT"] = Pattern(c.big, 1);
  for (int i = 1; i <= 6; ++i) want["SMALL" + std::to_string(i) + ".DAT"] = Sized(700u * i + 3u, 10 + i);
  want["PROG.TSK"] = Pattern(40, 20);
  for (const auto& [name, bytes] : want) Put(name, bytes);
  std::string out = Restore("*.*", "[1,1]", true);
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_EQ(out.find("full"), std::string::npos) << out;
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Line " + std::to_string(i) + std::string(static_cast<size_t>(i % 37), 'x') + "\r\n";
  const Bytes text_bytes(text.begin(), text.end());
  std::filesystem::create_directory("T");
  Put("T/NOTES.TXT", text_bytes);
  out = Restore("T\\NOTES.TXT", "[TEXT]");
  EXPECT_EQ(out, "\t    Text files restored: \nT\\NOTES.TXT       to  [TEXT] NOTES.TXT    ;1\n");

  // Deletions give blocks back wherever they lie; new files take them.
  EXPECT_NE(Del("[1,1]SMALL2.DAT;*", {'Y'}).find("SMALL2   .DAT;1"), std::string::npos);
  EXPECT_NE(Del("[1,1]SMALL5.DAT;1", {'Y'}).find("SMALL5   .DAT;1"), std::string::npos);
  want.erase("SMALL2.DAT");
  want.erase("SMALL5.DAT");
  Put("AFTER.DAT", Sized(5000, 30));
  want["AFTER.DAT"] = Get("AFTER.DAT");
  Restore("AFTER.DAT", "[1,1]", true);

  const VolumeReport r = CheckSparse(*sparse);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  if (c.blocks > 65536) {
    EXPECT_GT(r.high_files, 0);
    EXPECT_EQ(r.extension_headers, static_cast<int64_t>((c.big + 256 * 102 - 1) / (256 * 102) - 1));
  }
  ExpectFreeAgreesWithChecker(r);

  EXPECT_EQ(CopyOut("[1,1]*.*", true), want);
  EXPECT_EQ(CopyOut("[TEXT]NOTES.TXT", false)["NOTES.TXT"], text_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeWriteTest,
    testing::Values(SizeCase{"Rk05", 4872, 1500}, SizeCase{"Rl01", 10240, 4000},
                    SizeCase{"Rl02", 20480, 9000},
                    // Past block 65535: the large file reaches beyond it.
                    SizeCase{"Rd53", 138672, 60000}, SizeCase{"Largest", 1044480, 42000}),
    [](const testing::TestParamInfo<SizeCase>& i) { return i.param.what; });

// Volumes past 2^20 blocks (RA92's size, and the most 24-bit block numbers
// address): a file of zeros larger than 2^20 blocks, in extension headers,
// puts the files after it past LBN 2^20; the checker and F agree, and they
// read back.
class PastOneMegablockTest : public LargeWriteTest {};

TEST_P(PastOneMegablockTest, FilesPastLbn2To20ReadBackAndAgreeWithTheChecker) {
  const SizeCase& c = GetParam();
  Init(c.blocks);
  sparse->keep_fill_blocks = false;
  EXPECT_EQ(Ufd("[1,1]"), "");
  Put("ZERO.BIN", {});
  std::filesystem::resize_file("ZERO.BIN", c.big * 512);
  std::map<std::string, Bytes> want;
  for (int i = 1; i <= 3; ++i) want["HIGH" + std::to_string(i) + ".DAT"] = Sized(20000u * i + 5u, 40 + i);
  for (const auto& [name, bytes] : want) Put(name, bytes);
  std::string out = Restore("ZERO.BIN", "[1,1]", true);
  out += Restore("HIGH*.DAT", "[1,1]", true);
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_EQ(out.find("full"), std::string::npos) << out;
  const VolumeReport r = CheckSparse(*sparse);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.extension_headers, static_cast<int64_t>((c.big + 256 * 102 - 1) / (256 * 102) - 1));
  ExpectFreeAgreesWithChecker(r);
  bool past = false;
  for (const CheckedEntry& e : r.entries)
    for (const auto& [lbn, count] : e.extents) past = past || (e.name.rfind("HIGH", 0) == 0 && lbn >= (1 << 20));
  EXPECT_TRUE(past);
  EXPECT_EQ(CopyOut("[1,1]HIGH*.DAT", true), want);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PastOneMegablockTest,
    testing::Values(SizeCase{"Ra92", 2940951, 1100000}, SizeCase{"Largest", 1 << 24, 1100000}),
    [](const testing::TestParamInfo<SizeCase>& i) { return i.param.what; });

// A task image is one run, found wherever on the volume it fits: with the
// first bitmap block's blocks taken but the last few, it starts there and
// runs on into the second.
TEST_F(LargeWriteTest, TaskImageRunsAcrossBitmapBlocks) {
  Init(20480);
  EXPECT_EQ(Ufd("[1,1]"), "");
  const std::string f = Free();
  long free_blocks = 0;
  ASSERT_EQ(std::sscanf(f.c_str() + f.find('\n') + 1, "%ld.", &free_blocks), 1) << f;
  // Everything free below 4096 but 20 blocks (after the structure).
  const long below = 4096 - (20480 - free_blocks);
  Put("FILL.DAT", Pattern(static_cast<size_t>(below - 20), 1));
  Restore("FILL.DAT", "[1,1]", true);
  Put("T.TSK", Pattern(100, 2));
  EXPECT_EQ(Restore("T.TSK", "[1,1]", true), "\t    Binary files restored: \nT.TSK           to  [1,1] T.TSK        ;1\n");
  ASSERT_EQ(RSXINIT(0, kVirtual), 0);
  RSXFILE* t = nullptr;
  ASSERT_EQ(RSXOPEN(&t, "[1,1]T.TSK;1"), 0);
  EXPECT_EQ(t->nrpt, 1);
  EXPECT_LT(t->rptb[0], 4096u);  // (the directory took two of the 20)
  EXPECT_GT(t->rptb[0] + 100, 4096u);
  EXPECT_TRUE(t->ucha & 0x80);
  RSXCLOSE(t);
  const VolumeReport r = CheckSparse(*sparse);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(CopyOut("[1,1]T.TSK", true)["T.TSK"], Pattern(100, 2));
}

// A restore of many files on the largest volume reads each storage-bitmap
// block it needs once, however many files it allocates.
TEST_F(LargeWriteTest, RestoreReadsEachBitmapBlockOnce) {
  Init(1044480);
  EXPECT_EQ(Ufd("[1,1]"), "");
  ASSERT_EQ(RSXINIT(0, kVirtual), 0);
  std::vector<Lbn> bitmap;
  for (Vbn v = 2; v <= rsxd.bitmap.hibk; ++v) bitmap.push_back(MapVbn(rsxd.bitmap, v));
  ASSERT_EQ(bitmap.size(), 255u);
  std::filesystem::create_directory("M");
  for (int i = 0; i < 200; ++i) Put("M/M" + std::to_string(i) + ".DAT", Sized(512u * static_cast<unsigned>(i % 7) + 9u, i));
  // A large file first, so that the small ones lie past several bitmap blocks.
  Put("M/A.DAT", Pattern(20000, 5));
  sparse->reads.clear();
  const std::string out = Restore("M\\*.DAT", "[1,1]", true);
  EXPECT_EQ(out.find("full"), std::string::npos) << out;
  for (Lbn b : bitmap) EXPECT_LE(sparse->reads[b], 1) << "bitmap block at " << b;
  const VolumeReport r = CheckSparse(*sparse);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
}

// A file in more pieces than one header maps: 120 holes of one block, left by
// deleting every other file of 240, and a file that takes them all and more.
TEST_F(LargeWriteTest, FragmentedFileTakesExtensionHeadersAndDeletionGivesThemBack) {
  Init(20480);
  MakeHoles();
  const std::string before = Free();
  const VolumeReport holes = CheckSparse(*sparse);
  ASSERT_TRUE(holes.problems.empty()) << Describe(holes);

  const Bytes frag = Pattern(300, 99);
  Put("FRAG.DAT", frag);
  const std::string out = Restore("FRAG.DAT", "[1,1]", true);
  EXPECT_EQ(out, "\t    Binary files restored: \nFRAG.DAT        to  [1,1] FRAG.DAT     ;1\n");
  const VolumeReport r = CheckSparse(*sparse);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.extension_headers, 1);
  EXPECT_EQ(CopyOut("[1,1]FRAG.DAT", true)["FRAG.DAT"], frag);
  const std::string listing = List("[1,1]FRAG.DAT");
  EXPECT_NE(listing.find("\nFRAG     .DAT;1         300./300   "), std::string::npos) << listing;

  EXPECT_EQ(Del("[1,1]FRAG.DAT;1", {'Y'}), "\t\tFiles deleted:\n :[1,1]       FRAG     .DAT;1       Y/N/G/E [N] Y\n");
  EXPECT_EQ(Free(), before);
  const VolumeReport after = CheckSparse(*sparse);
  EXPECT_TRUE(after.problems.empty()) << Describe(after);
  EXPECT_EQ(after.extension_headers, 0);
  EXPECT_EQ(after.used_headers, holes.used_headers);
}

// The same file when the last free header goes to its first header: no
// extension header can be had, the blocks it took go back, and the restore
// deletes the file again.
TEST_F(LargeWriteTest, FileThatFindsNoExtensionHeaderIsGivenBack) {
  Init(20480, "250");
  MakeHoles();
  // 126 headers in use: empty files take 123 more and no block.
  std::filesystem::create_directory("E");
  for (int i = 0; i < 123; ++i) Put("E/E" + std::to_string(i) + ".DAT", Bytes{});
  Restore("E\\*.DAT", "[1,1]", true);
  const std::string before = Free();
  ASSERT_NE(before.find("     1.  file headers are free,    249."), std::string::npos) << before;

  Put("FRAG.DAT", Pattern(300, 99));
  const std::string out = Restore("FRAG.DAT", "[1,1]", true);
  EXPECT_NE(out.find("Index file full \n\t\tFiles deleted:\n"), std::string::npos) << out;
  EXPECT_EQ(Free(), before);
  const VolumeReport r = CheckSparse(*sparse);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.extension_headers, 0);
}

// A volume laid out as RSX does, its index file in two runs with four free
// header slots past the highest file: restoring more files than that grows
// the index file, and every file that was there reads as before.
TEST_F(LargeWriteTest, IndexFileOfAnRsxVolumeGrows) {
  GenShape shape;
  shape.blocks = 20480;
  shape.index_pieces = 2;
  shape.index_spare = 4;
  shape.dirs = {"[1,2]"};
  for (int i = 0; i < 20; ++i)
    shape.files.push_back(GenFile("[1,2]", "OLD" + std::to_string(i), "DAT").Data(Sized(600u * static_cast<unsigned>(i) + 5u, i)).Pieces(1 + i % 3));
  image = std::make_shared<MemData>();
  const Manifest m = GenerateVolume(shape, &image->bytes);
  ConnectMemoryImage(image);
  ASSERT_EQ(RSXINIT(0, kVirtual), 0);
  const Vbn index_before = rsxd.index.hibk;
  const int runs_before = rsxd.index.nrpt;
  const auto before = CopyOut("[*,*]*.*;*", true);

  std::filesystem::create_directory("N");
  std::map<std::string, Bytes> want;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "N" + std::to_string(i) + ".DAT";
    want[name] = Sized(200u + 37u * static_cast<unsigned>(i), i);
    Put("N/" + name, want[name]);
  }
  const std::string out = Restore("N\\*.DAT", "[1,2]", true);
  EXPECT_EQ(out.find("full"), std::string::npos) << out;

  ASSERT_EQ(RSXINIT(0, kVirtual), 0);
  EXPECT_GT(rsxd.index.hibk, index_before);
  EXPECT_GT(rsxd.index.nrpt, runs_before);  // a retrieval pointer of its own
  const VolumeReport r =
      CheckVolume(image->bytes, CheckOptions{.entries = true, .stale_entries = true, .program_habits = false});
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.used_headers, m.used_headers + 30);
  const auto after = CopyOut("[*,*]*.*;*", true);
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_EQ(after.at(name), bytes) << name;
  }
  for (const auto& [name, bytes] : want) EXPECT_EQ(after.at(name + ";1"), bytes) << name;
}

}  // namespace
}  // namespace quillon
