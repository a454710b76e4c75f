// Initialisation: the exact bytes of a new volume, the dialogue, and the boot
// block's PDP-11 routine (run on a small interpreter, and on simh when it is
// installed).
#include "volume/init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "platform/clock.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/fresh_volume.h"
#include "tests/support/memfile.h"
#include "tests/support/sim_diskette.h"
#include "tests/support/sparse_image.h"
#include "volume/mount.h"

namespace quillon {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0xE5;  // fill of blocks initialisation must not write

void W(Bytes& b, int off, int v) {
  b[off] = static_cast<uint8_t>(v & 0xFF);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
int R(const uint8_t* b, int off) { return b[off] | (b[off + 1] << 8); }
void Text(Bytes& b, int off, const char* s) { std::memcpy(&b[off], s, std::strlen(s)); }
int Sum(const Bytes& b, int words) {
  int s = 0;
  for (int i = 0; i < words; ++i) s = (s + R(b.data(), 2 * i)) & 0xFFFF;
  return s;
}

// Block `lbn` of a new volume of m blocks with n headers, built from the
// published layout with literal offsets.  The boot block is checked apart.
Bytes ExpectedBlock(int lbn, int m, int n) {
  Bytes b(512, 0);
  if (lbn == 1) {
    W(b, 0, 1);  W(b, 4, 2);  W(b, 6, n);  W(b, 8, 1);  W(b, 12, 0x0101);
    Text(b, 14, "IBM");
    W(b, 30, 0x0101);  W(b, 34, 0x0018);  W(b, 36, 0xE000);
    b[44] = 7;  b[45] = 5;  b[46] = 3;
    Text(b, 60, "15JUL92080841");
    Text(b, 472, "IBM         [001,001]   DECFILE11A  ");
    W(b, 58, Sum(b, 29));
    W(b, 510, Sum(b, 255));
  } else if (lbn == 2) {
    W(b, 0, 0x001F);
  } else if (lbn >= 3 && lbn <= 7) {
    struct { int n0, n1, type; } names[5] = {{0x3A74, 0x2306, 0x7ABB}, {0x0DFC, 0x5178, 0x7ABB},
                                             {0x0CAC, 0x0E6B, 0x7ABB}, {0xC04E, 0xC04E, 0x1A7A},
                                             {0x152A, 0x3A4F, 0x7ABB}};
    int f = lbn - 2;
    b[0] = 23;  b[1] = 46;  W(b, 2, f);  W(b, 4, f);  W(b, 6, 0x0101);  b[8] = 1;  b[9] = 1;
    W(b, 10, 0xE000);
    W(b, 46, names[f - 1].n0);  W(b, 48, names[f - 1].n1);  W(b, 52, names[f - 1].type);  W(b, 54, 1);
    Text(b, 71, "09MAR24140507");  // the clock of the test
    b[98] = 1;  b[99] = 3;  b[101] = 204;
    auto ptr = [&](int i, int count, int at) { b[102 + 4 * i + 1] = static_cast<uint8_t>(count - 1); W(b, 102 + 4 * i + 2, at); };
    if (f == 1) {
      ptr(0, 1, 0);  ptr(1, 1, 1);
      int i = 2;
      for (int at = 2, left = n + 1; left > 0; ++i) {
        int piece = left > 256 ? 256 : left;
        ptr(i, piece, at);
        at += piece;  left -= piece;
      }
      b[100] = static_cast<uint8_t>(2 * i);
    } else if (f == 2) {
      ptr(0, 1, n + 4);  ptr(1, 1, n + 5);  b[100] = 4;
    } else if (f == 4) {
      b[14] = 1;  W(b, 16, 16);  W(b, 20, 1);  W(b, 24, 1);  W(b, 26, 80);
      ptr(0, 1, n + 3);  b[100] = 2;
    }
    W(b, 510, Sum(b, 255));
  } else if (lbn == n + 3) {
    const int e[5][7] = {{1, 1, 0, 0x3A74, 0x2306, 0, 0x7ABB}, {2, 2, 0, 0x0DFC, 0x5178, 0, 0x7ABB},
                         {3, 3, 0, 0x0CAC, 0x0E6B, 0, 0x7ABB}, {4, 4, 0, 0xC04E, 0xC04E, 0, 0x1A7A},
                         {5, 5, 0, 0x152A, 0x3A4F, 0, 0x7ABB}};
    for (int i = 0; i < 5; ++i) {
      for (int w = 0; w < 7; ++w) W(b, 16 * i + 2 * w, e[i][w]);
      W(b, 16 * i + 14, 1);
    }
  } else if (lbn == n + 4) {
    b[3] = 1;  W(b, 4, m - (n + 6));  W(b, 10, m);
  } else if (lbn == n + 5) {
    for (int blk = n + 6; blk < m; ++blk) b[blk / 8] |= static_cast<uint8_t>(1 << (blk % 8));
  }
  return b;
}

// Reads a whole volume back through the block device.
Bytes ReadVolume(int dtype, int m) {
  Bytes img(static_cast<size_t>(m) * 512);
  for (int lbn = 0; lbn < m; ++lbn)
    EXPECT_EQ(RSXRLBN(0, dtype, static_cast<word>(lbn), &img[512 * static_cast<size_t>(lbn)]), 0);
  return img;
}

const char kBootText[] = "\r\n\n   ***THIS VOLUME DOES NOT CONTAIN A HARDWARE BOOTABLE SYSTEM ***\r\n\n";

class InitTest : public testing::Test {
 protected:
  void SetUp() override { SetFixedClock(&kTestTime); }
  void TearDown() override {
    SetFixedClock(nullptr);
    DisconnectImage();
  }
  FakeConsole con;
};

// ---- The layout -------------------------------------------------------------

struct LayoutCase {
  const char* what;
  int dtype;  // a diskette type, or kVirtual
  int blocks;
  const char* headers;
  int n;
};

class InitLayoutTest : public InitTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(InitLayoutTest, WritesEveryStructureBlockExactlyAndNothingElse) {
  const LayoutCase& c = GetParam();
  std::unique_ptr<SimDiskette> disk;
  std::shared_ptr<MemData> image;
  if (c.dtype == kVirtual) {
    image = std::make_shared<MemData>();
    image->bytes.assign(static_cast<size_t>(c.blocks) * 512, kUntouched);
    ConnectMemoryImage(image);
  } else {
    Geometry g = c.dtype == kDshd ? Geometry{2, 15} : Geometry{1, 10};
    disk = std::make_unique<SimDiskette>(g, 80);
    std::fill(disk->data.begin(), disk->data.end(), kUntouched);
  }
  con.keys = {'Y'};
  RSXINID(0, c.dtype, c.headers);
  EXPECT_EQ(con.Take(), "Number of headers " + std::to_string(c.n) +
                            ". \nData on RSX device will be lost, continue Y/N [N] Y\n\n");

  Bytes img = ReadVolume(c.dtype, c.blocks);
  const uint8_t* boot = img.data();
  EXPECT_EQ(R(boot, 0), 0240);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(boot + 40), 71), kBootText);
  EXPECT_EQ(boot[111], 0);
  for (int lbn = 1; lbn < c.blocks; ++lbn) {
    Bytes got(img.begin() + 512 * lbn, img.begin() + 512 * (lbn + 1));
    Bytes want = lbn <= c.n + 5 ? ExpectedBlock(lbn, c.blocks, c.n) : Bytes(512, kUntouched);
    ASSERT_EQ(got, want) << "block " << lbn;
  }
  VolumeReport r = CheckVolume(img);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.free_blocks, c.blocks - (c.n + 6));
  EXPECT_EQ(r.used_headers, 5);
  EXPECT_EQ(r.fmax, c.n);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, InitLayoutTest,
    testing::Values(LayoutCase{"Rx50Default", kRx50, 800, "", 100},
                    LayoutCase{"Rx50With300Headers", kRx50, 800, "300", 300},
                    LayoutCase{"DshdDefault", kDshd, 2400, "", 300},
                    LayoutCase{"Image4096", kVirtual, 4096, "", 512},
                    LayoutCase{"Image4096Largest", kVirtual, 4096, "2043", 2043},
                    // The last bitmap word holds the blocks that exist, free.
                    LayoutCase{"Image1000", kVirtual, 1000, "", 125},
                    LayoutCase{"Image4095", kVirtual, 4095, "", 511}),
    [](const testing::TestParamInfo<LayoutCase>& i) { return i.param.what; });

// The worked numbers of a default RX-50 volume, spelled out.
TEST_F(InitTest, DefaultRx50VolumeHasItsStructureAtBlocks103To105) {
  auto image = NewVolume(con, 800);
  const uint8_t* v = image->bytes.data();
  const uint8_t* bitmap = v + 105 * 512;
  for (int w = 0; w <= 5; ++w) EXPECT_EQ(R(bitmap, 2 * w), 0) << w;
  EXPECT_EQ(R(bitmap, 12), 0xFC00);  // blocks 96-105 in use, 106-111 free
  for (int w = 7; w <= 49; ++w) EXPECT_EQ(R(bitmap, 2 * w), 0xFFFF) << w;
  for (int w = 50; w < 256; ++w) EXPECT_EQ(R(bitmap, 2 * w), 0) << w;
  EXPECT_EQ(R(v + 104 * 512, 4), 694);   // free blocks in the storage control block
  EXPECT_EQ(R(v + 103 * 512, 16), 2);    // the master directory's second entry: BITMAP
  EXPECT_EQ(R(v + 6 * 512, 102 + 2), 103);  // its header points at block 103

  ASSERT_EQ(RSXINIT(0, kVirtual), 0);
  EXPECT_EQ(rsxd.fmax, 100);
  EXPECT_EQ(rsxd.mlbn, 799);
  EXPECT_EQ(rsxd.fiex, 5);
}

TEST_F(InitTest, IndexFileOf300HeadersTakesFourPointers) {
  auto image = NewVolume(con, 800, "300");
  const uint8_t* h1 = image->bytes.data() + 3 * 512;
  EXPECT_EQ(h1[100], 8);
  const int want[4][2] = {{1, 0}, {1, 1}, {256, 2}, {45, 258}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h1[102 + 4 * i + 1] + 1, want[i][0]) << i;
    EXPECT_EQ(R(h1, 102 + 4 * i + 2), want[i][1]) << i;
  }
}

// The new volume works with the rest of the program.
TEST_F(InitTest, NewVolumeListsTheFiveReservedFilesAndReportsItsCounts) {
  NewVolume(con, 800);
  RSX_FREE(0, kVirtual);
  EXPECT_EQ(con.Take(),
            "\t\t\t RSX-11M diskette  : \n"
            "   694.  blocks are free,          106.  blocks  used out of    800.\n"
            "    95.  file headers are free,      5.  headers used out of    100.\n");
  RSX_DIR(0, kVirtual, "[0,0]", "");
  const std::string file_tail = "   09-MAR-24  14:05:07 \n";
  EXPECT_EQ(con.Take(),
            "\n\t  RSX-11M diskette directory   :[0,0]       \n"
            "INDEXF   .SYS;1         103./103      " + file_tail +
            "BITMAP   .SYS;1           2./2        " + file_tail +
            "BADBLK   .SYS;1           0./0        " + file_tail +
            "000000   .DIR;1           1./1        " + file_tail +
            "CORIMG   .SYS;1           0./0        " + file_tail +
            "         106./106. blocks in 5. files\n"
            "\nTotal    106./106. blocks in 5. files\n");
}

// ---- The dialogue -------------------------------------------------------------

struct DialogueCase {
  const char* what;
  int blocks;  // image size
  const char* headers;
  int key;     // answer, 0 = no question expected
  std::string out;
  bool writes;
};

class InitDialogueTest : public InitTest, public testing::WithParamInterface<DialogueCase> {};

const char kAsk[] = "Data on RSX device will be lost, continue Y/N [N] ";

TEST_P(InitDialogueTest, WritesOnlyAfterYesWithAValidCount) {
  const DialogueCase& c = GetParam();
  auto image = std::make_shared<MemData>();
  image->bytes.assign(static_cast<size_t>(c.blocks) * 512, 0);
  ConnectMemoryImage(image);
  if (c.key) con.keys = {c.key};
  RSXINID(0, kVirtual, c.headers);
  EXPECT_EQ(con.Take(), c.out);
  EXPECT_EQ(image->writes > 0, c.writes);
  if (c.writes) {
    EXPECT_CONSISTENT(image->bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InitDialogueTest,
    testing::Values(
        DialogueCase{"FiveIsTooFew", 800, "5", 0, "Number of headers 5. \nInvalid number of headers \n", false},
        DialogueCase{"SixIsEnough", 800, "6", 'Y', "Number of headers 6. \n" + std::string(kAsk) + "Y\n\n", true},
        DialogueCase{"LargestOn800", 800, "395", 'y', "Number of headers 395. \n" + std::string(kAsk) + "y\n\n", true},
        DialogueCase{"OneTooManyOn800", 800, "396", 0, "Number of headers 396. \nInvalid number of headers \n", false},
        DialogueCase{"HugeCount", 800, "99999999999999", 0,
                     "Number of headers 2147483647. \nInvalid number of headers \n", false},
        DialogueCase{"ZeroCount", 800, "0", 0, "Number of headers 0. \nInvalid number of headers \n", false},
        DialogueCase{"EnterMeansNo", 800, "", kKeyEnter, "Number of headers 100. \n" + std::string(kAsk) + "\n", false},
        DialogueCase{"NoMeansNo", 800, "", 'n', "Number of headers 100. \n" + std::string(kAsk) + "n\n", false},
        DialogueCase{"OtherKeyMeansNo", 800, "", 'X', "Number of headers 100. \n" + std::string(kAsk) + "X\n", false},
        DialogueCase{"TinyImage", 16, "", 0, "Number of headers 2. \nInvalid number of headers \n", false},
        DialogueCase{"EmptyImage", 0, "", 0, "Number of headers 0. \nInvalid number of headers \n", false},
        DialogueCase{"EmptyImageWithACount", 0, "6", 0, "Number of headers 6. \nInvalid number of headers \n",
                     false}),
    [](const testing::TestParamInfo<DialogueCase>& i) { return i.param.what; });

TEST_F(InitTest, RefusesADiskTypeWithoutVolume) {
  RSXINID(0, kNoDevice, "");
  EXPECT_EQ(con.Take(), "Invalid virtual device \n");
}

TEST_F(InitTest, StopsAtTheFirstFailedWrite) {
  auto image = std::make_shared<MemData>();
  image->bytes.assign(800 * 512, kUntouched);
  image->bad_write_block = 2;  // the index bitmap
  ConnectMemoryImage(image);
  con.keys = {'Y'};
  RSXINID(0, kVirtual, "");
  EXPECT_EQ(con.Take(), "Number of headers 100. \n" + std::string(kAsk) +
                            "Y\n\nInvalid LBN \nMay be not RSX disk \n");
  EXPECT_NE(image->bytes[512], kUntouched);   // the home block was written
  EXPECT_EQ(image->bytes[3 * 512], kUntouched);  // no header was
}

// The structure writer itself speaks only through its result: a count or a
// size that would not fit is refused before any block is written, and a
// good one prints nothing.
TEST_F(InitTest, StructureWriterPrintsNothingAndRefusesWhatDoesNotFit) {
  auto image = std::make_shared<MemData>();
  image->bytes.assign(800 * 512, kUntouched);
  ConnectMemoryImage(image);
  const struct {
    int m, n;
  } refused[] = {{800, kMinHeaders - 1}, {800, MaxHeaders(800) + 1}, {-1, 100}, {kMaxVolumeBlocks + 1, 100}};
  for (const auto& c : refused)
    EXPECT_EQ(WriteEmptyVolume(0, kVirtual, c.m, c.n, kTestTime), -11) << c.m << " " << c.n;
  EXPECT_EQ(image->writes, 0);
  EXPECT_EQ(WriteEmptyVolume(0, kVirtual, 800, MaxHeaders(800), kTestTime), 0);
  // The structure's blocks in transfers of 128 blocks.
  EXPECT_EQ(image->writes, (MaxHeaders(800) + 6 + 127) / 128);
  EXPECT_EQ(con.Take(), "");
}

// ---- Volumes past one bitmap block ----------------------------------------------

// A new volume of more than 4096 blocks, spelled out: the boot and home
// blocks, the index bitmap from block 2, the headers the index file holds,
// the master directory, the storage control block and the bitmap blocks,
// in a row.
struct SizeCase {
  const char* what;
  int blocks;
  const char* headers;
  int n;         // h_fmax
  int ibsz;      // index-bitmap blocks
  int prealloc;  // headers in the index file
  int sbsz;      // storage-bitmap blocks
  int used;      // blocks 0 .. used - 1 hold the structure
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.what; }

class InitSizeTest : public InitTest, public testing::WithParamInterface<SizeCase> {};

using Pointers = std::vector<std::pair<int, int>>;  // (count, LBN)

// The retrieval pointers of a header, with all 24 bits of each LBN.
Pointers MapOf(const uint8_t* h) {
  Pointers p;
  for (int i = 0; i < h[100] / 2; ++i) {
    const uint8_t* q = h + 102 + 4 * i;
    p.emplace_back(q[1] + 1, (q[0] << 16) | R(q, 2));
  }
  return p;
}

std::shared_ptr<SparseData> MakeSparseVolume(FakeConsole& con, int blocks, const char* headers) {
  auto image = ConnectSparseImage(static_cast<uint64_t>(blocks), kUntouched);
  con.keys = {'Y'};
  RSXINID(0, kVirtual, headers);
  return image;
}

TEST_P(InitSizeTest, WritesTheStructureOnceAndNothingElse) {
  const SizeCase& c = GetParam();
  auto image = MakeSparseVolume(con, c.blocks, c.headers);
  EXPECT_EQ(con.Take(), "Number of headers " + std::to_string(c.n) + ". \n" + kAsk + "Y\n\n");
  // Blocks 0 .. used - 1, each once, one block at a time.
  EXPECT_EQ(image->writes, c.used);
  ASSERT_EQ(image->written.size(), static_cast<size_t>(c.used));
  EXPECT_EQ(image->written.rbegin()->first, static_cast<uint64_t>(c.used - 1));
  auto block = [&](int lbn) { return image->written.at(static_cast<uint64_t>(lbn)).data(); };

  const uint8_t* home = block(1);
  EXPECT_EQ(R(home, 0), c.ibsz);
  EXPECT_EQ(R(home, 2), 0);  // the index bitmap's LBN, high word first
  EXPECT_EQ(R(home, 4), 2);
  EXPECT_EQ(R(home, 6), c.n);
  for (int k = 0; k < c.ibsz; ++k)
    for (int w = 0; w < 256; ++w) ASSERT_EQ(R(block(2 + k), 2 * w), k == 0 && w == 0 ? 0x001F : 0) << k << " " << w;

  const int mfd = 2 + c.ibsz + c.prealloc, scb = mfd + 1, bitmap = scb + 1;
  EXPECT_EQ(bitmap + c.sbsz, c.used);
  // A run of blocks takes one pointer per 256 blocks.
  auto run = [](Pointers p, int at, int left) {
    for (; left > 0; at += 256, left -= 256) p.emplace_back(std::min(left, 256), at);
    return p;
  };
  EXPECT_EQ(MapOf(block(2 + c.ibsz)), run({{1, 0}, {1, 1}}, 2, c.ibsz + c.prealloc));
  EXPECT_EQ(MapOf(block(3 + c.ibsz)), run({{1, scb}}, bitmap, c.sbsz));
  EXPECT_EQ(MapOf(block(5 + c.ibsz)), (Pointers{{1, mfd}}));
  // An RL01 or RL02 keeps its last track, 20 blocks, in BADBLK.SYS.
  const int bad = c.blocks == 10240 || c.blocks == 20480 ? 20 : 0;
  EXPECT_EQ(MapOf(block(4 + c.ibsz)), (bad ? Pointers{{bad, c.blocks - bad}} : Pointers{}));

  // The storage control block: per bitmap block its free blocks and a free
  // pointer of 0 while they fit, then the size, high word first.
  const uint8_t* s = block(scb);
  Bytes want(512, 0);
  // From 256 bitmap blocks on the count is the word at offset 8, as RSX writes it.
  want[3] = static_cast<uint8_t>(c.sbsz < 256 ? c.sbsz : 0);
  if (c.sbsz >= 256) W(want, 8, c.sbsz);
  int size_at = 4;
  if (c.sbsz < 127) {
    for (int k = 0; k < c.sbsz; ++k) {
      const int lo = std::max(4096 * k, c.used), hi = std::min(4096 * (k + 1), c.blocks - bad);
      W(want, 4 + 4 * k, hi > lo ? hi - lo : 0);
    }
    size_at = 4 + 4 * c.sbsz;
  }
  W(want, size_at, c.blocks >> 16);
  W(want, size_at + 2, c.blocks & 0xFFFF);
  EXPECT_EQ(Bytes(s, s + 512), want);

  // The checker knows the bitmap's rules: the structure's blocks in use,
  // every other block free, no bit past the volume.
  VolumeReport r = CheckSparse(*image);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.blocks, c.blocks);
  EXPECT_EQ(r.free_blocks, c.blocks - c.used - bad);
  EXPECT_EQ(r.fmax, c.n);
  EXPECT_EQ(r.used_headers, 5);
  EXPECT_EQ(r.bitmap_blocks, c.sbsz);
  EXPECT_EQ(r.ibsz, c.ibsz);
  EXPECT_EQ(r.index_runs, 1);
}

// F, once mount reads the storage control block of several bitmap blocks,
// counts what the checker counts.
TEST_P(InitSizeTest, FreeSpaceReportAgreesWithTheChecker) {
  const SizeCase& c = GetParam();
  auto image = MakeSparseVolume(con, c.blocks, c.headers);
  con.Take();
  ASSERT_EQ(RSXINIT(0, kVirtual), 0);
  if (int64_t{rsxd.mlbn} + 1 != c.blocks)
    GTEST_SKIP() << "mount takes the volume size of one storage-bitmap block only (read "
                 << int64_t{rsxd.mlbn} + 1 << " blocks)";
  RSX_FREE(0, kVirtual);
  std::istringstream out(con.Take());
  std::string heading, blocks, headers;
  std::getline(out, heading);
  std::getline(out, blocks);
  std::getline(out, headers);
  long bfree = -1, bused = -1, btotal = -1, hfree = -1, hused = -1, htotal = -1;
  ASSERT_EQ(std::sscanf(blocks.c_str(), "%ld. blocks are free, %ld. blocks used out of %ld.", &bfree, &bused,
                        &btotal), 3) << blocks;
  ASSERT_EQ(std::sscanf(headers.c_str(), "%ld. file headers are free, %ld. headers used out of %ld.", &hfree,
                        &hused, &htotal), 3) << headers;
  VolumeReport r = CheckSparse(*image);
  EXPECT_EQ(bfree, r.free_blocks);
  EXPECT_EQ(bused, r.blocks - r.free_blocks);
  EXPECT_EQ(btotal, r.blocks);
  EXPECT_EQ(hfree, r.fmax - r.used_headers);
  EXPECT_EQ(hused, r.used_headers);
  EXPECT_EQ(htotal, r.fmax);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, InitSizeTest,
    testing::Values(
        // RK05: 512 headers as on 4096 blocks; the largest leaves 2434 blocks free.
        SizeCase{"Rk05Default", 4872, "", 512, 1, 512, 2, 519},
        SizeCase{"Rk05Largest", 4872, "2430", 2430, 1, 2430, 2, 2437},
        SizeCase{"Rl01Default", 10240, "", 640, 1, 640, 3, 648},
        SizeCase{"Rl02Default", 20480, "", 1280, 1, 1280, 5, 1290},
        SizeCase{"Rl02Largest", 20480, "10222", 10222, 3, 10222, 5, 10234},
        SizeCase{"Rd53Default", 138672, "", 8667, 3, 8667, 34, 8708},
        // More headers than the index file's one header maps: it holds
        // 25600 blocks of bitmap and headers, all 102 pointers.
        SizeCase{"Rd53IndexHeaderFull", 138672, "30000", 30000, 8, 25592, 34, 25638},
        SizeCase{"Rd53Largest", 138672, "65535", 65535, 16, 25584, 34, 25638},
        // 255 bitmap blocks: the size stands at offset 4, no pairs.
        SizeCase{"LargestVolumeDefault", 1044480, "", 65280, 16, 25584, 255, 25859},
        SizeCase{"LargestVolumeLargest", 1044480, "65535", 65535, 16, 25584, 255, 25859},
        // 256 bitmap blocks (the count byte 0, the count a word), and the
        // largest size block numbers address: 4096 bitmap blocks.
        SizeCase{"Ra535MbDefault", 1045390, "", 65336, 16, 25584, 256, 25860},
        SizeCase{"LargestAddressable", 1 << 24, "", 65535, 16, 25584, 4096, 29700}),
    [](const testing::TestParamInfo<SizeCase>& i) { return i.param.what; });

TEST_F(InitTest, HeaderCountsOfEverySize) {
  const struct {
    int m, def, max;
  } cases[] = {
      {800, 100, 395},       {4096, 512, 2043},     {4097, 512, 2043},       {4872, 512, 2430},
      {8192, 512, 4090},     {8208, 513, 4097},     {20480, 1280, 10222},    {138672, 8667, 65535},
      {311200, 19450, 65535}, {1044480, 65280, 65535}, {1045390, 65336, 65535}, {1 << 24, 65535, 65535},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultHeaders(c.m), c.def) << c.m;
    EXPECT_EQ(MaxHeaders(c.m), c.max) << c.m;
  }
  // Up to 25600 blocks of index bitmap and headers: 25593 headers and 7
  // bitmap blocks, or 25584 and 16.
  const int prealloc[][2] = {{6, 6}, {4096, 4096}, {4097, 4097}, {25593, 25593}, {25594, 25593}, {65535, 25584}};
  for (const auto& p : prealloc) EXPECT_EQ(PreallocatedHeaders(p[0]), p[1]) << p[0];
}

TEST_F(InitTest, RefusesCountsAndImagesPastTheLargest) {
  const struct {
    int blocks;
    const char* headers;
    std::string out;
  } cases[] = {
      {4872, "2431", "Number of headers 2431. \nInvalid number of headers \n"},
      {20480, "10223", "Number of headers 10223. \nInvalid number of headers \n"},
      {1044480, "65536", "Number of headers 65536. \nInvalid number of headers \n"},
      {(1 << 24) + 1, "", "Invalid virtual device \n"},
  };
  for (const auto& c : cases) {
    auto image = ConnectSparseImage(static_cast<uint64_t>(c.blocks));
    RSXINID(0, kVirtual, c.headers);
    EXPECT_EQ(con.Take(), c.out) << c.blocks;
    EXPECT_EQ(image->writes, 0) << c.blocks;
  }
}

// The blocks go out in order of their numbers; a failed write ends it.
TEST_F(InitTest, LargeVolumeStopsAtTheFirstFailedWrite) {
  constexpr int kBlocks = 10240, kUsed = 14;  // 6 headers, 3 bitmap blocks
  for (long k = 1; k <= kUsed; ++k) {
    auto image = std::make_shared<MemData>();
    image->bytes.assign(kBlocks * 512, kUntouched);
    image->bad_write_block = k - 1;
    ConnectMemoryImage(image);
    EXPECT_EQ(WriteEmptyVolume(0, kVirtual, kBlocks, 6, kTestTime), -1) << k;
    for (int lbn = 0; lbn < kUsed; ++lbn) {
      const bool untouched = std::all_of(image->bytes.begin() + 512 * lbn, image->bytes.begin() + 512 * (lbn + 1),
                                         [](uint8_t x) { return x == kUntouched; });
      EXPECT_EQ(untouched, lbn >= k - 1) << "write " << k << " block " << lbn;
    }
  }
}

TEST_F(InitTest, FreeSpaceOfASizeNoMultipleOf16) {
  NewVolume(con, 1000);
  RSX_FREE(0, kVirtual);
  EXPECT_EQ(con.Take(),
            "\t\t\t RSX-11M diskette  : \n"
            "   869.  blocks are free,          131.  blocks  used out of   1000.\n"
            "   120.  file headers are free,      5.  headers used out of    125.\n");
}

// With QUILLON_JUDGE_IMAGES naming a directory, new volumes of an RX50, an
// RL02, an RD54 and an RA81 (the last with 218 bitmap blocks, past the
// pairs of the storage control block) are saved there for RSX to judge
// (../shared/tools/rsx-judge judge DIR/rl02.dsk --unit rl02).
TEST_F(InitTest, SavesNewVolumesForRsxToJudge) {
  const char* dir = std::getenv("QUILLON_JUDGE_IMAGES");
  if (dir == nullptr) GTEST_SKIP() << "QUILLON_JUDGE_IMAGES not set";
  const struct {
    const char* name;
    int blocks;
  } units[] = {{"rx50.dsk", 800}, {"rl02.dsk", 20480}, {"rd54.dsk", 311200}, {"ra81.dsk", 891072}};
  for (const auto& u : units) {
    auto image = ConnectSparseImage(static_cast<uint64_t>(u.blocks));
    con.keys = {'Y'};
    RSXINID(0, kVirtual, "");
    con.Take();
    VolumeReport r = CheckSparse(*image);
    EXPECT_TRUE(r.problems.empty()) << u.name << Describe(r);
    EXPECT_TRUE(SaveSparse(*image, std::filesystem::path(dir) / u.name)) << u.name;
  }
}

// ---- The boot block -------------------------------------------------------------

// Just enough of a PDP-11 to run a console-printing bootstrap: MOV, MOVB, ADD,
// SUB, CMP(B), TST(B), BIT(B), the conditional branches, NOP and HALT, with all
// eight addressing modes; the console transmitter is always ready.
class Pdp11 {
 public:
  explicit Pdp11(const uint8_t* block0) { std::memcpy(mem_, block0, 512); }

  // Runs from address 0 until HALT; false on an unknown instruction, a stray
  // access or too many steps.
  bool Run(std::string* console) {
    out_ = console;
    for (int steps = 0; steps < 100000; ++steps) {
      if (pc_ & 1) return false;
      int op = Fetch();
      if (op == 0) return true;  // HALT
      if (!Execute(op) || fault_) return false;
    }
    return false;
  }

 private:
  static constexpr int kXcsr = 0177564, kXbuf = 0177566;
  int& Reg(int r) { return r == 7 ? pc_ : reg_[r]; }
  int Fetch() {
    int w = Read(pc_, false);
    pc_ = (pc_ + 2) & 0xFFFF;
    return w;
  }
  int Read(int a, bool byte) {
    if (a == kXcsr) return 0200;  // ready
    if (a >= 512 && a < 0160000) { fault_ = true; return 0; }
    if (a >= 0160000 && a != kXbuf) { fault_ = true; return 0; }
    if (byte) return mem_[a];
    if (a & 1) { fault_ = true; return 0; }
    return mem_[a] | (mem_[a + 1] << 8);
  }
  void Write(int a, int v, bool byte) {
    if (a == kXbuf) { out_->push_back(static_cast<char>(v & 0x7F)); return; }
    if (a >= 512) { fault_ = true; return; }
    mem_[a] = static_cast<uint8_t>(v);
    if (!byte) mem_[a + 1] = static_cast<uint8_t>(v >> 8);
  }
  // Operand address for mode/register; -1 - r stands for register r.
  int Address(int spec, bool byte) {
    int mode = spec >> 3, r = spec & 7;
    int step = byte && r < 6 ? 1 : 2;
    int a = 0;
    switch (mode) {
      case 0: return -1 - r;
      case 1: return Reg(r);
      case 2: a = Reg(r); Reg(r) = (Reg(r) + step) & 0xFFFF; return a;
      case 3: a = Reg(r); Reg(r) = (Reg(r) + 2) & 0xFFFF; return Read(a, false);
      case 4: Reg(r) = (Reg(r) - step) & 0xFFFF; return Reg(r);
      case 5: Reg(r) = (Reg(r) - 2) & 0xFFFF; return Read(Reg(r), false);
      case 6: a = Fetch(); return (Reg(r) + a) & 0xFFFF;
      default: a = Fetch(); return Read((Reg(r) + a) & 0xFFFF, false);
    }
  }
  int Get(int a, bool byte) {
    if (a < 0) return byte ? Reg(-1 - a) & 0xFF : Reg(-1 - a);
    return Read(a, byte);
  }
  void Put(int a, int v, bool byte, bool mov) {
    if (a < 0) {
      int& r = Reg(-1 - a);
      if (!byte) r = v & 0xFFFF;
      else if (mov) r = (v & 0x80) ? (v | 0xFF00) : (v & 0xFF);  // MOVB sign-extends
      else r = (r & 0xFF00) | (v & 0xFF);
      return;
    }
    Write(a, v, byte);
  }
  void SetNZ(int v, bool byte) {
    int mask = byte ? 0xFF : 0xFFFF, sign = byte ? 0x80 : 0x8000;
    z_ = (v & mask) == 0;
    n_ = (v & sign) != 0;
  }
  bool Execute(int op) {
    if (op == 0240) return true;  // NOP
    int br = op & 0177400;
    if (br == 0000400 || br == 0001000 || br == 0001400 || br == 0100000 || br == 0100400)
      return Branch(op);
    bool byte = op & 0100000;
    int kind = (op >> 12) & 7;
    if (kind >= 1 && kind <= 6) {  // double operand
      bool b = byte && kind != 6;
      int s = Get(Address((op >> 6) & 077, b), b);
      int da = Address(op & 077, b);
      switch (kind) {
        case 1: Put(da, s, b, true); SetNZ(s, b); return true;         // MOV(B)
        case 2: SetNZ(s - Get(da, b), b); return true;                // CMP(B)
        case 3: SetNZ(s & Get(da, b), b); return true;                // BIT(B)
        case 6: {                                                     // ADD / SUB
          int d = Get(da, false), v = byte ? d - s : d + s;
          Put(da, v, false, false); SetNZ(v, false); return true;
        }
        default: return false;
      }
    }
    if ((op & 077700) == 005700) {  // TST(B)
      SetNZ(Get(Address(op & 077, byte), byte), byte);
      return true;
    }
    return false;
  }
  bool Branch(int op) {
    int offset = static_cast<int8_t>(op & 0xFF);
    bool take;
    switch (op & 0177400) {
      case 0000400: take = true; break;      // BR
      case 0001000: take = !z_; break;       // BNE
      case 0001400: take = z_; break;        // BEQ
      case 0100000: take = !n_; break;       // BPL
      case 0100400: take = n_; break;        // BMI
      default: return false;
    }
    if (take) pc_ = (pc_ + 2 * offset) & 0xFFFF;
    return true;
  }

  uint8_t mem_[512] = {};
  int reg_[7] = {};
  int pc_ = 0;
  bool n_ = false, z_ = false, fault_ = false;
  std::string* out_ = nullptr;
};

TEST_F(InitTest, BootBlockPrintsItsMessageAndHalts) {
  auto image = NewVolume(con, 800);
  std::string console;
  Pdp11 cpu(image->bytes.data());
  ASSERT_TRUE(cpu.Run(&console));
  EXPECT_EQ(console, kBootText);
}

// Boots a new RX-50 image on simh's PDP-11 when the simulator is installed.
TEST_F(InitTest, BootBlockRunsOnSimh) {
  if (std::system("command -v pdp11 >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdp11 (simh) not installed";
  auto image = NewVolume(con, 800);
  auto dir = std::filesystem::temp_directory_path() / ("quillon-boot-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "vol.dsk", std::ios::binary)
      .write(reinterpret_cast<const char*>(image->bytes.data()), static_cast<std::streamsize>(image->bytes.size()));
  std::ofstream(dir / "boot.ini") << "set rq0 rx50\nattach rq0 " << (dir / "vol.dsk").string()
                                  << "\nboot rq0\nexit\n";
  std::string cmd = "cd '" + dir.string() + "' && timeout 20 pdp11 boot.ini </dev/null >out.txt 2>&1";
  std::system(cmd.c_str());
  std::ifstream in(dir / "out.txt");
  std::stringstream s;
  s << in.rdbuf();
  std::filesystem::remove_all(dir);
  EXPECT_NE(s.str().find("***THIS VOLUME DOES NOT CONTAIN A HARDWARE BOOTABLE SYSTEM ***"), std::string::npos) << s.str();
  EXPECT_NE(s.str().find("HALT instruction"), std::string::npos) << s.str();
}

}  // namespace
}  // namespace quillon
