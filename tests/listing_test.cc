// D and F end to end on the sample volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/support/fake_console.h"
#include "tests/support/sample_volume.h"
#include "tests/support/temp_dir.h"
#include "volume/bytes.h"

namespace quillon {
namespace {

// A console on which a key becomes waiting after `after` polls.
class PollingConsole : public FakeConsole {
 public:
  // The poll is counted before the comparison, so with after = 2 the first two polls answer false
  // and the third true. Nothing here lowers polls again, so a key once waiting stays waiting.
  bool KeyWaiting() override { return ++polls > after; }
  // The default of a million polls keeps tests that set no limit from having their listing cut
  // short.
  int polls = 0, after = 1000000;
};

// The files of a host directory, sorted by name.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> n;
  // The iterator returns entries in no fixed order, so they are sorted before a caller compares
  // them with a fixed list.
  for (const auto& e : std::filesystem::directory_iterator(dir)) n.push_back(e.path().filename());
  std::sort(n.begin(), n.end());
  return n;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Runs the listing and free-space commands on a sample volume held in memory. The console text is
// compared whole after a command, so a test must Take() the output of one command before it checks
// the next.
class ListingTest : public TempDirTest {
 protected:
  // The temporary directory comes first, then the volume is built, and only then connected. s
  // keeps what BuildSample returns, such as the file number s.two that a later test needs to
  // damage that header.
  void SetUp() override {
    TempDirTest::SetUp();
    s = BuildSample(b);
    b.Connect();
  }
  // Members outlive TearDown, so the image is disconnected while b still exists, and the temporary
  // directory goes last.
  void TearDown() override {
    DisconnectImage();
    TempDirTest::TearDown();
  }
  PollingConsole con;
  VolumeBuilder b;
  SampleVolume s;
};

TEST_F(ListingTest, ListsEveryDirectoryWithSubtotalsAndTotal) {
  RSX_DIR(0, kVirtual, "[*,*]*.*;*", "");
  EXPECT_EQ(con.Take(), SampleListing(' '));
}

TEST_F(ListingTest, SelectionsShowOnlyMatchingDirectories) {
  const std::string mydir =
      "\n\t  RSX-11M diskette directory   :[MYDIR]     \n"
      "NOTE     .TXT;1           1./1           15-JUL-92  08:08:41 \n"
      "           1./1. blocks in 1. files\n";
  // A directory without a matching file prints no heading and no subtotal, but the total line
  // still comes, with zeros if nothing matched. Without a version, FOO.TXT gives just ;5, though
  // the volume also holds ;3.
  const struct { const char* spec; std::string want; } cases[] = {
      {"[*]NOTE.TXT", mydir + "\nTotal      1./1. blocks in 1. files\n"},
      {"[*,*]*.TSK",
       "\n\t  RSX-11M diskette directory   :[2,2]       \n"
       "BIN      .TSK;1           2./2      C    15-JUL-92  08:08:41 \n"
       "           2./2. blocks in 1. files\n"
       "\nTotal      2./2. blocks in 1. files\n"},
      {"[1,54]FOO.TXT",
       "\n\t  RSX-11M diskette directory   :[1,54]      \n"
       "FOO      .TXT;5           1./1           01-JAN-99  00:00:00 \n"
       "           1./1. blocks in 1. files\n"
       "\nTotal      1./1. blocks in 1. files\n"},
      {"[7,7]", "\nTotal      0./0. blocks in 0. files\n"},
      {"[1,54]NONE.*", "\nTotal      0./0. blocks in 0. files\n"},
  };
  for (const auto& c : cases) {
    RSX_DIR(0, kVirtual, c.spec, "");
    EXPECT_EQ(con.Take(), c.want) << c.spec;
  }
}

TEST_F(ListingTest, ErrorsGoToTheConsoleAndTheTotalsFollow) {
  // A specification that does not parse still ends in a total of zero, unlike the failed mount at
  // the end of this test, which prints no total.
  RSX_DIR(0, kVirtual, "[1,54", "");
  EXPECT_EQ(con.Take(),
            "Bad RSX directory/file specification \n"
            "\nTotal      0./0. blocks in 0. files\n");

  // The header that cannot be read puts its error among the lines and adds nothing to the sums:
  // the three files shown use 1 + 1 + 2 = 4 blocks and have 1 + 1 + 3 = 5 allocated.
  b.BreakHeaderChecksum(s.two);
  RSX_DIR(0, kVirtual, "[1,54]*.*;*", "");
  EXPECT_EQ(con.Take(),
            "\n\t  RSX-11M diskette directory   :[1,54]      \n"
            "FOO      .TXT;3           1./1           15-JUL-92  08:08:41 \n"
            "FOO      .TXT;5           1./1           01-JAN-99  00:00:00 \n"
            "ABCDEFGHI.MAC;12345       2./3      C    15-JUL-92  08:08:41 \n"
            "Invalid file header structure \n"
            "May be not RSX disk \n"
            "           4./5. blocks in 3. files\n"
            "\nTotal      4./5. blocks in 3. files\n");

  b.SetWord(1, 510, 0);  // the home block's second checksum
  RSX_DIR(0, kVirtual, "", "");
  EXPECT_EQ(con.Take(), "RSX diskette access error \nInvalid disk structure \nMay be not RSX disk \n");
}

TEST_F(ListingTest, KeyStopsTheListingAfterTheCurrentLine) {
  // A key stops the files but not the sums: subtotal and total still follow and count just the two
  // lines shown, 1 + 1 = 2 blocks.
  con.after = 2;  // the key arrives while the second file is listed
  RSX_DIR(0, kVirtual, "[1,54]*.*;*", "");
  EXPECT_EQ(con.Take(),
            "\n\t  RSX-11M diskette directory   :[1,54]      \n"
            "FOO      .TXT;3           1./1           15-JUL-92  08:08:41 \n"
            "FOO      .TXT;5           1./1           01-JAN-99  00:00:00 \n"
            "           2./2. blocks in 2. files\n"
            "\nTotal      2./2. blocks in 2. files\n");
}

TEST_F(ListingTest, IntoAHostFileWithCrLfOrOntoNul) {
  std::string to = dir + "/LIST.TXT";
  std::string old = "older and longer contents that are replaced";
  // The target exists beforehand, so the exact comparison below fails if the listing is appended
  // to the old text instead of replacing it.
  Put(to, Bytes(old.begin(), old.end()));
  RSX_DIR(0, kVirtual, "[*,*]*.*;*", to.c_str());
  EXPECT_EQ(con.Take(), "");
  std::string want;
  // The host file gets a carriage return before each newline, where the console gets the bare
  // newline; the expected text is the console listing with those added.
  for (char c : SampleListing(' ')) {
    if (c == '\n') want += '\r';
    want += c;
  }
  EXPECT_EQ(Text(Get(to)), want);

  // NUL swallows the listing: nothing reaches the console, and the Names check below allows no
  // extra file in the directory either.
  RSX_DIR(0, kVirtual, "[*,*]*.*;*", "NUL");
  EXPECT_EQ(con.Take(), "");

  std::string bad = dir + "/NODIR/LIST.TXT";
  RSX_DIR(0, kVirtual, "", bad.c_str());
  EXPECT_EQ(con.Take(), "File " + bad + " opening error\n");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"LIST.TXT"});

  // A failed mount creates no output file.
  b.SetWord(1, 510, 0);
  RSX_DIR(0, kVirtual, "", (dir + "/NEW.TXT").c_str());
  EXPECT_EQ(Names(dir), std::vector<std::string>{"LIST.TXT"});
}

TEST_F(ListingTest, FreeSpaceReport) {
  // Both lines must add up: 714 free + 86 used = 800 blocks, and 48 free + 16 used = 64 headers.
  RSX_FREE(0, kVirtual);
  EXPECT_EQ(con.Take(),
            "\t\t\t RSX-11M diskette  : \n"
            "   714.  blocks are free,           86.  blocks  used out of    800.\n"
            "    48.  file headers are free,     16.  headers used out of     64.\n");
}

TEST_F(ListingTest, FreeSpaceCountsOneBitmapBlockWhateverTheVolumeDeclares) {
  // Free blocks come from the bitmap and stay 714; used blocks are the declared size less that, so
  // 9000 gives 8286 and 0 gives -714. Headers go the other way: 16 used bits are counted and free
  // is fmax less 16, so 4 gives -12. With fmax 0 no bits are counted at all.
  const struct {
    const char* what;
    uint16_t fmax, size, index_word0;
    std::string want;
  } cases[] = {
      {"no headers", 0, 800, 0xFFFF,
       "   714.  blocks are free,           86.  blocks  used out of    800.\n"
       "     0.  file headers are free,      0.  headers used out of      0.\n"},
      {"bits past fmax count", 4, 800, 0xFFFF,
       "   714.  blocks are free,           86.  blocks  used out of    800.\n"
       "   -12.  file headers are free,     16.  headers used out of      4.\n"},
      {"more headers and blocks than one block maps", 9000, 9000, 0xFFFF,
       "   714.  blocks are free,         8286.  blocks  used out of   9000.\n"
       "  8984.  file headers are free,     16.  headers used out of   9000.\n"},
      {"a volume size of 0", 64, 0, 0xFFFF,
       "   714.  blocks are free,         -714.  blocks  used out of      0.\n"
       "    48.  file headers are free,     16.  headers used out of     64.\n"},
  };
  for (const auto& c : cases) {
    // A fresh volume for each case, so that one case's fields do not leak into the next;
    // connecting it takes the place of the fixture's volume.
    VolumeBuilder v;
    BuildSample(v);
    v.SetWord(1, 6, c.fmax);
    // fmax lies in the home block, under its checksums; without this the mount would refuse the
    // volume before anything is counted.
    v.FixHomeChecksums();
    v.SetWord(v.DataLbn(2, 1), 10, c.size);
    // Block 2 is the index bitmap, and 0xFFFF in its first word marks the first 16 headers as
    // used.
    v.SetWord(2, 0, c.index_word0);
    v.Connect();
    RSX_FREE(0, kVirtual);
    EXPECT_EQ(con.Take(), "\t\t\t RSX-11M diskette  : \n" + c.want) << c.what;
  }
}

TEST_F(ListingTest, FreeSpaceFailures) {
  b.data()->fail_read = 7;  // the index bitmap, after the six blocks of the mount
  RSX_FREE(0, kVirtual);
  EXPECT_EQ(con.Take(), "RSX diskette access error \nInvalid LBN \nMay be not RSX disk \n");
  DisconnectImage();
  RSX_FREE(1, kNoDevice);
  EXPECT_EQ(con.Take(), "RSX diskette access error \nInvalid drive \n");
}

TEST(NbitsTest, CountsSixteenBits) {
  EXPECT_EQ(nbits(0), 0);
  EXPECT_EQ(nbits(0xFFFF), 16);
  // The two outermost bits of the word, so a count that stops one bit short at either end gives 1.
  EXPECT_EQ(nbits(0x8001), 2);
  EXPECT_EQ(nbits(0x10000), 0);  // only the low 16 bits
}

}  // namespace
}  // namespace quillon
