// Image files kept in a diskette's physical sector order: RX01 and RX02
// simulator images, known by their size, and raw RX-50 dumps, known by where
// their home block lies.  Every read and write goes through the mapping, so
// such an image reads and writes exactly as the same volume in logical
// order; C/D of one gives the plain logical image.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/homeblock.h"
#include "device/blockdev.h"
#include "device/codes.h"
#include "device/sector_order.h"
#include "platform/clock.h"
#include "shell/quillon.h"
#include "tests/support/fake_console.h"
#include "tests/support/fresh_volume.h"
#include "tests/support/memfile.h"
#include "tests/support/ordered_image.h"
#include "tests/support/ordered_session.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

const std::string kVolumes = QUILLON_SOURCE_DIR "/../shared/fixtures/volumes/";

// A fresh 800-block volume made by I, in memory.
Bytes FreshVolume() {
  FakeConsole con;
  Bytes v = NewVolume(con, 800)->bytes;
  DisconnectImage();
  SetFixedClock(nullptr);
  return v;
}

uint16_t W(const uint8_t* b, int off) { return static_cast<uint16_t>(b[off] | b[off + 1] << 8); }
void PutW(uint8_t* b, int off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
// Makes both checksums of home block `b` right again.
void Resum(uint8_t* b) {
  uint16_t s = 0;
  for (int i = 0; i < 29; ++i) s = static_cast<uint16_t>(s + W(b, 2 * i));
  PutW(b, 58, s);
  s = 0;
  for (int i = 0; i < 255; ++i) s = static_cast<uint16_t>(s + W(b, 2 * i));
  PutW(b, 510, s);
}

TEST(HomeBlock, BothChecksumsTheStructureLevelAndTheFormatText) {
  const Bytes volume = FreshVolume();
  const Bytes home(volume.begin() + 512, volume.begin() + 1024);
  const struct {
    const char* what;
    void (*change)(uint8_t* b);
    bool want;
  } cases[] = {
      {"as I writes it", [](uint8_t*) {}, true},
      {"structure level 1.2", [](uint8_t* b) { PutW(b, 12, 0x0102); Resum(b); }, true},
      {"structure level 2.1", [](uint8_t* b) { PutW(b, 12, 0x0201); Resum(b); }, false},
      {"no format text", [](uint8_t* b) { std::memset(b + 496, ' ', 12); Resum(b); }, false},
      {"first checksum wrong", [](uint8_t* b) { PutW(b, 58, static_cast<uint16_t>(W(b, 58) + 1)); }, false},
      {"second checksum wrong", [](uint8_t* b) { PutW(b, 510, static_cast<uint16_t>(W(b, 510) + 1)); }, false},
      // Zeros satisfy both checksums.
      {"zeros", [](uint8_t* b) { std::memset(b, 0, 512); }, false},
  };
  for (const auto& c : cases) {
    Bytes b = home;
    c.change(b.data());
    EXPECT_EQ(IsHomeBlock(b.data()), c.want) << c.what;
  }
  // The block after it (the index bitmap) and a header are none.
  EXPECT_FALSE(IsHomeBlock(volume.data() + 2 * 512));
  EXPECT_FALSE(IsHomeBlock(volume.data() + 3 * 512));
}

// The order ImageOrder finds for a memory image, and how many reads it took.
struct Found {
  SectorOrder order;
  long reads;
};
Found OrderOf(const Bytes& bytes) {
  auto d = std::make_shared<MemData>();
  d->bytes = bytes;
  MemFile f(d);
  const SectorOrder o = ImageOrder(f, static_cast<int64_t>(bytes.size()), IsHomeBlock);
  return {o, d->reads};
}

TEST(ImageOrderTest, RxImagesBySizeRx50DumpsByTheirHomeBlock) {
  const Bytes logical = FreshVolume();
  const Bytes dump = Scatter(SectorOrder::kRx50, logical);
  Bytes both = logical;  // a home block at block 1 and where a dump keeps it
  const BlockPieces at = PiecesOfBlock(SectorOrder::kRx50, 1, Rx50Sectors().sect);
  std::memcpy(both.data() + at.piece[0].offset, logical.data() + 512, 512);
  Bytes longer = dump;  // a dump's blocks in a file of another size
  longer.resize(808 * 512, 0);
  const struct {
    const char* what;
    Bytes bytes;
    SectorOrder want;
  } cases[] = {
      {"RX01 size", Bytes(256256), SectorOrder::kRx01},
      {"RX02 size", Bytes(512512), SectorOrder::kRx02},
      {"logical 800 blocks", logical, SectorOrder::kLogical},
      {"RX-50 dump", dump, SectorOrder::kRx50},
      {"home block both ways", both, SectorOrder::kLogical},
      {"home block neither way", Bytes(800 * 512), SectorOrder::kLogical},
      {"808 blocks", longer, SectorOrder::kLogical},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderOf(c.bytes).order, c.want) << c.what;
  // Only an image of 800 blocks is read to be judged.
  EXPECT_EQ(OrderOf(longer).reads, 0);
  EXPECT_EQ(OrderOf(Bytes(256256)).reads, 0);
}

// A block written to an image in physical order changes exactly its own
// sectors, reads back, and never changes the file's size; the block past
// the volume is refused without touching the file.
TEST(OrderedImageTest, BlocksGoToTheirSectorsOnly) {
  const struct {
    SectorOrder order;
    uint32_t block;
  } cases[] = {{SectorOrder::kRx01, 7}, {SectorOrder::kRx02, 500}, {SectorOrder::kRx50, 799}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << static_cast<int>(c.order) << " block " << c.block);
    auto d = std::make_shared<MemData>();
    d->bytes.resize(OrderImageBytes(c.order));
    for (size_t i = 0; i < d->bytes.size(); ++i) d->bytes[i] = static_cast<uint8_t>(i * 7 + i / 128);
    const Bytes before = d->bytes;
    ConnectMemoryImage(d);
    Virtual().order = c.order;
    Virtual().virsiz = static_cast<int>(OrderBlocks(c.order));

    uint8_t buf[512], back[512];
    for (int i = 0; i < 512; ++i) buf[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(RSXWLBN(0, kVirtual, static_cast<word>(c.block), buf), kOk);
    ASSERT_EQ(RSXRLBN(0, kVirtual, static_cast<word>(c.block), back), kOk);
    EXPECT_EQ(0, std::memcmp(buf, back, 512));
    ASSERT_EQ(d->bytes.size(), before.size());
    Bytes want = before;
    Bytes block(OrderBlocks(c.order) * size_t{512});
    std::memcpy(block.data() + size_t{c.block} * 512, buf, 512);
    MoveBlock(c.order, c.block, block, want, true);
    EXPECT_EQ(d->bytes, want);

    const long reads = d->reads;
    EXPECT_EQ(RSXRLBN(0, kVirtual, static_cast<word>(OrderBlocks(c.order)), back), kInvalidLbn);
    EXPECT_EQ(d->reads, reads);
    DisconnectImage();
  }
}

// ---- The program on ordered images --------------------------------------------

class RealOrderedVolumes : public OrderedSession {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kVolumes)) GTEST_SKIP() << "no real volumes at " << kVolumes;
    OrderedSession::SetUp();
  }
  void TearDown() override {
    if (!dir.empty()) OrderedSession::TearDown();
  }
  // The 494 blocks the volume declares.
  static Bytes Volume(const char* file) {
    std::ifstream in(kVolumes + file, std::ios::binary);
    Bytes b(std::istreambuf_iterator<char>(in), {});
    b.resize(494 * 512);
    return b;
  }
};

const char* const kRealFiles[] = {"rsx20f-a.dsk", "rsx20f-b.dsk", "rsx20f-c.dsk"};

// D, F, T and C/B of every file of the three real RX01 volumes read the same
// from the image the emulator keeps as from the logical one; R/B and E
// through it leave what they leave on the logical image.
TEST_F(RealOrderedVolumes, ReadAndWriteAsTheLogicalVolume) {
  PutIn("L", "NEW.BIN", Pattern(3, 5));
  PutIn("P", "NEW.BIN", Pattern(3, 5));
  const std::vector<std::string> reads = {"D [*,*]*.*;*", "F", "C/B [0,0]*.*;* OUT\\", "C/B [5,5]*.*;* OUT\\",
                                          "T [5,5]*.CMD"};
  const std::vector<std::string> writes = {"R/B NEW.BIN [5,5]", "E [5,5]*.CMD;*", "D [5,5]", "F"};
  for (SectorOrder order : {SectorOrder::kRx01, SectorOrder::kRx02}) {
    for (const char* file : kRealFiles) {
      SCOPED_TRACE(testing::Message() << file << (order == SectorOrder::kRx01 ? " RX01" : " RX02"));
      SameAsLogical(order, Volume(file), reads, writes, std::deque<int>(40, 'Y'));
    }
  }
}

TEST_F(RealOrderedVolumes, StatusLineNamesTheOrder) {
  PutIn("P", "A.DSK", Scatter(SectorOrder::kRx01, Volume(kRealFiles[0])));
  EXPECT_EQ(Status("P"), "A.DSK:[0,0]     VIRTUAL 494. blocks RX01 order \n");
  PutIn("P", "A.DSK", Scatter(SectorOrder::kRx02, Volume(kRealFiles[0])));
  EXPECT_EQ(Status("P"), "A.DSK:[0,0]     VIRTUAL 988. blocks RX02 order \n");
  PutIn("L", "A.DSK", Volume(kRealFiles[0]));
  EXPECT_EQ(Status("L"), "A.DSK:[0,0]     VIRTUAL 494. blocks \n");
}

// C/D of an image in physical order writes the logical volume, a plain
// image V takes as such; R/D onto one writes through the mapping and leaves
// track 0 alone.
TEST_F(RealOrderedVolumes, WholeVolumeCopiesAreLogical) {
  const Bytes a = Volume(kRealFiles[0]), c = Volume(kRealFiles[2]);
  const Bytes image = Scatter(SectorOrder::kRx01, a, 0xE5);
  PutIn("P", "A.DSK", image);
  std::string out = Run("P", {"V A.DSK", "C/D SAVE.DSK"});
  EXPECT_NE(out.find("\r  494.\n"), std::string::npos) << out;
  EXPECT_EQ(GetIn("P", "SAVE.DSK"), a);
  EXPECT_EQ(GetIn("P", "A.DSK"), image);

  PutIn("P", "C.DSK", c);
  out = Run("P", {"V A.DSK", "R/D C.DSK"}, {'Y'});
  EXPECT_NE(out.find("\r  493.\n"), std::string::npos) << out;
  EXPECT_EQ(GetIn("P", "A.DSK"), Scatter(SectorOrder::kRx01, c, 0xE5));
}

// An RX-50 volume made by the program, dumped in the diskette's physical
// order: detected, read and written as the logical volume.
TEST_F(OrderedSession, Rx50DumpReadsAndWritesAsTheLogicalVolume) {
  PutIn("M", "A.DSK", Bytes(800 * 512));
  PutIn("M", "A.TXT", Bytes{'o', 'n', 'e', '\r', '\n', 't', 'w', 'o', '\r', '\n'});
  PutIn("M", "B.BIN", Pattern(5, 3));
  const std::string made = Run("M", {"V A.DSK", "I 64", "U [2,2]", "R *.TXT [2,2]", "R/B *.BIN [2,2]"}, {'Y'});
  ASSERT_EQ(made.find("Invalid"), std::string::npos) << made;
  const Bytes logical = GetIn("M", "A.DSK");
  for (const char* sub : {"L", "P"}) PutIn(sub, "C.BIN", Pattern(2, 9));

  SameAsLogical(SectorOrder::kRx50, logical,
                {"D [*,*]*.*;*", "F", "C/B [*,*]*.*;* OUT\\", "T [2,2]A.TXT"},
                {"R/B C.BIN [2,2]", "E [2,2]A.TXT;*", "U [3,3]", "D [*,*]", "F"}, {'Y', 'Y'});
  PutIn("P", "A.DSK", Scatter(SectorOrder::kRx50, logical));
  EXPECT_EQ(Status("P"), "A.DSK:[0,0]     VIRTUAL 800. blocks RX-50 order \n");
  EXPECT_EQ(Status("M"), "A.DSK:[0,0]     VIRTUAL 800. blocks \n");

  // A home block in block 1 and where a dump keeps block 1: logical.
  Bytes both = logical;
  const BlockPieces at = PiecesOfBlock(SectorOrder::kRx50, 1, Rx50Sectors().sect);
  std::memcpy(both.data() + at.piece[0].offset, logical.data() + 512, 512);
  PutIn("P", "A.DSK", both);
  EXPECT_EQ(Status("P"), "A.DSK:[0,0]     VIRTUAL 800. blocks \n");
}

}  // namespace
}  // namespace quillon
