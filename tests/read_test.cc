// Reading variable-length records across blocks, skip marks and the end of
// file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/codes.h"
#include "files/open.h"
#include "files/records.h"
#include "tests/support/fake_console.h"
#include "tests/support/volume_builder.h"
#include "volume/mount.h"

namespace quillon {
namespace {

// Bytes with little-endian words put at given offsets.
struct Bytes {
  explicit Bytes(size_t n) : v(n, 0) {}
  // Writes the low byte first, so 508 (0x01FC) is stored as FC 01. The vector never grows, so off
  // + 1 must lie within the size given to the constructor. Returning *this lets a table entry
  // build its data in one expression.
  Bytes& W(size_t off, uint16_t w) {
    v[off] = static_cast<uint8_t>(w & 0xFF);
    v[off + 1] = static_cast<uint8_t>(w >> 8);
    return *this;
  }
  Bytes& S(size_t off, const std::string& s) {
    std::copy(s.begin(), s.end(), v.begin() + static_cast<long>(off));
    return *this;
  }
  std::vector<uint8_t> v;
};

// Each test mounts a volume holding one file and reads it through f. Tests with several cases call
// TearDown themselves before each Open, and the framework's own call then ends the last case.
class ReadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    RSXCLOSE(f);
    DisconnectImage();
  }
  // Opens the one file R.DAT made of `data` (end of file from its size unless
  // given).
  void Open(const std::vector<uint8_t>& data, int efbk = -1, int ffby = -1) {
    // The image must be built and connected before RSXINIT mounts it, and mounted before RSXOPEN
    // can find the file.
    b.File(VolumeBuilder::kMfd, FileDesc("R", "DAT").Data(data).End(efbk, ffby));
    b.Build();
    b.Connect();
    ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
    ASSERT_EQ(RSXOPEN(&f, "R.DAT"), kOk);
  }
  // Every record as text, "|" after each, then the code that ended reading.
  std::string ReadAll(word lmax = 1024) {
    std::string out;
    uint8_t buf[1100];
    // The bound turns a reader that stops advancing into a failed comparison instead of a hang.
    for (int guard = 0; guard < 100; ++guard) {
      word len = 0xBEEF;
      int j = RSXREAD(f, buf, lmax, &len);
      if (j != kOk) return out + std::to_string(j);
      // A record is followed by a NUL in the buffer, which is why a limit of lmax admits at most
      // lmax - 1 bytes.
      EXPECT_EQ(buf[len], 0);
      out += std::string(reinterpret_cast<char*>(buf), len) + "|";
    }
    return out + "endless";
  }

  FakeConsole con;
  VolumeBuilder b;
  RSXFILE* f = nullptr;
};

TEST_F(ReadTest, EmptyFileEndsAtOnce) {
  Open({});
  EXPECT_EQ(f->efbk, 1);
  EXPECT_EQ(ReadAll(), "-6");
}

// An end-of-file block of 0 marks an empty file as block 1, byte 0 does
// (RSX leaves CORIMG.SYS so), whatever its blocks hold.
TEST_F(ReadTest, EndOfFileBlockZeroIsAnEmptyFile) {
  for (int ffby : {0, 10}) {
    ReadTest::TearDown();
    // A fresh builder, or Open would add a second R.DAT to the volume of the previous pass.
    b = VolumeBuilder();
    Open(Records({"ab"}), 0, ffby);
    EXPECT_EQ(ReadAll(), "-6") << ffby;
    EXPECT_EQ(ReadAll(), "-6") << "and again, " << ffby;
  }
}

TEST_F(ReadTest, RecordsWithPadsAndEmptyRecords) {
  Open(Records({"abc", "", "de", std::string("x\0y", 3)}));
  uint8_t buf[16];
  word len;
  ASSERT_EQ(RSXREAD(f, buf, 16, &len), kOk);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(f->rdbyt, 6);  // count, 3 bytes, pad
  ASSERT_EQ(RSXREAD(f, buf, 16, &len), kOk);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(f->rdbyt, 8);
  // The length 9 is explicit because the expected text holds a NUL inside a record.
  EXPECT_EQ(ReadAll(), std::string("de|x\0y|-6", 9));
}

TEST_F(ReadTest, SkipMarkMovesToTheNextBlock) {
  Bytes d(512 + 6);
  d.W(0, 2).S(2, "ab").W(4, 0xFFFF).S(8, "ignored").W(512, 3).S(514, "xyz");
  Open(d.v);
  EXPECT_EQ(ReadAll(), "ab|xyz|-6");
}

TEST_F(ReadTest, CountWordInTheLastWordOfABlock) {
  Bytes d(512 + 4);
  // Record one fills bytes 2 to 509, so the next count word sits at 510 and its data starts in
  // block 2.
  d.W(0, 508).W(510, 4).S(512, "tail");
  Open(d.v);
  EXPECT_EQ(ReadAll(), std::string(508, '\0') + "|tail|-6");
}

TEST_F(ReadTest, RecordEndingOnTheBlockBoundaryAtTheEndOfFile) {
  Bytes d(512);
  d.W(0, 510);
  Open(d.v);
  EXPECT_EQ(f->efbk, 2);
  EXPECT_EQ(f->ffby, 0);
  uint8_t buf[600];
  word len;
  ASSERT_EQ(RSXREAD(f, buf, 600, &len), kOk);
  // The 2-byte count and 510 data bytes use up block 1, so the position moves to block 2, byte 0,
  // which equals the end of file though no such block exists.
  EXPECT_EQ(f->rdvbn, 2);
  EXPECT_EQ(f->rdbyt, 0);
  EXPECT_EQ(RSXREAD(f, buf, 600, &len), kEndOfFile);
}

TEST_F(ReadTest, LengthLimitLeavesThePositionAtTheRecord) {
  Open(Records({std::string(9, 'n'), std::string(10, 't')}));
  // Nine bytes and the NUL fit in 10, ten bytes do not.
  EXPECT_EQ(ReadAll(10), std::string(9, 'n') + "|-7");
  EXPECT_EQ(ReadAll(10), "-7");  // the same record again
  EXPECT_EQ(ReadAll(11), std::string(10, 't') + "|-6");
}

TEST_F(ReadTest, DamagedStreamsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int efbk, ffby;
    std::string want;
  } cases[] = {
      {"negative count", Bytes(4).W(0, 0x8000).v, -1, -1, "-12"},
      {"count past the end of file", Bytes(8).W(0, 20).v, -1, -1, "-12"},
      {"count word past the end of data", Records({"ab", "cd"}), 1, 5, "ab|-12"},
      {"end of file beyond the allocation", Bytes(6).S(0, std::string("\2\0ab\xFF\xFF", 6)).v, 9, 0, "ab|-5"},
      {"end of file 65535", Bytes(512).W(0, 0xFFFF).v, 65535, 0, "-5"},
  };
  // In the third case "ab" takes bytes 0 to 3 and the end at byte 5 splits the next count word. In
  // the last two a skip mark leads to a block the file does not have, hence -5 rather than -12.
  for (const Case& c : cases) {
    ReadTest::TearDown();
    b = VolumeBuilder();
    Open(c.data, c.efbk, c.ffby);
    EXPECT_EQ(ReadAll(), c.want) << c.what;
  }
}

}  // namespace
}  // namespace quillon
