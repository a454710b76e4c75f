// Open, the directory scan and close, on a volume built by the test builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "device/codes.h"
#include "files/open.h"
#include "tests/support/fake_console.h"
#include "tests/support/volume_builder.h"
#include "volume/bytes.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// The files a scan of `spec` on `b` delivers, "[dir]name.type;ver" with a
// leading "+" when the scan entered a new directory, and then the code that
// ended it.
std::string Scan(VolumeBuilder& b, const char* spec) {
  b.Connect();
  if (int j = RSXINIT(0, kVirtual); j != kOk) return "mount " + std::to_string(j);
  RSXFILE* f = nullptr;
  std::string out;
  int j = RSXOPEN(&f, spec);
  if (j != kOk) {
    EXPECT_EQ(f, nullptr);
  }
  for (int guard = 0; j == kOk && guard < 1000; ++guard) {
    if (f->stat & kStNewDir) out += "+";
    out += std::string(f->dirnam) + f->fnam + "." + f->ftyp + ";" + f->fver + " ";
    j = RSXNEXT(f);
  }
  RSXCLOSE(f);
  return out + std::to_string(j);
}

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d154 = b.Dir("001054");
    d22 = b.Dir("002002");
    dmy = b.Dir("MYDIR");
    int d33 = b.Dir("003003", 2);  // only version 1 is a directory
    d55 = b.Dir("005005", 1, 1);   // one entry before the end of data
    b.File(d154, FileDesc("FOO", "TXT", 3));
    foo5 = b.File(d154, FileDesc("FOO", "TXT", 5));
    b.Entry(d154, 0, "FREE", "TXT", 9);  // a free entry
    b.File(d154, FileDesc("FOO", ""));
    b.File(d154, FileDesc("BAR", "DAT", 65535));
    b.File(d22, FileDesc("FOO", "TXT", 1));
    b.File(dmy, FileDesc("X", "Y", 1));
    b.File(d33, FileDesc("HIDDEN", "TXT"));
    b.File(d55, FileDesc("SEEN", "TXT"));
    b.File(d55, FileDesc("PAST", "TXT"));  // past the end of data
    b.Build();
  }
  void TearDown() override { DisconnectImage(); }

  std::string List(const char* spec) { return Scan(b, spec); }

  FakeConsole con;
  VolumeBuilder b;
  int d154 = 0, d22 = 0, dmy = 0, d55 = 0, foo5 = 0;
};

TEST_F(ScanTest, SelectsByPatternVersionAndDirectory) {
  const struct { const char* spec; const char* want; } cases[] = {
      {"[1,54]", "+[1,54]FOO.TXT;5 [1,54]FOO.;1 [1,54]BAR.DAT;65535 -6"},
      {"[1,54]*.*;*", "+[1,54]FOO.TXT;3 [1,54]FOO.TXT;5 [1,54]FOO.;1 [1,54]BAR.DAT;65535 -6"},
      {"[1,54]FOO.TXT", "+[1,54]FOO.TXT;5 -6"},
      {"[1,54]FOO.TXT;3", "+[1,54]FOO.TXT;3 -6"},
      {"[1,54]FOO.TXT;*", "+[1,54]FOO.TXT;3 [1,54]FOO.TXT;5 -6"},
      {"[1,54]FOO", "+[1,54]FOO.;1 -6"},
      {"[1,54]*.TXT;%", "+[1,54]FOO.TXT;3 [1,54]FOO.TXT;5 -6"},
      {"[1,54]*.*;6553%", "+[1,54]BAR.DAT;65535 -6"},
      {"[*,*]FOO.TXT", "+[1,54]FOO.TXT;5 +[2,2]FOO.TXT;1 -6"},
      {"[*,*]*.*", "+[1,54]FOO.TXT;5 [1,54]FOO.;1 [1,54]BAR.DAT;65535 +[2,2]FOO.TXT;1 "
                   "+[5,5]SEEN.TXT;1 -6"},
      {"[*]X.*", "+[MYDIR]X.Y;1 -6"},
      {"[MYDIR]", "+[MYDIR]X.Y;1 -6"},
      {"[0,0]*.DIR", "+[0,0]000000.DIR;1 [0,0]001054.DIR;1 [0,0]002002.DIR;1 [0,0]MYDIR.DIR;1 "
                     "[0,0]003003.DIR;2 [0,0]005005.DIR;1 -6"},
      {"*.SYS", "+[0,0]INDEXF.SYS;1 [0,0]BITMAP.SYS;1 [0,0]BADBLK.SYS;1 [0,0]CORIMG.SYS;1 -6"},
      {"[3,3]*.*", "-6"},       // a directory file of version 2 is no directory
      {"[4,4]*.*", "-6"},       // no such directory
      {"[1,54]NONE.TXT", "-6"},
      {"[5,5]PAST.TXT", "-6"},  // the entry lies past the end of data
      {"[1,54]FREE.TXT;9", "-6"},
      {"[1,54", "-8"},
  };
  for (auto c : cases) EXPECT_EQ(List(c.spec), c.want) << c.spec;
}

TEST_F(ScanTest, FoundFileCarriesItsHeaderAndTheDirectoryItsParent) {
  b.Connect();
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  RSXFILE* f = nullptr;
  ASSERT_EQ(RSXOPEN(&f, "[1,54]FOO.TXT"), kOk);
  EXPECT_EQ(f->fhid[0], foo5);
  EXPECT_EQ(f->stat & (kStFound | kStNoVer), kStFound | kStNoVer);
  EXPECT_STREQ(f->ufd->fnam, "001054");
  EXPECT_STREQ(f->ufd->dirnam, "[0,0]");
  EXPECT_EQ(f->ufd->ufd, &rsxd.mfd);
  EXPECT_EQ(f->ufd->stat & (kStSingle | kStWild | kStFound), kStSingle | kStFound);
  EXPECT_EQ(RSXCLOSE(f), 0);
  EXPECT_EQ(RSXCLOSE(nullptr), 0);
}

TEST_F(ScanTest, DamageEndsTheScanWithItsCode) {
  b.BreakHeaderChecksum(foo5);
  EXPECT_EQ(List("[1,54]*.*;*"), "+[1,54]FOO.TXT;3 -4");
  b.FixHeaderChecksum(foo5);
  // A directory whose blocks lie off the volume.
  b.SetHeaderWord(d22, 102 + 2, 5000);
  EXPECT_EQ(List("[*,*]FOO.TXT"), "+[1,54]FOO.TXT;5 -1");
}

TEST_F(ScanTest, AnEndOfFileOf65535Ends) {
  // The directory claims 65535 blocks of data but has one: the scan and the
  // highest-version look-up stop at its last block.
  b.SetHeaderWord(d154, 24, 65535);
  b.SetHeaderWord(d154, 26, 0);
  EXPECT_EQ(List("[1,54]FOO.TXT"), "+[1,54]FOO.TXT;5 -6");
  b.SetHeaderWord(d154, 26, 100);
  EXPECT_EQ(List("[1,54]*.*;*"), "+[1,54]FOO.TXT;3 [1,54]FOO.TXT;5 [1,54]FOO.;1 [1,54]BAR.DAT;65535 -6");
  b.SetHeaderWord(4, 24, 65535);  // the master directory too
  EXPECT_EQ(List("[*,*]BAR.DAT"), "+[1,54]BAR.DAT;65535 -6");
}

// Entries left behind by deleted files: one whose header was freed (file
// number 0, sequence number kept, a checksum it no longer matches) and one
// whose header a newer file took (the next sequence number).  Every scan
// passes over them as over free entries, before any checksum is looked at;
// a stale entry of a greater version hides no older one and counts for no
// new version; and E through one touches nothing.
TEST(StaleEntryTest, ScansPassOverThemAndDeletionTouchesNothing) {
  FakeConsole con;
  VolumeBuilder v;
  int d = v.Dir("001001");
  int a = v.File(d, FileDesc("A", "TXT", 3));
  v.Entry(d, static_cast<uint16_t>(a), "A", "TXT", 7, a + 1);  // header taken again
  v.Entry(d, 40, "GONE", "TXT", 1);                            // header freed
  v.File(d, FileDesc("B", "TXT", 1));
  v.Entry(VolumeBuilder::kMfd, 41, "002002", "DIR", 1);          // a deleted directory
  v.Build();
  v.SetWord(v.HeaderLbn(40), 4, 40);  // the freed header keeps its sequence number
  v.SetWord(v.HeaderLbn(41), 4, 41);
  const struct { const char* spec; const char* want; } cases[] = {
      {"[1,1]", "+[1,1]A.TXT;3 [1,1]B.TXT;1 -6"},
      {"[1,1]*.*;*", "+[1,1]A.TXT;3 [1,1]B.TXT;1 -6"},
      {"[1,1]A.TXT", "+[1,1]A.TXT;3 -6"},
      {"[1,1]A.TXT;7", "-6"},
      {"[1,1]GONE.TXT;*", "-6"},
      {"[2,2]*.*;*", "-6"},
      {"[*,*]*.*", "+[1,1]A.TXT;3 [1,1]B.TXT;1 -6"},
      {"[0,0]*.DIR", "+[0,0]000000.DIR;1 [0,0]001001.DIR;1 -6"},
  };
  for (auto c : cases) EXPECT_EQ(Scan(v, c.spec), c.want) << c.spec;

  const std::vector<uint8_t> before = v.bytes();
  for (const char* spec : {"[1,1]A.TXT;7", "[1,1]GONE.TXT;1", "[1,1]*.*;7", "[0,0]002002.DIR;1"}) {
    con.keys = {'G'};
    RSX_DEL(0, kVirtual, spec, 1);
    EXPECT_EQ(con.Take(), "\t\tFiles deleted:\n") << spec;
  }
  EXPECT_EQ(v.bytes(), before);

  // A new version follows the live ones only; the deleted directory can be
  // made again, as version 1.
  RSXFILE* f = nullptr;
  ASSERT_EQ(RSXOPENW(&f, "[1,1]A.TXT"), kOk);
  EXPECT_EQ(f->fvern, 4);
  RSXCLOSE(f);
  RSX_UFD(0, kVirtual, "[2,2]");
  EXPECT_EQ(con.Take(), "");
  EXPECT_EQ(Scan(v, "[1,1]A.TXT;*"), "+[1,1]A.TXT;3 [1,1]A.TXT;4 -6");
  EXPECT_EQ(Scan(v, "[0,0]002002.DIR;*"), "+[0,0]002002.DIR;1 -6");
  ASSERT_EQ(RSXOPENW(&f, "[2,2]NEW.TXT"), kOk);
  RSXCLOSE(f);
  EXPECT_EQ(Scan(v, "[2,2]"), "+[2,2]NEW.TXT;1 -6");
  DisconnectImage();
}

// A file number of 0 or above the volume's highest names no header: such an
// entry is damage, reported as a damaged header, and nothing is read or
// written for it.  65535 must not wrap round to index VBN 2, the home block,
// whose second checksum passes a header's test.
TEST(StaleEntryTest, FileNumbersThatNameNoHeaderAreDamage) {
  FakeConsole con;
  VolumeBuilder v;
  int d = v.Dir("001001");
  v.Entry(d, 65535, "WRAP", "TXT", 1);
  v.Entry(d, 50, "HIGH", "TXT", 1);  // a header block of the index file, past the highest number
  v.File(d, FileDesc("OK", "TXT"));
  v.Build();
  v.SetWord(1, 6, 40);  // the volume's highest file number
  v.FixHomeChecksums();
  const struct { const char* spec; const char* want; } cases[] = {
      {"[1,1]WRAP.TXT;1", "-4"},
      {"[1,1]HIGH.TXT;1", "-4"},
      {"[1,1]*.*;*", "-4"},
      {"[1,1]OK.TXT", "+[1,1]OK.TXT;1 -6"},
  };
  for (auto c : cases) EXPECT_EQ(Scan(v, c.spec), c.want) << c.spec;

  const std::vector<uint8_t> before = v.bytes();
  for (const char* spec : {"[1,1]WRAP.TXT;1", "[1,1]HIGH.TXT;1"}) {
    con.keys = {'G'};
    RSX_DEL(0, kVirtual, spec, 1);
    EXPECT_EQ(con.Take(), "\t\tFiles deleted:\nInvalid file header structure \nMay be not RSX disk \n")
        << spec;
  }
  EXPECT_TRUE(std::equal(before.begin() + 512, before.begin() + 1024, v.bytes().begin() + 512))
      << "the home block changed";
  EXPECT_EQ(v.bytes(), before);
  DisconnectImage();
}

// The highest-version rule looks at the directory as it is at each step: a
// version removed during the scan no longer hides the older one.
TEST(ScanVersionsTest, FollowsWritesMadeDuringTheScan) {
  FakeConsole con;
  VolumeBuilder v;
  int d = v.Dir("001001");
  v.File(d, FileDesc("A", "TXT", 5));
  v.File(d, FileDesc("A", "TXT", 3));
  v.File(d, FileDesc("B", "TXT", 1));
  v.Build();
  v.Connect();
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  RSXFILE* f = nullptr;
  ASSERT_EQ(RSXOPEN(&f, "[1,1]*.*"), kOk);
  EXPECT_EQ(f->fvern, 5);
  // Free the entry of A.TXT;5 as a deletion would.
  RSXFILE* dir = f->ufd;
  ASSERT_EQ(RSXRVB(dir, 1), kOk);
  Put16(dir->block, 0, 0);
  ASSERT_EQ(RSXWVB(dir, 0, nullptr), kOk);
  ASSERT_EQ(RSXNEXT(f), kOk);
  EXPECT_STREQ(f->fnam, "A");
  EXPECT_EQ(f->fvern, 3);
  ASSERT_EQ(RSXNEXT(f), kOk);
  EXPECT_STREQ(f->fnam, "B");
  EXPECT_EQ(RSXNEXT(f), kEndOfFile);
  RSXCLOSE(f);
  DisconnectImage();
}

// Without a version every candidate is checked against the whole directory;
// that must not cost a pass over the directory per file.
TEST(ScanVersionsTest, LargeDirectoryCostsOnePassPerScan) {
  FakeConsole con;
  VolumeBuilder v(4096, 1200);
  int d = v.Dir("001001");
  for (int i = 0; i < 1000; ++i) v.File(d, FileDesc("F" + std::to_string(i), "DAT"));
  v.Build();
  v.Connect();
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  long before = v.data()->reads;
  RSXFILE* f = nullptr;
  int n = 0;
  for (int j = RSXOPEN(&f, "[1,1]"); j == kOk; j = RSXNEXT(f)) ++n;
  RSXCLOSE(f);
  EXPECT_EQ(n, 1000);
  // 1000 headers and 32 directory blocks, each read a few times at most.
  EXPECT_LT(v.data()->reads - before, 1000 + 4 * 32 + 10);
  DisconnectImage();
}

}  // namespace
}  // namespace quillon
