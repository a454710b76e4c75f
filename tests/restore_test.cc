// R and R/B: host files into an RSX directory, read back with C and C/B, with
// the consistency checker after every command that wrote the volume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/open.h"
#include "tests/support/volume_builder.h"
#include "tests/support/volume_session.h"
#include "volume/bytes.h"
#include "volume/layout.h"
#include "volume/mount.h"

namespace quillon {
namespace {

class RestoreTest : public VolumeSession {
 protected:
  // The header fields of one file as the program reads them.
  RSXFILE Found(const char* spec) {
    RSXFILE copy{};
    EXPECT_EQ(RSXINIT(0, kVirtual), 0);
    RSXFILE* f = nullptr;
    EXPECT_EQ(RSXOPEN(&f, spec), 0) << spec;
    if (f) copy = *f;
    RSXCLOSE(f);
    return copy;
  }
  static std::string Line(const std::string& name, const char* ver = "1", const char* dir = "[2,2]") {
    char s[120];
    std::snprintf(s, sizeof s, "%-14.14s  to  %s %-13s;%s\n", name.c_str(), dir, name.c_str(), ver);
    return s;
  }
  static std::string Deleted(const char* name, const char* type, const char* dir = "[2,2]") {
    char s[120];
    std::snprintf(s, sizeof s, "\t\tFiles deleted:\n :%-11s %-9s.%-3s;%-6s \n", dir, name, type, "1");
    return s;
  }
};

#define EXPECT_VOLUME_CONSISTENT() EXPECT_CONSISTENT(image->bytes)

TEST_F(RestoreTest, BinaryRoundTripKeepsEveryByte) {
  Fresh();
  Ufd("[2,2]");
  const std::vector<size_t> sizes = {0, 1, 511, 512, 513, 1000, 1024, 20 * 512 + 7};
  std::map<std::string, Bytes> want;
  for (size_t s : sizes) {
    Bytes b = Pattern((s + 511) / 512, static_cast<int>(s));
    b.resize(s);
    want["S" + std::to_string(s) + ".DAT"] = b;
    Put("S" + std::to_string(s) + ".DAT", b);
  }
  std::string expected = "\t    Binary files restored: \n";
  for (const auto& [name, bytes] : want) expected += Line(name);  // host search order
  EXPECT_EQ(Restore("*.DAT", "[2,2]", true), expected);
  EXPECT_VOLUME_CONSISTENT();
  EXPECT_EQ(CopyOut("[2,2]*.*;*", true), want);

  RSXFILE f = Found("[2,2]S1000.DAT;1");
  EXPECT_EQ(f.efbk, 2);
  EXPECT_EQ(f.ffby, 488);
  EXPECT_EQ(f.hibk, 2);
  f = Found("[2,2]S1024.DAT;1");
  EXPECT_EQ(f.efbk, 3);
  EXPECT_EQ(f.ffby, 0);
  EXPECT_EQ(f.hibk, 2);
  f = Found("[2,2]S0.DAT;1");  // no blocks at all, the end at block 1, byte 0
  EXPECT_EQ(f.efbk, 1);
  EXPECT_EQ(f.ffby, 0);
  EXPECT_EQ(f.hibk, 0);
  EXPECT_EQ(f.rtyp, 2);  // record attributes follow the type, not the mode
  EXPECT_EQ(f.rsiz, 128);
}

TEST_F(RestoreTest, FileOfSeveralExtentsReadsBack) {
  Fresh();
  for (const char* n : {"A.DAT", "B.DAT", "C.DAT"}) Put(n, Pattern(10, n[0]));
  Restore("*.DAT", "[0,0]", true);
  Del("[0,0]B.DAT;1", {'Y'});
  Put("BIG.DAT", Pattern(30, 7));
  Restore("BIG.DAT", "[0,0]", true);
  EXPECT_VOLUME_CONSISTENT();
  EXPECT_EQ(Found("[0,0]BIG.DAT;1").nrpt, 2);  // the hole of B, then the rest
  auto out = CopyOut("[0,0]*.DAT;*", true);
  EXPECT_EQ(out["BIG.DAT"], Pattern(30, 7));
  EXPECT_EQ(out["C.DAT"], Pattern(10, 'C'));
}

TEST_F(RestoreTest, TextRoundTripGivesTheLinesWithCrLf) {
  Fresh();
  Ufd("[2,2]");
  const std::string x510(510, 'x');
  const std::string text = "first\r\n\r\nodd\r\n" + x510 + "\r\nlf only\n";
  Put("T.TXT", Bytes(text.begin(), text.end()));
  Put("SHORT.TXT", Bytes{'a', '\n', 'b', 'c', '\n'});
  EXPECT_EQ(Restore("*.TXT"), "\t    Text files restored: \n" + Line("SHORT.TXT") + Line("T.TXT"));
  EXPECT_VOLUME_CONSISTENT();
  auto out = CopyOut("[2,2]*.TXT;*", false);
  const std::string back = "first\r\n\r\nodd\r\n" + x510 + "\r\nlf only\r\n";
  EXPECT_EQ(out["T.TXT"], Bytes(back.begin(), back.end()));
  EXPECT_EQ(out["SHORT.TXT"], (Bytes{'a', '\r', '\n', 'b', 'c', '\r', '\n'}));
  EXPECT_EQ(Found("[2,2]T.TXT;1").rsiz, 510);      // raised to the longest record
  EXPECT_EQ(Found("[2,2]SHORT.TXT;1").rsiz, 128);  // short lines keep the start value
  EXPECT_EQ(Found("[2,2]SHORT.TXT;1").ffby, 8);  // 01 00 a pad 02 00 b c
}

// A line the reader cannot take whole leaves no file behind.
TEST_F(RestoreTest, BadLinesAreRefusedAndTheFileDeleted) {
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"LONG.TXT", "ok\r\n" + std::string(511, 'y') + "\r\n"},
      {"NUL.TXT", std::string("a\0b\r\n", 5)},
  };
  for (const auto& c : cases) {
    Fresh();
    Ufd("[2,2]");
    Put("SEED.TXT", Bytes{'s', '\n'});
    Restore("SEED.TXT");  // the directory gets its blocks, so that counts compare
    const std::string free_before = Free();
    Put(c.name, Bytes(c.data.begin(), c.data.end()));
    std::string base = std::string(c.name).substr(0, std::string(c.name).find('.'));
    EXPECT_EQ(Restore(c.name), "\t    Text files restored: \n" + Line(c.name) + "Input error \n" +
                                   Deleted(base.c_str(), "TXT") + "No files restored\n")
        << c.name;
    EXPECT_EQ(Free(), free_before) << c.name;
    EXPECT_VOLUME_CONSISTENT();
    std::remove(c.name);
  }
}

TEST_F(RestoreTest, RestoringTwiceGivesTheNextVersion) {
  Fresh();
  Ufd("[2,2]");
  Put("A.TXT", Bytes{'1', '\n'});
  Restore("A.TXT");
  Put("A.TXT", Bytes{'2', '\n'});
  EXPECT_EQ(Restore("A.TXT"), "\t    Text files restored: \n" + Line("A.TXT", "2"));
  Put("README", Bytes{'r', '\n'});  // no type
  // The pattern README alone would never match: every name carries a point.
  EXPECT_EQ(Restore("README."), "\t    Text files restored: \n" + Line("README.", "1"));
  EXPECT_VOLUME_CONSISTENT();
  auto out = CopyOut("[2,2]A.TXT;1", false);
  EXPECT_EQ(out["A.TXT"], (Bytes{'1', '\r', '\n'}));
  out = CopyOut("[2,2]A.TXT", false);
  EXPECT_EQ(out["A.TXT"], (Bytes{'2', '\r', '\n'}));
  EXPECT_EQ(Found("[2,2]README.;1").fvern, 1);
}

TEST_F(RestoreTest, TaskImageIsContiguousOrRefused) {
  // 96 blocks, 12 headers: 78 blocks free after the structure.
  Fresh(96);
  Ufd("[2,2]");
  Put("A.DAT", Pattern(30, 1));
  Put("B.DAT", Pattern(4, 2));
  Put("C.DAT", Pattern(30, 3));
  Restore("*.DAT", "[2,2]", true);
  Del("[2,2]A.DAT;1", {'Y'});
  Del("[2,2]C.DAT;1", {'Y'});  // free now: a run of 30 and one of 42

  Put("P.TSK", Pattern(40, 4));
  EXPECT_EQ(Restore("P.TSK", "[2,2]", true), "\t    Binary files restored: \n" + Line("P.TSK"));
  RSXFILE f = Found("[2,2]P.TSK;1");
  EXPECT_EQ(f.ucha & 0x80, 0x80);
  EXPECT_EQ(f.nrpt, 1);
  EXPECT_EQ(f.rtyp, 1);
  EXPECT_EQ(f.rsiz, 512);
  EXPECT_EQ(CopyOut("[2,2]P.TSK", true)["P.TSK"], Pattern(40, 4));

  const std::string free_before = Free();
  Put("Q.TSK", Pattern(31, 5));  // 32 free, but no run of 31
  EXPECT_EQ(Restore("Q.TSK", "[2,2]", true),
            "\t    Binary files restored: \n" + Line("Q.TSK") + "Device full \n" + Deleted("Q", "TSK") +
                "No files restored\n");
  EXPECT_EQ(Free(), free_before);
  EXPECT_VOLUME_CONSISTENT();
}

TEST_F(RestoreTest, DeviceFullDeletesTheFileInProgress) {
  Fresh(96);
  Ufd("[2,2]");
  Put("SEED.TXT", Bytes{'s', '\n'});
  Restore("SEED.TXT");  // the directory has its blocks now: 75 free
  const std::string free_before = Free();
  // Pre-allocation fails.
  Put("HUGE.DAT", Pattern(76, 1));
  EXPECT_EQ(Restore("HUGE.DAT", "[2,2]", true), "\t    Binary files restored: \n" + Line("HUGE.DAT") +
                                                     "Device full \n" + Deleted("HUGE", "DAT") +
                                                     "No files restored\n");
  EXPECT_EQ(Free(), free_before);
  EXPECT_VOLUME_CONSISTENT();
  std::remove("HUGE.DAT");
  // The pre-allocation fits, but one-character lines need twice the room as
  // records: the file runs out of blocks while it is written.
  std::string lines;
  while (lines.size() < 75 * 512) lines += "a\n";
  Put("FULL.TXT", Bytes(lines.begin(), lines.end()));
  EXPECT_EQ(Restore("FULL.TXT"), "\t    Text files restored: \n" + Line("FULL.TXT") + "Device full \n" +
                                     Deleted("FULL", "TXT") + "No files restored\n");
  EXPECT_EQ(Free(), free_before);
  EXPECT_VOLUME_CONSISTENT();
  EXPECT_EQ(CopyOut("[2,2]SEED.TXT", false)["SEED.TXT"], (Bytes{'s', '\r', '\n'}));
}

TEST_F(RestoreTest, VolumeFilledFileByFileKeepsEveryCompleteFile) {
  Fresh(96, "40");  // 50 blocks free; the directory takes 2
  Ufd("[2,2]");
  std::map<std::string, Bytes> want;
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.DAT", i);
    Put(name, Pattern(3, i));
    if (i < 16) want[name] = Pattern(3, i);
  }
  const std::string out = Restore("F*.DAT", "[2,2]", true);
  EXPECT_NE(out.find(Line("F16.DAT") + "Device full \n"), std::string::npos) << out;
  EXPECT_EQ(out.find("F17.DAT"), std::string::npos);  // the command stops there
  EXPECT_VOLUME_CONSISTENT();
  EXPECT_EQ(CopyOut("[2,2]*.*;*", true), want);
}

TEST_F(RestoreTest, IndexFileFullWhenHeadersRunOut) {
  Fresh(800, "6");
  Ufd("[2,2]");  // takes the one header left
  Put("A.TXT", Bytes{'a', '\n'});
  EXPECT_EQ(Restore("A.TXT"), "\t    Text files restored: \nIndex file full \nNo files restored\n");
  EXPECT_VOLUME_CONSISTENT();
}

TEST_F(RestoreTest, HundredFilesGrowTheDirectory) {
  Fresh(800, "200");
  Ufd("[2,2]");
  std::map<std::string, Bytes> want;
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    const std::string line = "file " + std::to_string(i), host = line + "\n", back = line + "\r\n";
    Put(name, Bytes(host.begin(), host.end()));
    want[name] = Bytes(back.begin(), back.end());
  }
  Restore("*.TXT");
  EXPECT_VOLUME_CONSISTENT();
  EXPECT_EQ(CopyOut("[2,2]*.*", false), want);
  RSXFILE d = Found("[0,0]002002.DIR;1");
  EXPECT_EQ(d.hibk, 6);  // grown three times by two blocks, in one piece
  EXPECT_EQ(d.nrpt, 1);
  EXPECT_EQ(d.efbk, 5);
  const std::string listing = List("[2,2]");
  EXPECT_NE(listing.find("in 100. files"), std::string::npos) << listing;
}

// The master directory moves when it grows; files created after that in the
// same command must still find their directory.
TEST_F(RestoreTest, MasterDirectoryGrowsDuringOneRestore) {
  Fresh(800, "200");
  std::map<std::string, Bytes> want;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%02d.DAT", i);
    Put(name, Pattern(1, i));
    want[name] = Pattern(1, i);
  }
  const std::string out = Restore("M*.DAT", "[0,0]", true);
  EXPECT_EQ(out.find("exist"), std::string::npos) << out;
  EXPECT_VOLUME_CONSISTENT();
  EXPECT_EQ(CopyOut("[0,0]M*.DAT", true), want);
}

TEST_F(RestoreTest, RefusalsBeforeAnyFile) {
  Fresh();
  Ufd("[2,2]");
  Put("A.TXT", Bytes{'a', '\n'});
  Put("A-B.TXT", Bytes{'a', '\n'});
  EXPECT_EQ(Restore("A.TXT", "[*,2]"), "Bad RSX directory/file specification \nNo files restored\n");
  EXPECT_EQ(Restore("A.TXT", "[1,2,3]"), "Bad RSX directory/file specification \nNo files restored\n");
  EXPECT_EQ(Restore("A.TXT", "[3,3]"),
            "\t    Text files restored: \nDirectory [3,3] does not exist \nNo files restored\n");
  EXPECT_EQ(Restore("*.XYZ"), "\t    Text files restored: \nNo files restored\n");
  EXPECT_EQ(Restore("A-B.TXT"),
            "\t    Text files restored: \nBad RSX directory/file specification \nNo files restored\n");
  con.keys = {' '};
  con.keys_wait = true;
  EXPECT_EQ(Restore("A.TXT"), "\t    Text files restored: \nNo files restored\n");
  con.keys_wait = false;
  EXPECT_VOLUME_CONSISTENT();
  EXPECT_EQ(List("[2,2]"), "\nTotal      0./0. blocks in 0. files\n");
}

TEST_F(RestoreTest, EmptyAndCtrlZFilesHaveNoBlocks) {
  Fresh();
  Ufd("[2,2]");
  Put("E.DAT", {});
  Put("Z.TXT", Bytes{26, 'x', '\n'});  // Ctrl-Z ends the text at once
  Restore("E.DAT", "[2,2]", true);
  Restore("E.DAT");
  Restore("Z.TXT");
  EXPECT_VOLUME_CONSISTENT();
  for (const char* spec : {"[2,2]E.DAT;1", "[2,2]E.DAT;2", "[2,2]Z.TXT;1"}) {
    RSXFILE f = Found(spec);
    EXPECT_EQ(f.hibk, 0) << spec;
    EXPECT_EQ(f.nrpt, 0) << spec;
  }
  EXPECT_EQ(CopyOut("[2,2]E.DAT;1", true)["E.DAT"], Bytes{});
}

// An empty host file, in either mode, becomes a file without blocks that
// ends at block 1, byte 0: T, C and C/B give nothing back and report no
// error, and a directory file restored empty takes entries.
TEST_F(RestoreTest, EmptyFileEndsAtBlockOneAndReadsBackEmpty) {
  Fresh();
  Ufd("[2,2]");
  Put("E.DAT", {});
  Restore("E.DAT", "[2,2]", true);
  Restore("E.DAT");
  EXPECT_VOLUME_CONSISTENT();
  for (const char* spec : {"[2,2]E.DAT;1", "[2,2]E.DAT;2"}) {
    RSXFILE f = Found(spec);
    EXPECT_EQ(f.efbk, 1) << spec;
    EXPECT_EQ(f.ffby, 0) << spec;
    EXPECT_EQ(f.ltbk, 0) << spec;
  }
  char con_to[80] = "CON";
  RSX_COPY(0, kVirtual, "[2,2]E.DAT;*", con_to, 0, 0);
  EXPECT_EQ(con.Take(), "\t    Text files copied: \n\n"
                        "[2,2]       E        .DAT;1       to CON\n"
                        "[2,2]       E        .DAT;2       to CON\n");
  for (bool bin : {false, true}) {
    EXPECT_EQ(CopyOut("[2,2]E.DAT;1", bin), (std::map<std::string, Bytes>{{"E.DAT", {}}})) << bin;
    EXPECT_EQ(CopyOut("[2,2]E.DAT;2", bin), (std::map<std::string, Bytes>{{"E.DAT", {}}})) << bin;
  }
  EXPECT_EQ(List("[2,2]E.DAT;2"), "\n\t  RSX-11M diskette directory   :[2,2]       \n"
                                  "E        .DAT;2           0./0           09-MAR-24  14:05:07 \n"
                                  "           0./0. blocks in 1. files\n"
                                  "\nTotal      0./0. blocks in 1. files\n");

  // [3,3] restored from an empty host file, in each mode, as [2,2] was made
  // by U.
  Put("003003.DIR", {});
  Put("004004.DIR", {});
  Restore("003003.DIR", "[0,0]", true);
  Restore("004004.DIR", "[0,0]");
  Put("A.TXT", Bytes{'a', '\n'});
  for (const char* rsx : {"[3,3]", "[4,4]"}) {
    EXPECT_EQ(Restore("A.TXT", rsx), "\t    Text files restored: \n" + Line("A.TXT", "1", rsx)) << rsx;
    EXPECT_EQ(CopyOut((std::string(rsx) + "A.TXT").c_str(), false)["A.TXT"], (Bytes{'a', '\r', '\n'}));
    EXPECT_EQ(Ufd(rsx), std::string("Directory ") + rsx + " already exists \n");
  }
  EXPECT_VOLUME_CONSISTENT();
}

// A directory whose header gives its end of file as block 0 (as an earlier
// restore of an empty file left it) is empty: its first entry goes to
// block 1.
TEST_F(RestoreTest, DirectoryEndingAtBlockZeroTakesEntries) {
  Fresh();
  Put("003003.DIR", {});
  Restore("003003.DIR", "[0,0]", true);
  const int fnum = Found("[0,0]003003.DIR;1").fhid[0];
  // The header of file n is block 2 + n on a fresh volume.
  uint8_t* h = image->bytes.data() + 512 * static_cast<size_t>(2 + fnum);
  Put16(h, hdr::kEfbk, 0);
  Put16(h, hdr::kCksm, SumWords(h, hdr::kCksmWords));
  ASSERT_EQ(Found("[0,0]003003.DIR;1").efbk, 0);
  Put("A.TXT", Bytes{'a', '\n'});
  Put("B.TXT", Bytes{'b', '\n'});
  EXPECT_EQ(Restore("*.TXT", "[3,3]"),
            "\t    Text files restored: \n" + Line("A.TXT", "1", "[3,3]") + Line("B.TXT", "1", "[3,3]"));
  EXPECT_VOLUME_CONSISTENT();
  const RSXFILE d = Found("[0,0]003003.DIR;1");
  EXPECT_EQ(d.efbk, 2);
  EXPECT_EQ(d.ffby, 0);
  EXPECT_EQ(CopyOut("[3,3]*.TXT", false).size(), 2u);
}

// No version above 32767 is made: RSX reads version 0 as the latest and
// the versions above 32767 as negative.  The refusal writes nothing.
TEST_F(RestoreTest, NoVersionAbove32767) {
  VolumeBuilder b;
  int d = b.Dir("002002");
  b.File(d, FileDesc("A", "TXT", 32766).Text({"x"}).Contiguous());
  b.File(d, FileDesc("B", "TXT", 32767).Text({"x"}).Contiguous());
  b.File(d, FileDesc("C", "TXT", 65535).Text({"x"}).Contiguous());
  b.Build();
  b.Connect();
  image = b.data();
  for (const char* n : {"A.TXT", "B.TXT", "C.TXT"}) Put(n, Bytes{'n', '\n'});
  EXPECT_EQ(Restore("A.TXT"), "\t    Text files restored: \n" + Line("A.TXT", "32767"));
  const std::vector<uint8_t> before = image->bytes;
  const long writes = image->writes;
  for (const char* n : {"A.TXT", "B.TXT", "C.TXT"}) {
    EXPECT_EQ(Restore(n), "\t    Text files restored: \nVersion number is too large \nNo files restored\n") << n;
  }
  EXPECT_EQ(image->writes, writes);
  EXPECT_EQ(image->bytes, before);
  EXPECT_VOLUME_CONSISTENT();
}

// The last file's truncation fails: the command must say so.
TEST_F(RestoreTest, FailedFinalTruncationIsReported) {
  Fresh();
  Ufd("[2,2]");
  Put("A.TXT", Bytes{'a', '\n'});
  Restore("A.TXT");  // the directory has its blocks
  const std::vector<uint8_t> before = image->bytes;
  long start = image->writes;
  Restore("A.TXT");
  const long last = image->writes;  // the bitmap write of the final truncation
  image->bytes = before;
  image->writes = start;
  image->fail_write = last;
  EXPECT_EQ(Restore("A.TXT"),
            "\t    Text files restored: \n" + Line("A.TXT", "2") + "Invalid LBN \nMay be not RSX disk \n");
  // Nothing was to be given back: the volume is whole even so.
  image->fail_write = 0;
  EXPECT_VOLUME_CONSISTENT();
}

}  // namespace
}  // namespace quillon
