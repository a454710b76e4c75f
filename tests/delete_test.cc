// E (delete files) and U (create a directory), with the consistency checker
// after every command that wrote the volume.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files/open.h"
#include "tests/support/volume_session.h"
#include "volume/mount.h"

namespace quillon {
namespace {

// Every test formats a volume with Fresh, fills it through Ufd, Put and Restore, and then runs the
// command under test. The printed text is compared with lines that File and Ask build, so a stray
// space or an extra question fails the test. Exists then asks the volume itself which files are
// left, and a saved copy of image->bytes shows that a refused command wrote nothing.
class DeleteTest : public VolumeSession {
 protected:
  // [2,2] with A.TXT, B.TXT and C.TXT.
  void ThreeFiles() {
    Fresh();
    Ufd("[2,2]");
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT"}) Put(n, Bytes{static_cast<uint8_t>(n[0]), '\n'});
    Restore("*.TXT");
  }
  // Mounts the volume again before opening, and counts only a result of 0 as present; an open that
  // fails for another reason also reads as absent.
  bool Exists(const char* spec) {
    EXPECT_EQ(RSXINIT(0, kVirtual), 0);
    RSXFILE* f = nullptr;
    int j = RSXOPEN(&f, spec);
    RSXCLOSE(f);
    return j == 0;
  }
  // The widths pad but never cut: A gives "A", eight spaces, then ".TXT;1" and five more spaces.
  // The blank before the colon is where a diskette's drive letter would stand.
  static std::string File(const char* name, const char* type = "TXT", const char* dir = "[2,2]",
                          const char* ver = "1") {
    char s[80];
    std::snprintf(s, sizeof s, " :%-11s %-9s.%-3s;%-6s ", dir, name, type, ver);
    return s;
  }
  static std::string Ask(const char* name, const std::string& echo) {
    return File(name) + " Y/N/G/E [N] " + echo + "\n";
  }
};

const char kHeading[] = "\t\tFiles deleted:\n";

// G deletes the current file and the rest without asking, so B and C print no question. E keeps
// the current file and ends before C is shown. X and ? are echoed and the same question returns;
// Enter echoes nothing and keeps B, and C is kept likewise once the keys have run out.
TEST_F(DeleteTest, AnswersDecideFileByFile) {
  const struct {
    const char* what;
    std::deque<int> keys;
    std::string out;
    bool a, b, c;  // still there afterwards
  } cases[] = {
      {"YesNoYes", {'Y', 'N', 'y'}, Ask("A", "Y") + Ask("B", "N") + Ask("C", "y"), false, true, false},
      {"GoOn", {'g'}, Ask("A", "g") + File("B") + "\n" + File("C") + "\n", false, false, false},
      {"NoThenEnd", {'N', 'E'}, Ask("A", "N") + Ask("B", "E"), true, true, true},
      {"OtherKeysAskAgain", {'X', '?', 'Y', kKeyEnter},
       Ask("A", "X") + Ask("A", "?") + Ask("A", "Y") + Ask("B", "") + Ask("C", ""), false, true, true},
  };
  for (const auto& c : cases) {
    // Rebuilt for each case, since the files deleted by the last one would be missing.
    ThreeFiles();
    EXPECT_EQ(Del("[2,2]*.TXT;*", c.keys), kHeading + c.out) << c.what;
    EXPECT_EQ(Exists("[2,2]A.TXT;1"), c.a) << c.what;
    EXPECT_EQ(Exists("[2,2]B.TXT;1"), c.b) << c.what;
    EXPECT_EQ(Exists("[2,2]C.TXT;1"), c.c) << c.what;
    EXPECT_CONSISTENT(image->bytes);
  }
}

// The missing version is reported only once a file matches: A.TXT exists and gives the message,
// while X.TXT without a version gives the heading alone.
TEST_F(DeleteTest, AVersionIsRequiredAndMissingFilesGiveTheHeadingOnly) {
  ThreeFiles();
  const std::vector<uint8_t> before = image->bytes;
  EXPECT_EQ(Del("[2,2]A.TXT"), std::string(kHeading) + "Bad RSX directory/file specification \n");
  EXPECT_EQ(Del("[2,2]X.TXT;1"), kHeading);
  EXPECT_EQ(Del("[2,2]X.TXT"), kHeading);
  EXPECT_EQ(Del("[7,7]*.*;*"), kHeading);
  con.keys_wait = true;  // a waiting key stops before the first file
  EXPECT_EQ(Del("[2,2]*.*;*", {'G'}), kHeading);
  con.keys_wait = false;
  EXPECT_EQ(image->bytes, before);
}

TEST_F(DeleteTest, VersionsAreDeletedByTheirNumber) {
  ThreeFiles();
  // The host file is still there, so restoring it again adds version 2 beside version 1.
  Restore("A.TXT");  // A.TXT;2
  EXPECT_EQ(Del("[2,2]A.TXT;2", {'Y'}), kHeading + File("A", "TXT", "[2,2]", "2") + " Y/N/G/E [N] Y\n");
  EXPECT_TRUE(Exists("[2,2]A.TXT;1"));
  EXPECT_FALSE(Exists("[2,2]A.TXT;2"));
  EXPECT_CONSISTENT(image->bytes);
}

TEST_F(DeleteTest, ReservedFilesAreNeverShownOrTouched) {
  Fresh();
  Ufd("[2,2]");
  Ufd("[SAMPLE]");
  // G would delete whatever matches without a further question, so the exact output proves that
  // only the two created directories were offered.
  EXPECT_EQ(Del("[0,0]*.*;*", {'G'}),
            kHeading + File("002002", "DIR", "[0,0]") + " Y/N/G/E [N] G\n" + File("SAMPLE", "DIR", "[0,0]") + "\n");
  EXPECT_CONSISTENT(image->bytes);
  ASSERT_EQ(RSXINIT(0, kVirtual), 0);
}

TEST_F(DeleteTest, DeletingEverythingGivesTheFreshCountsBack) {
  Fresh();
  const std::string fresh = Free();
  Ufd("[2,2]");
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += std::string(99, 'a') + "\n";
  Put("A.TXT", Bytes(lines.begin(), lines.end()));
  Put("B.DAT", Pattern(7, 1));
  EXPECT_EQ(Restore("A.TXT"), "\t    Text files restored: \nA.TXT           to  [2,2] A.TXT        ;1\n");
  Restore("B.DAT", "[2,2]", true);
  Restore("B.DAT", "[0,0]", true);
  // [2,2] has to be emptied first: the next command deletes 002002.DIR, and with it the way to
  // reach the files by name.
  Del("[2,2]*.*;*", {'G'});
  Del("[0,0]*.*;*", {'G'});
  EXPECT_EQ(Free(), fresh);
  EXPECT_CONSISTENT(image->bytes);
  // The freed entries keep their names with file number 0; new files reuse them.
  EXPECT_EQ(Ufd("[2,2]"), "");
  EXPECT_EQ(Restore("A.TXT"), "\t    Text files restored: \nA.TXT           to  [2,2] A.TXT        ;1\n");
  EXPECT_CONSISTENT(image->bytes);
  EXPECT_TRUE(Exists("[2,2]A.TXT;1"));
}

TEST_F(DeleteTest, DirectoryIsCreatedOnceAndEmpty) {
  Fresh();
  EXPECT_EQ(Ufd("[2,2]"), "");
  EXPECT_EQ(Ufd("[2,2]"), "Directory [2,2] already exists \n");
  EXPECT_EQ(Ufd("[ABCDEFGHI]"), "");
  EXPECT_CONSISTENT(image->bytes);
  const std::string listing = List("[0,0]");
  EXPECT_NE(listing.find("002002   .DIR;1           0./0        "), std::string::npos) << listing;
  EXPECT_NE(listing.find("ABCDEFGHI.DIR;1"), std::string::npos) << listing;
  RSXINIT(0, kVirtual);
  RSXFILE* f = nullptr;
  ASSERT_EQ(RSXOPEN(&f, "[0,0]002002.DIR;1"), 0);
  EXPECT_EQ(f->rtyp, 1);
  // Directory entries are fixed records of 16 bytes. With no blocks allocated, the end of file
  // still stands at block 1.
  EXPECT_EQ(f->rsiz, 16);
  EXPECT_EQ(f->efbk, 1);
  RSXCLOSE(f);
}

TEST_F(DeleteTest, DirectorySpecificationsThatNameNoOneDirectoryAreRefused) {
  Fresh();
  const std::vector<uint8_t> before = image->bytes;
  for (const char* spec : {"[ABCDEFGHIJ]", "[*,2]", "[1,2,3]", "[2,%]", "[]"})
    EXPECT_EQ(Ufd(spec), "Bad RSX directory/file specification \n") << spec;
  EXPECT_EQ(image->bytes, before);
}

TEST_F(DeleteTest, NoHeaderLeftForADirectory) {
  // A fresh volume already holds five files, so a limit of 6 leaves a header for one directory.
  Fresh(800, "6");
  EXPECT_EQ(Ufd("[2,2]"), "");
  EXPECT_EQ(Ufd("[3,3]"), "Index file full \n");
  EXPECT_CONSISTENT(image->bytes);
}

// At 16 bytes an entry, a block holds 32 of them. The 40 new directories and the five files
// already there make 45, which needs a second block.
TEST_F(DeleteTest, ManyDirectoriesGrowTheMasterDirectory) {
  Fresh(800, "200");
  for (int i = 1; i <= 40; ++i) {
    char d[16];
    // Directory numbers are octal, so the last one, i = 40, is [1,50], used below to show that an
    // entry added late can still be found.
    std::snprintf(d, sizeof d, "[1,%o]", i);
    ASSERT_EQ(Ufd(d), "") << d;
  }
  EXPECT_CONSISTENT(image->bytes);
  const std::string listing = List("[0,0]");
  EXPECT_NE(listing.find("in 45. files"), std::string::npos) << listing;
  Put("LAST.TXT", Bytes{'l', '\n'});
  Restore("LAST.TXT", "[1,50]");
  EXPECT_CONSISTENT(image->bytes);
  EXPECT_EQ(CopyOut("[1,50]LAST.TXT", false)["LAST.TXT"], (Bytes{'l', '\r', '\n'}));
}

}  // namespace
}  // namespace quillon
