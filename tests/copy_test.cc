// C, C/B and T end to end on the sample volume, into a temporary host
// directory or onto a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/support/fake_console.h"
#include "tests/support/sample_volume.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Answers "no key" for the first `after` polls and "key waiting" from then on. With `after` = 1
// the first poll is false and the second true. The count is not reset between copies, so a test
// that lowers `after` has to raise it again before its next copy.
class CountingConsole : public FakeConsole {
 public:
  bool KeyWaiting() override { return ++polls > after; }
  int polls = 0, after = 1000000;
};

class CopyTest : public TempDirTest {
 protected:
  // The base class comes first because `base` is made from its `dir`. `b` stays connected while a
  // test runs, so later edits through `b` show up in the next copy without a new Connect.
  void SetUp() override {
    TempDirTest::SetUp();
    s = BuildSample(b);
    b.Connect();
    base = dir + "/";
  }
  void TearDown() override {
    DisconnectImage();
    TempDirTest::TearDown();
  }
  // Runs the copy with the destination `to` in an 80-byte buffer, as the
  // shell hands it over, and checks that it comes back unchanged.
  void Copy(const char* spec, const std::string& to, int bin, int disk = 1) {
    // Zero-filled, and the length check is strict, so at most 79 characters go in and a final NUL
    // remains. A failed ASSERT_LT leaves only this helper, not the test that called it.
    char buf[80] = {};
    ASSERT_LT(to.size(), sizeof buf);
    std::memcpy(buf, to.c_str(), to.size());
    // `bin` chooses between the text and binary headings and conversions; `disk` is 1 for host
    // files and 0 where the destination is a device.
    RSX_COPY(0, kVirtual, spec, buf, bin, disk);
    EXPECT_EQ(std::string(buf), to);
  }
  // `name` is the RSX name in full, up to 9 characters, while `to` holds the host name cut to 8:
  // ABCDEFGHI is reported as going to ABCDEFGH.MAC.
  std::string Report(const char* dirnam, const char* name, const char* type, const char* ver,
                     const std::string& to) {
    char line[200];
    std::snprintf(line, sizeof line, "%-11s %-9s.%-3s;%-6s  to %s\n", dirnam, name, type, ver,
                  to.c_str());
    return line;
  }
  // `echo` is the key as shown on the console: the case typed is kept, and Enter gives an empty
  // string.
  std::string Question(const std::string& path, const std::string& echo) {
    return "Output file " + path + " already exists, overwrite ? Y/N/A/E/? [N] " + echo + "\n";
  }
  // Sorted because directory_iterator promises no order.
  std::vector<std::string> Names() {
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n.push_back(e.path().filename());
    std::sort(n.begin(), n.end());
    return n;
  }

  CountingConsole con;
  VolumeBuilder b;
  SampleVolume s;
  // The temporary directory with a closing slash, so a file name can be appended directly.
  std::string base;
  const std::string kText = "\t    Text files copied: \n";
  const std::string kBinary = "\t    Binary files copied: \n";
};

TEST_F(CopyTest, TextCopyMakesOneLinePerRecord) {
  Copy("[*]*.*", base, 0);
  EXPECT_EQ(con.Take(), kText + "\n" + Report("[1,54]", "FOO", "TXT", "5", base + "FOO.TXT") +
                            Report("[1,54]", "ABCDEFGHI", "MAC", "12345", base + "ABCDEFGH.MAC") +
                            Report("[1,54]", "TWO", "DAT", "1", base + "TWO.DAT") +
                            "Bad file structure \nMay be binary file \n");
  EXPECT_EQ(Text(Get("FOO.TXT")), "hello\r\n\r\nworld\r\n");
  EXPECT_EQ(Text(Get("ABCDEFGH.MAC")), std::string(300, 'm') + "\r\n" + std::string(390, 'n') + "\r\n");
  // The copy that failed leaves nothing.
  EXPECT_EQ(Names(), (std::vector<std::string>{"ABCDEFGH.MAC", "FOO.TXT"}));

  Copy("[1,54]NOTYPE", "", 0);  // into the current directory; the name ends in the point
  EXPECT_EQ(con.Take(), kText + "\n" + Report("[1,54]", "NOTYPE", "", "1", "NOTYPE."));
  EXPECT_EQ(Text(Get("NOTYPE.")), "x\r\n");
}

TEST_F(CopyTest, BinaryCopyGivesTheExactLength) {
  Copy("[1,54]TWO.DAT", base, 1);
  EXPECT_EQ(con.Take(), kBinary + "\n" + Report("[1,54]", "TWO", "DAT", "1", base + "TWO.DAT"));
  EXPECT_EQ(Get("TWO.DAT"), TwoDatBytes());  // 512 * (3 - 1) + 100 bytes over two extents

  Copy("[2,2]BIN.TSK", base, 1);
  EXPECT_EQ(Get("BIN.TSK"), Bytes(1024, 0x80));  // ends on a block boundary
  Copy("[0,0]INDEXF.SYS", base, 1);
  const std::vector<uint8_t>& img = b.bytes();
  EXPECT_EQ(Get("INDEXF.SYS"), Bytes(img.begin(), img.begin() + 67 * 512));  // every allocated block
  Copy("[0,0]BADBLK.SYS", base, 1);
  EXPECT_EQ(Get("BADBLK.SYS"), Bytes());
  con.Take();
}

TEST_F(CopyTest, BinaryCopyRefusesAnImpossibleEndOfFile) {
  b.SetHeaderWord(s.two, 26, 513);
  Copy("[1,54]TWO.DAT", base, 1);
  EXPECT_EQ(con.Take(), kBinary + "\n" + Report("[1,54]", "TWO", "DAT", "1", base + "TWO.DAT") +
                            "Bad file structure \nMay be binary file \n");
  b.SetHeaderWord(s.two, 26, 512);  // a full last block is fine
  con.keys = {'Y'};
  Copy("[1,54]TWO.DAT", base, 1);
  con.Take();
  EXPECT_EQ(Get("TWO.DAT").size(), 1536u);

  b.SetHeaderWord(s.two, 24, 5);  // past the three allocated blocks
  b.SetHeaderWord(s.two, 26, 0);
  std::filesystem::remove("TWO.DAT");
  Copy("[1,54]TWO.DAT", base, 1);
  EXPECT_EQ(con.Take(), kBinary + "\n" + Report("[1,54]", "TWO", "DAT", "1", base + "TWO.DAT") +
                            "Invalid VBN \nMay be not RSX disk \n");
  // The partial copy (3 of the 4 blocks) is removed.
  EXPECT_FALSE(std::filesystem::exists(base + "TWO.DAT"));
}

TEST_F(CopyTest, OverwriteQuestion) {
  const Bytes orig = {'o', 'r', 'i', 'g'};
  const std::string v3 = "old\r\n", v5 = "hello\r\n\r\nworld\r\n", path = base + "FOO.TXT";
  const std::string help = "Y - overwrite, N - not ovewrite, E - exit \nA - overwrite this and all next files\n";
  const std::string r3 = Report("[1,54]", "FOO", "TXT", "3", path);
  const std::string r5 = Report("[1,54]", "FOO", "TXT", "5", path);
  const struct {
    // Versions 3 and 5 both go to FOO.TXT, so a run can ask twice, and `result` shows which write
    // came last. In {'?', 'Y', 'N'} the help is followed by the same question again, Y writes
    // version 3, and N keeps it from being replaced by version 5.
    std::vector<int> keys;
    std::string transcript;
    std::string result;
  } cases[] = {
      {{'Y', 'y'}, r3 + Question(path, "Y") + r5 + Question(path, "y"), v5},
      {{'N', 'n'}, r3 + Question(path, "N") + r5 + Question(path, "n"), "orig"},
      {{kKeyEnter, kKeyEnter}, r3 + Question(path, "") + r5 + Question(path, ""), "orig"},
      {{'A'}, r3 + Question(path, "A") + r5, v5},
      {{'E'}, r3 + Question(path, "E"), "orig"},
      {{'?', 'Y', 'N'}, r3 + Question(path, "?") + help + Question(path, "Y") + r5 + Question(path, "N"), v3},
      {{'x', 'Q', 'a'}, r3 + Question(path, "x") + help + Question(path, "Q") + help + Question(path, "a") + r5, v5},
  };
  // An A holds for one copy only: the E case that follows the first A is asked again.
  for (const auto& c : cases) {
    Put("FOO.TXT", orig);
    con.keys.assign(c.keys.begin(), c.keys.end());
    Copy("[1,54]FOO.TXT;*", base, 0);
    EXPECT_EQ(con.Take(), kText + "\n" + c.transcript) << c.keys.size();
    EXPECT_EQ(Text(Get("FOO.TXT")), c.result);
    // A key left over would mean that a question was not asked.
    EXPECT_TRUE(con.keys.empty());
  }
}

TEST_F(CopyTest, OntoDevicesAndTyping) {
  Copy("[1,54]FOO.TXT;*", "NUL", 0, 0);  // no question, nothing written
  EXPECT_EQ(con.Take(), kText + "\n" + Report("[1,54]", "FOO", "TXT", "3", "NUL") +
                            Report("[1,54]", "FOO", "TXT", "5", "NUL"));

  Copy("[*]*.TXT", "CON", 0, 0);  // T
  EXPECT_EQ(con.Take(), kText + "\n" + Report("[1,54]", "FOO", "TXT", "5", "CON") +
                            "hello\r\n\r\nworld\r\n" + "\n" +
                            Report("[MYDIR]", "NOTE", "TXT", "1", "CON") + "note\r\n");
  Copy("[2,2]BIN.TSK", "CON", 1, 0);
  EXPECT_EQ(con.Take(), kBinary + "\n" + Report("[2,2]", "BIN", "TSK", "1", "CON") + std::string(1024, '\x80'));
  // NUL and CON must not turn into host files of those names.
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(CopyTest, LongRecordsAndUnreadableDestinations) {
  VolumeBuilder v;
  v.File(VolumeBuilder::kMfd, FileDesc("OK", "TXT").Text({std::string(1023, 'k')}));
  v.File(VolumeBuilder::kMfd, FileDesc("LONG", "TXT").Text({"first", std::string(1024, 'l')}));
  v.File(VolumeBuilder::kMfd, FileDesc("AFTER", "TXT").Text({"a"}));
  v.Build();
  v.Connect();
  Copy("*.TXT", base, 0);
  EXPECT_EQ(con.Take(), kText + "\n" + Report("[0,0]", "OK", "TXT", "1", base + "OK.TXT") +
                            Report("[0,0]", "LONG", "TXT", "1", base + "LONG.TXT") + "Record is too long \n");
  EXPECT_EQ(Text(Get("OK.TXT")), std::string(1023, 'k') + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(base + "LONG.TXT"));

  const std::string missing = base + "NODIR/";
  Copy("*.TXT", missing, 0);
  EXPECT_EQ(con.Take(), kText + "\n" + Report("[0,0]", "OK", "TXT", "1", missing + "OK.TXT") +
                            "File " + missing + "OK.TXT opening error\n");

  // A destination that leaves no room for the 12-character name.
  std::string deep = base + std::string(78 - base.size(), 'D') + "/";
  ASSERT_EQ(deep.size(), 79u);
  Copy("AFTER.TXT", deep, 0);
  EXPECT_EQ(con.Take(), kText + "\n" + "File " + deep + "AFTER.TXT opening error\n");
}

TEST_F(CopyTest, StopsAndFailuresBeforeAnyFile) {
  con.after = 1;  // a key arrives while the first file is copied
  Copy("[1,54]FOO.TXT;*", base, 0);
  // The second poll sees the key, yet version 3 is finished whole; the stop takes effect before
  // version 5.
  EXPECT_EQ(con.Take(), kText + "\n" + Report("[1,54]", "FOO", "TXT", "3", base + "FOO.TXT"));
  EXPECT_EQ(Text(Get("FOO.TXT")), "old\r\n");
  con.after = 1000000;

  Copy("[1,54]NONE.TXT", base, 0);
  // The heading is printed before the search, and the blank line only once a file has matched.
  EXPECT_EQ(con.Take(), kText);
  Copy("[1,54", base, 0);
  EXPECT_EQ(con.Take(), kText + "Bad RSX directory/file specification \n");
  // Version 3 comes first and is copied; the damaged header is met only at version 5.
  b.BreakHeaderChecksum(s.foo5);
  std::filesystem::remove("FOO.TXT");
  Copy("[1,54]*.*;*", base, 1);
  EXPECT_EQ(con.Take(), kBinary + "\n" + Report("[1,54]", "FOO", "TXT", "3", base + "FOO.TXT") +
                            "Invalid file header structure \nMay be not RSX disk \n");
  b.SetWord(1, 58, 1);
  Copy("[1,54]*.*", base, 1);
  // This damage is found before the heading is printed, while a bad specification is reported
  // after it.
  EXPECT_EQ(con.Take(), "RSX diskette access error \nInvalid disk structure \nMay be not RSX disk \n");
}

// Host files whose writes fail after `room` bytes.
class ShortFs : public HostFs {
 public:
  std::unique_ptr<HostFile> Open(std::string_view, OpenMode mode) override {
    if (mode != OpenMode::kCreate) return nullptr;
    auto d = std::make_shared<MemData>();
    d->fail_write = 1;
    return std::make_unique<MemFile>(d);
  }
  std::unique_ptr<HostFile> OpenFound(const FoundFile&, OpenMode) override { return nullptr; }
  std::vector<FoundFile> Find(std::string_view) override { return {}; }
};

TEST_F(CopyTest, ShortWriteIsAnOutputError) {
  ShortFs fs;
  SetFs(&fs);
  for (int bin : {0, 1}) {
    Copy("[1,54]TWO.DAT", "X:\\", bin);
    // In text mode TWO.DAT fails on its record structure before a write can fail, so FOO.TXT is
    // used below to reach the output error in that mode.
    EXPECT_EQ(con.Take(), (bin ? kBinary : kText) + "\n" + Report("[1,54]", "TWO", "DAT", "1", "X:\\TWO.DAT") +
                              (bin ? "Output error\n" : "Bad file structure \nMay be binary file \n"));
  }
  Copy("[1,54]FOO.TXT", "X:\\", 0);
  EXPECT_EQ(con.Take(), kText + "\n" + Report("[1,54]", "FOO", "TXT", "5", "X:\\FOO.TXT") + "Output error\n");
  // `fs` is local to this test, so the pointer to it must be dropped before the test ends.
  SetFs(nullptr);
}

}  // namespace
}  // namespace quillon
