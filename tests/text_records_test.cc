// The host text of files in every record format and carriage control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/codes.h"
#include "files/open.h"
#include "files/text_records.h"
#include "tests/support/volume_builder.h"
#include "volume/mount.h"

namespace quillon {
namespace {

using Raw = std::vector<uint8_t>;

Raw Str(const std::string& s) { return Raw(s.begin(), s.end()); }

// Variable-length records: count word, data, pad byte after an odd count.
Raw Var(const std::vector<std::string>& records) {
  Raw v;
  for (const std::string& r : records) {
    v.push_back(static_cast<uint8_t>(r.size() & 0xFF));
    v.push_back(static_cast<uint8_t>(r.size() >> 8));
    v.insert(v.end(), r.begin(), r.end());
    if (r.size() & 1) v.push_back(0);
  }
  return v;
}

// Fixed-length records laid end to end, each padded to an even size.
Raw Fixed(const std::vector<std::string>& records) {
  Raw v;
  for (const std::string& r : records) {
    v.insert(v.end(), r.begin(), r.end());
    if (r.size() & 1) v.push_back(0);
  }
  return v;
}

// A record of n bytes: `head` and dots after it.
std::string Rec(const std::string& head, size_t n) { return head + std::string(n - head.size(), '.'); }

constexpr uint8_t kUdf = 0, kFix = 1, kVar = 2, kVfc = 3, kStm = 4, kIndexed = 0x20;
constexpr uint8_t kNone = 0, kFtn = 1, kCr = 2, kPrn = 4, kBlk = 8;

struct Case {
  const char* name;
  FileDesc file;
  std::string lf;    // the text with LF line ends, or the text before the failure
  int end = kEndOfFile;  // how reading ends
};

// Lines of 41 lengths in turn, the odd ones padded, running over
// several blocks and several extents; after their end, stale records that
// are no text.  *lf is their text.
FileDesc ManyLines(std::string* lf) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    const std::string head = std::to_string(i) + ":";
    lines.push_back(Rec(head, head.size() + 1 + i % 41));
  }
  Raw data = Var(lines);
  const size_t end = data.size();
  const Raw stale = Var({"STALE", "STALE"});
  data.insert(data.end(), stale.begin(), stale.end());
  lf->clear();
  for (const std::string& l : lines) *lf += l + "\n";
  return FileDesc("ML", "TXT").Data(data).Format(kVar, kCr).Extents(3)
      .End(static_cast<int>(end / 512 + 1), static_cast<int>(end % 512));
}

// Records that end a block exactly (one odd, through its pad byte), and a
// skip mark in the middle of a block: the rest of that block is no text.
Raw BlockEnds() {
  Raw v = Var({Rec("E", 510), Rec("O", 509), "x"});
  v.insert(v.end(), {0xFF, 0xFF, 'n', 'o', 't', 0, 0, 0});
  v.resize(3 * 512, 0x11);
  const Raw next = Var({"next", "last"});
  v.insert(v.end(), next.begin(), next.end());
  return v;
}

std::vector<Case> Cases() {
  std::string many_lf;
  FileDesc many = ManyLines(&many_lf);
  // Fixed records that do not cross blocks: six of 80 bytes fill 480 bytes of
  // the first block, the seventh starts the second.
  Raw no_span = Fixed({Rec("F1", 80), Rec("F2", 80), Rec("F3", 80), Rec("F4", 80),
                       Rec("F5", 80), Rec("F6", 80)});
  no_span.resize(512, 0);
  const Raw seventh = Fixed({Rec("F7", 80)});
  no_span.insert(no_span.end(), seventh.begin(), seventh.end());
  // A variable record that does not fit in the rest of its block: its count
  // word claims more than the block holds, and the record is in the next.
  Raw var_block = Var({Rec("V1", 500)});
  var_block.insert(var_block.end(), {20, 0});
  var_block.resize(512, 0xEE);
  const Raw v2 = Var({"V2"});
  var_block.insert(var_block.end(), v2.begin(), v2.end());
  Raw bad = Var({"ok"});
  bad.insert(bad.end(), {0x00, 0x80, 'x', 'x'});
  return {
      {"fixed 80 across blocks",
       FileDesc("F80", "DAT").Data(Fixed({Rec("A", 80), Rec("B", 80), Rec("C", 80), Rec("D", 80),
                                         Rec("E", 80), Rec("F", 80), Rec("G", 80)}))
           .Format(kFix, kCr, 80),
       Rec("A", 80) + "\n" + Rec("B", 80) + "\n" + Rec("C", 80) + "\n" + Rec("D", 80) + "\n" +
           Rec("E", 80) + "\n" + Rec("F", 80) + "\n" + Rec("G", 80) + "\n"},
      {"fixed odd size", FileDesc("F5", "DAT").Data(Fixed({"ABCDE", "FGHIJ", "KLMNO"})).Format(kFix, kCr, 5),
       "ABCDE\nFGHIJ\nKLMNO\n"},
      {"fixed within blocks", FileDesc("FNS", "DAT").Data(no_span).Format(kFix, kCr | kBlk, 80),
       Rec("F1", 80) + "\n" + Rec("F2", 80) + "\n" + Rec("F3", 80) + "\n" + Rec("F4", 80) + "\n" +
           Rec("F5", 80) + "\n" + Rec("F6", 80) + "\n" + Rec("F7", 80) + "\n"},
      {"fixed cut short", FileDesc("FCS", "DAT").Data(Str("ABCDEFGH")).Format(kFix, kCr, 6), "ABCDEF\n",
       kBadFileStructure},
      {"variable implied", FileDesc("VI", "TXT").Data(Var({"hello", "", "world"})).Format(kVar, kCr),
       "hello\n\nworld\n"},
      {"variable without control", FileDesc("VN", "TXT").Data(Var({"one", "two"})).Format(kVar, kNone),
       "one\ntwo\n"},
      {"variable within blocks", FileDesc("VB", "TXT").Data(var_block).Format(kVar, kCr | kBlk),
       Rec("V1", 500) + "\nV2\n"},
      {"variable damaged", FileDesc("VD", "TXT").Data(bad).Format(kVar, kCr), "ok\n", kBadFileStructure},
      {"VFC line numbers",
       FileDesc("VL", "MAC").Data(Var({std::string("\x0A\x00", 2) + "FIRST", std::string("\x14\x00", 2) + "SECOND",
                                       std::string("\x1E\x00", 2)}))
           .Format(kVfc, kCr),
       "FIRST\nSECOND\n\n"},
      {"VFC of three control bytes",
       FileDesc("V3", "DAT").Data(Var({"123abc", "456"})).Format(kVfc, kCr, 128, 3), "abc\n\n"},
      {"FORTRAN control",
       FileDesc("FT", "LST")
           .Data(Var({" ONE", "0TWO", "1THREE", "+OVER", "$PROMPT", std::string("\0RAW", 4), "XODD", ""}))
           .Format(kVar, kFtn),
       "ONE\n\nTWO\n\fTHREE\rOVER\nPROMPTRAW\nODD\n\n"},
      {"FORTRAN form feed first", FileDesc("FF", "LST").Data(Var({"1PAGE", "0NEXT"})).Format(kVar, kFtn),
       "\fPAGE\n\nNEXT\n"},
      {"print-file control",
       FileDesc("PR", "LST")
           .Data(Var({std::string("\x01\x8D", 2) + "A", std::string("\x02\x8D", 2) + "B",
                      std::string("\x8C\x8D", 2) + "C", std::string("\x00\x00", 2) + "D",
                      std::string("\x01\x80", 2) + "E"}))
           .Format(kVfc, kPrn),
       "A\n\nB\n\fC\rD\nE\n"},
      {"stream", FileDesc("ST", "TXT").Data(Str("one\r\ntwo\nthree")).Format(kStm, kCr), "one\r\ntwo\nthree"},
      {"undefined", FileDesc("UD", "BIN").Data(Str(std::string("\x01\x02xyz\0", 6))).Format(kUdf, kNone),
       std::string("\x01\x02xyz\0", 6)},
      {"indexed", FileDesc("IX", "DAT").Data(Var({"key"})).Format(kIndexed | kVar, kCr), "", kNotSequential},
      // A damaged end of file past its block: the zeros after the record
      // are empty records up to the end of the block, then no end is found.
      {"end past the block", FileDesc("EP", "TXT").Data(Var({"abc"})).Format(kVar, kCr).End(1, 600),
       "abc\n" + std::string(253, '\n'), kBadFileStructure},
      {"record across a damaged end", FileDesc("EX", "TXT").Data(Var({Rec("R", 506), "0123456789"}))
           .Format(kVar, kCr).End(1, 600),
       Rec("R", 506) + "\n", kBadFileStructure},
      {"stream end past the block", FileDesc("SP", "TXT").Data(Str("xyz")).Format(kStm, kCr).End(1, 600),
       "xyz" + std::string(509, '\0')},
      {"lines over blocks and extents, stale records after the end", many, many_lf},
      {"records to the end of a block, a skip mark within one",
       FileDesc("BE", "TXT").Data(BlockEnds()).Format(kVar, kCr),
       Rec("E", 510) + "\n" + Rec("O", 509) + "\nx\nnext\nlast\n"},
  };
}

class TextRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Case& c : cases) b.File(VolumeBuilder::kMfd, c.file);
    b.Build();
    b.Connect();
    ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  }
  void TearDown() override { DisconnectImage(); }

  // The text of one file read in pieces of `cap` bytes, and the code that
  // ended it.
  std::string TextOf(const FileDesc& d, const TextStyle& style, size_t cap, int* end) {
    RSXFILE* f = nullptr;
    const std::string spec = d.name + "." + d.type;
    EXPECT_EQ(RSXOPEN(&f, spec.c_str()), kOk) << spec;
    if (f == nullptr) return "";
    TextRecords text(f, style);
    std::string out;
    std::vector<uint8_t> buf(cap);
    size_t got = 0;
    while ((*end = text.Read(buf.data(), cap, &got)) == kOk) out.append(buf.begin(), buf.begin() + got);
    EXPECT_EQ(text.offset(), out.size());
    EXPECT_EQ(text.Read(buf.data(), cap, &got), *end) << "the end stays";
    RSXCLOSE(f);
    return out;
  }

  std::vector<Case> cases = Cases();
  VolumeBuilder b;
};

TEST_F(TextRecordsTest, EveryFormatAndControl) {
  for (const Case& c : cases) {
    for (size_t cap : {size_t{3}, size_t{1} << 16}) {
      int end = 0;
      EXPECT_EQ(TextOf(c.file, HostText(LineEnd::kLf), cap, &end), c.lf) << c.name << ", pieces of " << cap;
      EXPECT_EQ(end, c.end) << c.name;
    }
    if (c.end != kEndOfFile) continue;
    RSXFILE* f = nullptr;
    ASSERT_EQ(RSXOPEN(&f, (c.file.name + "." + c.file.type).c_str()), kOk);
    uint64_t size = 0;
    EXPECT_EQ(TextSize(f, HostText(LineEnd::kLf), &size), kOk);
    EXPECT_EQ(size, c.lf.size()) << c.name;
    // Skipped to its middle, the text goes on from there; past its end, the
    // skip stops at the end.
    TextRecords half(f, HostText(LineEnd::kLf));
    EXPECT_EQ(half.SkipTo(size / 2), kOk);
    std::string rest;
    uint8_t piece[7];
    size_t got = 0;
    while (half.Read(piece, sizeof piece, &got) == kOk) rest.append(piece, piece + got);
    EXPECT_EQ(rest, c.lf.substr(size / 2)) << c.name;
    TextRecords past(f, HostText(LineEnd::kLf));
    EXPECT_EQ(past.SkipTo(size + 1), kEndOfFile) << c.name;
    EXPECT_EQ(past.offset(), size) << c.name;
    RSXCLOSE(f);
  }
}

TEST_F(TextRecordsTest, CrLfAndThePlainForm) {
  int end = 0;
  EXPECT_EQ(TextOf(cases[10].file, HostText(LineEnd::kCrLf), 100, &end),
            "ONE\r\n\r\nTWO\r\n\fTHREE\rOVER\r\nPROMPTRAW\r\nODD\r\n\r\n");
  // The plain form reads every file as variable-length records of fewer than
  // 1,024 bytes, one line each, whatever its attributes.
  EXPECT_EQ(TextOf(cases[8].file, PlainText(), 100, &end),
            std::string("\n\0FIRST\r\n\x14\0SECOND\r\n\x1E\0\r\n", 23));
  EXPECT_EQ(end, kEndOfFile);
  EXPECT_EQ(TextOf(cases[1].file, PlainText(), 100, &end), "");
  EXPECT_EQ(end, kRecordTooLong);
}

}  // namespace
}  // namespace quillon
