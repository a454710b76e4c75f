// Mount, header reading and the mapping of virtual blocks through the
// extents, on volumes built byte by byte by the test builder.
#include "volume/mount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/codes.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/ods1_generator.h"
#include "tests/support/volume_builder.h"
#include "volume/bytes.h"

namespace quillon {
namespace {

class MountTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early, so no image stays connected for the next test.
  void TearDown() override { DisconnectImage(); }
  FakeConsole con;
};

TEST_F(MountTest, BuilderVolumeIsConsistentAndMounts) {
  VolumeBuilder b;
  int d = b.Dir("001054");
  b.File(d, FileDesc("FOO", "TXT").Text({"one", "two"}).Contiguous());
  b.Build();
  // The checker looks at the volume before the mount does, so a fault in the builder shows up here
  // and not as a mount failure.
  VolumeReport r = CheckVolume(b.bytes());
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  ASSERT_EQ(b.Connect(), kVirtual);
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  EXPECT_EQ(rsxd.fmax, 64);
  // Blocks count from 0, so the last one of an 800-block volume is 799.
  EXPECT_EQ(rsxd.mlbn, 799);
  EXPECT_EQ(rsxd.fiex, 5);
  // Two blocks and the index bitmap (one block here) come before the headers: 2 + 1 = 3.
  EXPECT_EQ(rsxd.header0, 3);
  EXPECT_EQ(rsxd.bitmap.vbn, 2);      // the bitmap block stays in the buffer
  EXPECT_STREQ(rsxd.mfd.fnam, "000000");
  EXPECT_STREQ(rsxd.mfd.dirnam, "[0,0]");
  // The master directory is its own parent, which is how it comes to be named [0,0].
  EXPECT_EQ(rsxd.mfd.ufd, &rsxd.mfd);
  // Blocks 0 and 1, one bitmap block and 64 headers make 67 blocks; the end of file is then byte 0
  // of block 68.
  EXPECT_EQ(rsxd.index.hibk, 2 + 1 + 64);
  EXPECT_EQ(rsxd.index.ltbk, rsxd.index.hibk);  // system files end after their last block
  EXPECT_EQ(rsxd.index.efbk, rsxd.index.hibk + 1);
}

TEST_F(MountTest, RefusesDamagedHomeBlocksAndSystemHeaders) {
  // Each case damages one thing and expects the code of the check that meets it. 101 bitmap blocks
  // is one past the limit that the next test accepts. The bitmap file cut to one block fails as a
  // bad VBN because the mount needs its block 2, and LBN 9000 lies off an 800-block volume.
  struct Case {
    const char* what;
    void (*damage)(VolumeBuilder&);
    int want;
  } cases[] = {
      {"index bitmap of 101 blocks, checksums right",
       [](VolumeBuilder& b) { b.SetWord(1, 0, 101); b.FixHomeChecksums(); }, kBadDiskStructure},
      {"first checksum wrong",
       [](VolumeBuilder& b) {
         b.SetWord(1, 58, static_cast<uint16_t>(Get16(b.Block(1), 58) + 1));
         // The second checksum covers the first one, so it is made right again over the 255 words
         // before it; otherwise this case would not tell the two checks apart.
         b.SetWord(1, 510, SumWords(b.Block(1), 255));
       }, kBadDiskStructure},
      {"second checksum wrong",
       [](VolumeBuilder& b) { b.SetWord(1, 510, static_cast<uint16_t>(Get16(b.Block(1), 510) ^ 1)); },
       kBadDiskStructure},
      {"index file header checksum", [](VolumeBuilder& b) { b.BreakHeaderChecksum(1); },
       kBadHeaderStructure},
      {"master directory header checksum", [](VolumeBuilder& b) { b.BreakHeaderChecksum(4); },
       kBadHeaderStructure},
      {"bitmap file of one block", [](VolumeBuilder& b) { b.SetHeaderByte(2, 100, 2); b.SetHeaderByte(2, 103, 0); },
       kInvalidVbn},
      {"index file mapped off the volume",
       [](VolumeBuilder& b) { b.SetHeaderWord(1, 102 + 8 + 2, 9000); }, kInvalidLbn},
      {"index file with no map", [](VolumeBuilder& b) { b.SetHeaderByte(1, 100, 0); },
       kBadDiskStructure},
      {"volume of the wrong kind (all zero home block)",
       [](VolumeBuilder& b) { std::memset(b.Block(1), 0, 512); b.SetWord(1, 0, 1); },
       kBadDiskStructure},
  };
  for (const Case& c : cases) {
    VolumeBuilder b;
    b.Build();
    // Damage comes after Build and before Connect, on a volume of its own, so each case starts
    // from a sound volume.
    c.damage(b);
    b.Connect();
    EXPECT_EQ(RSXINIT(0, kVirtual), c.want) << c.what;
  }
}

TEST_F(MountTest, IndexBitmapOfOneHundredBlocksMounts) {
  // One hundred blocks is the largest index bitmap accepted, and the first header moves to 2 + 100
  // = 102.
  VolumeBuilder b(800, 32, 100);
  b.Build();
  b.Connect();
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  EXPECT_EQ(rsxd.header0, 102);
}

class HeaderTest : public MountTest {
 protected:
  // A volume with one file (number 6) in the MFD; mounted.
  void Make(const FileDesc& f) {
    fnum = b.File(VolumeBuilder::kMfd, f);
    b.Build();
  }
  // Mounts again on each call, so a test may change header bytes between calls and read the
  // result. A failed mount comes back as 1000 plus its code, which keeps it apart from the codes
  // of RSX_RDHD.
  int Read() {
    b.Connect();
    int j = RSXINIT(0, kVirtual);
    if (j != kOk) return 1000 + j;
    // Cleared so that no field left by an earlier read can pass for one read now. ufd must be set
    // afterwards, since the header read takes the directory name from it.
    std::memset(&rec, 0, sizeof rec);
    rec.ufd = &rsxd.mfd;
    return RSX_RDHD(static_cast<word>(fnum), &rec);
  }
  VolumeBuilder b;
  int fnum = 0;
  RSXFILE rec;
};

TEST_F(HeaderTest, ReadsNamesDatesAttributesAndExtents) {
  // 1100 bytes fill two blocks and 76 bytes of a third, so the end of file is block 3, byte 76.
  // Two extra blocks make 5 allocated, split over two extents.
  Make(FileDesc("ABCDEFGHI", "MAC", 10)
           .Data(std::vector<uint8_t>(1100, 'x'))
           .Extra(2)
           .Extents(2)
           .Ucha(0x40)
           .Created("05JUL92", "235959"));
  ASSERT_EQ(Read(), kOk);
  EXPECT_STREQ(rec.fnam, "ABCDEFGHI");
  EXPECT_STREQ(rec.ftyp, "MAC");
  EXPECT_EQ(rec.fvern, 10);
  EXPECT_STREQ(rec.fver, "10");
  EXPECT_STREQ(rec.crdt, "05JUL92");
  EXPECT_STREQ(rec.crti, "235959");
  EXPECT_EQ(rec.ucha, 0x40);
  EXPECT_EQ(rec.rtyp, 2);
  EXPECT_EQ(rec.rsiz, 128);
  EXPECT_EQ(rec.fhid[0], fnum);
  EXPECT_EQ(rec.fhid[1], fnum);
  EXPECT_EQ(rec.efbk, 3);
  EXPECT_EQ(rec.ffby, 1100 - 1024);
  EXPECT_EQ(rec.ltbk, 3);
  ASSERT_EQ(rec.nrpt, 2);
  EXPECT_EQ(rec.hibk, 5);
  EXPECT_EQ(rec.rptc[0] + rec.rptc[1], 5);
  EXPECT_EQ(rec.rptb[0], b.DataLbn(fnum, 1));
  EXPECT_EQ(rec.rptb[1], b.DataLbn(fnum, rec.rptc[0] + 1));
  EXPECT_NE(rec.rptb[1], rec.rptb[0] + rec.rptc[0]);  // a real gap
  EXPECT_STREQ(rec.dirnam, "[0,0]");
  // Reading starts at byte 0 of block 1; blocks count from 1, so vbn 0 means that none is in the
  // buffer yet.
  EXPECT_EQ(rec.vbn, 0);
  EXPECT_EQ(rec.rdvbn, 1);
  EXPECT_EQ(rec.rdbyt, 0);
}

TEST_F(HeaderTest, MapWordsInUseBoundTheExtents) {
  Make(FileDesc("A").Data(std::vector<uint8_t>(512, 0)));
  // Byte 100 counts map words, two to a pointer: 205 / 2 = 102. The map starts at byte 102, so 102
  // pointers of 4 bytes end at 510, where the checksum sits; 206 words would run over it and are
  // refused.
  b.SetHeaderByte(fnum, 100, 205);  // 102 pointers (the odd word is dropped)
  ASSERT_EQ(Read(), kOk);
  EXPECT_EQ(rec.nrpt, 102);
  b.SetHeaderByte(fnum, 100, 206);
  EXPECT_EQ(Read(), kBadHeaderStructure);
}

TEST_F(HeaderTest, PointerCountByteAndLbnHighByte) {
  Make(FileDesc("A").Data(std::vector<uint8_t>(512, 0)));
  b.SetHeaderByte(fnum, 102, 0x7F);  // LBN bits 16-23
  // The count is stored as one less than the blocks, so 255 stands for 256 and 0 for a single
  // block.
  b.SetHeaderByte(fnum, 103, 255);   // 256 blocks
  // Reading a header does not hold its extents against the volume size: this LBN lies far past 800
  // blocks and the read still succeeds.
  ASSERT_EQ(Read(), kOk);
  EXPECT_EQ(rec.hibk, 256);
  EXPECT_EQ(rec.rptb[0], 0x7F0000u + static_cast<Lbn>(b.DataLbn(fnum, 1)));
}

// The structure's other pointer formats (2-byte count and 2-byte LBN, 2 and
// 4) are no map this program reads; a header without pointers may leave the
// format bytes as they are.
TEST_F(HeaderTest, PointerFormatsOtherThanOneAndThreeAreDamage) {
  Make(FileDesc("A").Data(std::vector<uint8_t>(512, 0)));
  // Two map words in use make one pointer, and its format must then be 1 and 3. With no words in
  // use the format is not looked at, so 0 and 0 pass.
  const struct { uint8_t ctsz, lbsz, use; int want; } cases[] = {
      {1, 3, 2, kOk}, {2, 2, 2, kBadHeaderStructure}, {2, 4, 2, kBadHeaderStructure},
      {1, 2, 2, kBadHeaderStructure}, {0, 0, 0, kOk},
  };
  for (auto c : cases) {
    b.SetHeaderByte(fnum, 98, c.ctsz);
    b.SetHeaderByte(fnum, 99, c.lbsz);
    b.SetHeaderByte(fnum, 100, c.use);
    EXPECT_EQ(Read(), c.want) << int{c.ctsz} << "," << int{c.lbsz};
  }
}

TEST_F(HeaderTest, ContiguousExtentsMergeOrAreRefused) {
  // Two extents with no gap between them, in a file marked contiguous, come back as a single run
  // of 15 blocks.
  Make(FileDesc("C").Data(std::vector<uint8_t>(15 * 512, 0)).Extents(2, 0).Contiguous());
  ASSERT_EQ(Read(), kOk);
  EXPECT_EQ(rec.nrpt, 1);
  EXPECT_EQ(rec.rptc[0], 15);
  EXPECT_EQ(rec.rptb[0], b.DataLbn(fnum, 1));
  uint8_t* h = b.Block(b.HeaderLbn(fnum));
  // Moves the second pointer up by one block (the map at 102, past a first pointer of 4 bytes,
  // then its low LBN word). The gap breaks the promise of the contiguous mark, while the same kind
  // of gap is fine in an unmarked file.
  b.SetHeaderWord(fnum, 102 + 4 + 2, static_cast<uint16_t>(Get16(h, 102 + 4 + 2) + 1));
  EXPECT_EQ(Read(), kBadHeaderStructure);
}

TEST_F(HeaderTest, LastBlockInUseFollowsTheEndOfFile) {
  Make(FileDesc("E").Data(std::vector<uint8_t>(512, 0)).Extra(5));
  // With ffby 0 nothing of block efbk is in use, so the last used block is the one before: (5, 0)
  // gives 4, (5, 10) gives 5. An end of file at block 0 must stay 0 and not wrap below it.
  const struct { uint16_t efbk, ffby, ltbk; } cases[] = {{5, 0, 4}, {5, 10, 5}, {0, 0, 0}, {1, 0, 0}};
  for (auto c : cases) {
    b.SetHeaderWord(fnum, 24, c.efbk);
    b.SetHeaderWord(fnum, 26, c.ffby);
    ASSERT_EQ(Read(), kOk);
    EXPECT_EQ(rec.efbk, c.efbk);
    EXPECT_EQ(rec.ltbk, c.ltbk) << c.efbk << "," << c.ffby;
  }
}

TEST_F(HeaderTest, StoredFileNumberIsNotCompared) {
  Make(FileDesc("N"));
  // The number asked for goes into fhid, not the 77 in the header. Extension headers are treated
  // more strictly: there a wrong file number is refused.
  b.SetHeaderWord(fnum, 2, 77);
  ASSERT_EQ(Read(), kOk);
  EXPECT_EQ(rec.fhid[0], fnum);
}

TEST_F(HeaderTest, HeaderOutsideTheIndexFileIsRefused) {
  Make(FileDesc("N"));
  ASSERT_EQ(Read(), kOk);
  // A header's block in the index file is header0 + file number: 3 + 200 = 203, where the file
  // ends at 67.
  EXPECT_EQ(RSX_RDHD(200, &rec), kBadDiskStructure);      // past the index file
  EXPECT_EQ(RSX_RDHD(0xFFFD, &rec), kBadDiskStructure);   // header0 + fid wraps to 0
}

TEST_F(HeaderTest, DirectoryNameForms) {
  Make(FileDesc("N"));
  ASSERT_EQ(Read(), kOk);
  // Six octal digits are split into group and member with leading zeros dropped. Any other name is
  // shown as it stands: 000089 has digits that are not octal, and 00105 has only five.
  const struct { const char* dir; const char* shown; } cases[] = {
      {"001054", "[1,54]"}, {"000000", "[0,0]"}, {"100200", "[100,200]"},
      {"ABC", "[ABC]"},     {"000089", "[000089]"}, {"ABCDEFGHI", "[ABCDEFGHI]"},
      {"00105", "[00105]"},
  };
  for (auto c : cases) {
    RSXFILE dir{};
    std::strcpy(dir.fnam, c.dir);
    // dir lives for one round of the loop, so ufd is set anew before each read.
    rec.ufd = &dir;
    ASSERT_EQ(RSX_RDHD(static_cast<word>(fnum), &rec), kOk);
    EXPECT_STREQ(rec.dirnam, c.shown);
  }
}

TEST(MapVbnTest, WalksTheExtentsInOrder) {
  // Filled by hand, with no volume mounted: the mapping needs just the extents. Blocks 1 to 3 lie
  // at 100 to 102, and blocks 4 and 5 at 500 and 501.
  RSXFILE f{};
  f.nrpt = 2;
  f.rptc[0] = 3;
  f.rptb[0] = 100;
  f.rptc[1] = 2;
  f.rptb[1] = 500;
  f.hibk = 5;
  EXPECT_EQ(MapVbn(f, 1), 100);
  EXPECT_EQ(MapVbn(f, 3), 102);
  EXPECT_EQ(MapVbn(f, 4), 500);
  EXPECT_EQ(MapVbn(f, 5), 501);
  // Preset to 1, so that the 0 expected at the end must have been stored by FindLbn.
  Lbn lbn = 1;
  EXPECT_FALSE(FindLbn(f, 6, &lbn));
  EXPECT_FALSE(FindLbn(f, 0, &lbn));
  f.rptb[0] = 0;
  ASSERT_TRUE(FindLbn(f, 1, &lbn));  // LBN 0 is a real target, told apart from "none"
  EXPECT_EQ(lbn, 0);
}

// A map that runs on through extension headers: each must be the header
// its predecessor names, by file number and sequence number, with the next
// segment number; anything else is a damaged header, a loop included.
TEST_F(MountTest, ExtensionHeaderChainsAreFollowedOrRefused) {
  std::vector<uint8_t> base;
  const Manifest m = GenerateVolume(FullShape(4000), &base);
  const ManifestFile& f = *m.Find("[1,2]SHORTCHN.TXT;1");
  ASSERT_EQ(f.extensions.size(), 2u);
  // The chain runs first, second, third, and the cases below damage one link of it.
  const uint16_t first = f.fnum, second = f.extensions[0], third = f.extensions[1];
  auto header = [&](std::vector<uint8_t>& image, uint16_t fnum) { return image.data() + m.HeaderLbn(fnum) * 512; };
  // Writes one header word and makes the checksum right again, so the chain checks have to find
  // the damage and not the checksum.
  auto set = [&](std::vector<uint8_t>& image, uint16_t fnum, int off, uint16_t v) {
    uint8_t* h = header(image, fnum);
    Put16(h, static_cast<size_t>(off), v);
    Put16(h, 510, SumWords(h, 255));
  };
  // Bytes 94 and 96 name the next header and its sequence number, byte 92 is the segment number.
  // The third header is segment 2, so 3 is out of step; rewriting its word 0 unchanged just renews
  // the checksum. In the loop case the link back to the second header is right in number and
  // sequence, so the segment number gives it away: 1 where 3 is due. The last case skips set() to
  // leave the checksum wrong.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int want;
  } cases[] = {
      {"whole", [](std::vector<uint8_t>&) {}, kOk},
      {"another sequence number", [&](std::vector<uint8_t>& i) { set(i, first, 96, static_cast<uint16_t>(f.fseq + 7)); },
       kBadHeaderStructure},
      {"the extension header carries another file number", [&](std::vector<uint8_t>& i) { set(i, second, 2, 1234); },
       kBadHeaderStructure},
      {"a segment number out of step", [&](std::vector<uint8_t>& i) { header(i, third)[92] = 3; set(i, third, 0, Get16(header(i, third), 0)); },
       kBadHeaderStructure},
      {"the last header points back to the second",
       [&](std::vector<uint8_t>& i) {
         set(i, third, 94, second);
         set(i, third, 96, Get16(header(i, second), 4));
       },
       kBadHeaderStructure},
      {"a file number the index file does not hold", [&](std::vector<uint8_t>& i) { set(i, second, 94, 3999); },
       kBadHeaderStructure},
      {"an extension header whose checksum is wrong",
       [&](std::vector<uint8_t>& i) { header(i, third)[200] ^= 1; }, kBadHeaderStructure},
  };
  for (const auto& c : cases) {
    auto data = std::make_shared<MemData>();
    data->bytes = base;
    c.damage(data->bytes);
    ConnectMemoryImage(data);
    // The mount must succeed in the damaged cases too, since the damage lies in one file's headers
    // and shows only when that file is read.
    ASSERT_EQ(RSXINIT(0, kVirtual), kOk) << c.what;
    RSXFILE rec{};
    rec.ufd = &rsxd.mfd;
    EXPECT_EQ(RSX_RDHD(first, &rec), c.want) << c.what;
    if (c.want != kOk) continue;
    // The seven pointers of all three headers are gathered into one map in chain order, and nexth
    // counts the two extension headers.
    EXPECT_EQ(rec.nrpt, 7);
    EXPECT_EQ(rec.nexth, 2);
    EXPECT_EQ(rec.hibk, f.allocated);
    for (int i = 0; i < rec.nrpt; ++i) {
      EXPECT_EQ(rec.rptb[i], f.pointers[static_cast<size_t>(i)].lbn);
      EXPECT_EQ(rec.rptc[i], f.pointers[static_cast<size_t>(i)].count);
    }
    // rsxd.block still holds the first header.
    EXPECT_EQ(Get16(rsxd.block, 2), first);
  }
}

}  // namespace
}  // namespace quillon
