// Failed writes where the index file grows and where a map runs on in
// extension headers: each write of the command fails in turn, and what the
// command leaves must still mount and hold nothing but the states its order
// of writes allows (blocks taken that no header holds yet, a header taken
// without its entry, an extension header not yet named by the header before
// it, ...).  Files that were there before read as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/memfile.h"
#include "tests/support/temp_dir.h"
#include "volume/mount.h"

namespace quillon {
namespace {

// Checker lines a failure between two writes may leave.
const char* const kAllowed[] = {
    R"(block \d+ marked in use but no file owns it)",
    R"(file \d+ is named by 0 directory entries)",
    R"(file \d+: header (carries file number 0|checksum wrong))",
    R"(file \d+: free but header carries file number \d+)",
    R"(file \d+: end of file \(\d+, \d+\) does not fit its allocation)",
    R"(file \d+: keeps \d+ blocks past its data)",
    R"(file \d+: extension header no chain reaches)",
};

std::string Unexplained(const VolumeReport& r, const std::vector<std::string>& before) {
  std::string s;
  for (const std::string& p : r.problems) {
    bool explained = false;
    for (const std::string& b : before) explained = explained || p == b;
    for (const char* a : kAllowed) explained = explained || std::regex_match(p, std::regex(a));
    if (!explained) s += p + "\n";
  }
  return s;
}

class LargeFaultTest : public TempDirTest {
 protected:
  void TearDown() override {
    DisconnectImage();
    TempDirTest::TearDown();
  }
  // Runs `command` on a copy of `base` with write k failing, for k from 1
  // until a run completes without reaching its failure; each result must
  // mount and be explained.  Returns the number of runs.
  int EveryWriteFails(const Bytes& base, const std::function<void()>& command) {
    const std::vector<std::string> before = CheckVolume(base).problems;
    for (long k = 1;; ++k) {
      auto image = std::make_shared<MemData>();
      image->bytes = base;
      image->fail_write = k;
      ConnectMemoryImage(image);
      command();
      con.Take();
      const bool reached = image->writes >= k;
      image->fail_write = 0;
      EXPECT_EQ(RSXINIT(0, kVirtual), 0) << "write " << k;
      const VolumeReport r = CheckVolume(image->bytes);
      EXPECT_EQ(Unexplained(r, before), "") << "write " << k;
      DisconnectImage();
      if (!reached) return static_cast<int>(k);
    }
  }

  FakeConsole con;
};

TEST_F(LargeFaultTest, GrowingTheIndexFileStopsAtAnyWriteInAState) {
  std::ifstream in(std::string(QUILLON_SOURCE_DIR) + "/../shared/fixtures/volumes/rsx20f-c.dsk", std::ios::binary);
  if (!in) GTEST_SKIP() << "fixture volume not present";
  const Bytes base(std::istreambuf_iterator<char>(in), {});
  for (int i = 1; i <= 12; ++i) Put("S" + std::to_string(i) + ".DAT", Bytes(static_cast<size_t>(90 * i), 7));
  const int runs = EveryWriteFails(base, [] { DOS_RESTORE(0, kVirtual, "[5,5]", "S*.DAT", 1); });
  EXPECT_GT(runs, 30);
}

TEST_F(LargeFaultTest, ExtensionHeadersStopAtAnyWriteInAState) {
  // An RL02 volume with 120 holes of one block, then a file of 130 blocks
  // that needs two headers.
  auto image = std::make_shared<MemData>();
  image->bytes.assign(20480u * kBlockSize, 0);
  ConnectMemoryImage(image);
  con.keys = {'Y'};
  RSXINID(0, kVirtual, "");
  RSX_UFD(0, kVirtual, "[1,1]");
  std::filesystem::create_directory("F");
  for (int i = 0; i < 240; ++i) Put("F/F" + std::to_string(i) + ".DAT", Bytes(300, static_cast<uint8_t>(i)));
  DOS_RESTORE(0, kVirtual, "[1,1]", "F\\*.DAT", 1);
  for (int i = 1; i < 240; i += 2) {
    const std::string spec = "[1,1]F" + std::to_string(i) + ".DAT;1";
    RSX_DEL(0, kVirtual, spec.c_str(), 0);
  }
  con.Take();
  const Bytes holes = image->bytes;
  DisconnectImage();
  ASSERT_TRUE(CheckVolume(holes).problems.empty()) << Describe(CheckVolume(holes));
  Put("FRAG.DAT", Pattern(130, 3));
  EXPECT_GT(EveryWriteFails(holes, [] { DOS_RESTORE(0, kVirtual, "[1,1]", "FRAG.DAT", 1); }), 130);

  auto done = std::make_shared<MemData>();
  done->bytes = holes;
  ConnectMemoryImage(done);
  DOS_RESTORE(0, kVirtual, "[1,1]", "FRAG.DAT", 1);
  con.Take();
  const VolumeReport r = CheckVolume(done->bytes);
  ASSERT_EQ(r.extension_headers, 1) << Describe(r);
  const Bytes frag = done->bytes;
  DisconnectImage();
  EXPECT_GT(EveryWriteFails(frag, [] { RSX_DEL(0, kVirtual, "[1,1]FRAG.DAT;1", 0); }), 5);
}

// F's count of free headers and of headers in use.
std::pair<long, long> HeaderCounts(FakeConsole& con) {
  con.Take();
  RSX_FREE(0, kVirtual);
  const std::string out = con.Take();
  long hfree = -1, hused = -1;
  const size_t at = out.find("file headers are free");
  if (at != std::string::npos) std::sscanf(out.c_str() + out.rfind('\n', at) + 1, "%ld. file headers are free, %ld.", &hfree, &hused);
  return {hfree, hused};
}

// Directories [2,1], [2,2], ... (octal) of the files of host directory
// `host`, from directory `first` on, `dirs` of them.
void FillDirectories(int first, int dirs, const char* host) {
  for (int d = first; d < first + dirs; ++d) {
    char uic[16];
    std::snprintf(uic, sizeof uic, "[2,%o]", d);
    RSX_UFD(0, kVirtual, uic);
    DOS_RESTORE(0, kVirtual, uic, host, 1);
  }
}

// A volume of 26000 headers, of which its index file maps 25593 at first in
// a first header that is full: files are created until every header is in
// use, the index file's map running on in an extension header, and each
// write of the create that adds it may fail.
TEST_F(LargeFaultTest, IndexFileRunsOnInExtensionHeadersUntilEveryHeaderIsUsed) {
  auto image = std::make_shared<MemData>();
  image->bytes.assign(60000u * kBlockSize, 0);
  ConnectMemoryImage(image);
  con.keys = {'Y'};
  RSXINID(0, kVirtual, "26000");
  std::filesystem::create_directory("H");
  std::filesystem::create_directory("P");
  for (int i = 0; i < 250; ++i) Put("H/F" + std::to_string(i) + ".DAT", Bytes(512, static_cast<uint8_t>(i)));
  for (int i = 0; i < 235; ++i) Put("P/F" + std::to_string(i) + ".DAT", Bytes(512, static_cast<uint8_t>(i)));
  // 5 + 101 x 251 + 236 headers: the next one is the last the index file maps.
  FillDirectories(1, 101, "H\\*.*");
  FillDirectories(102, 1, "P\\*.*");
  ASSERT_EQ(HeaderCounts(con), std::make_pair(26000L - 25592L, 25592L));
  const Bytes base = image->bytes;
  DisconnectImage();
  ASSERT_TRUE(CheckVolume(base).problems.empty()) << Describe(CheckVolume(base));
  std::filesystem::create_directory("TWO");
  Put("TWO/A.DAT", Bytes(512, 1));
  Put("TWO/B.DAT", Bytes(512, 2));
  EXPECT_GT(EveryWriteFails(base, [] { DOS_RESTORE(0, kVirtual, "[2,146]", "TWO\\*.*", 1); }), 20);

  // Every header: those left take the files of two more directories.
  image->bytes = base;
  ConnectMemoryImage(image);
  FillDirectories(103, 2, "H\\*.*");
  EXPECT_EQ(HeaderCounts(con).first, 0);
  VolumeReport r = CheckVolume(image->bytes);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.used_headers, 26000);
  EXPECT_EQ(r.extension_headers, 1);
  // E gives them back; the index file keeps its extension header.
  RSX_DEL(0, kVirtual, "[2,*]*.*;*", 0);
  EXPECT_EQ(HeaderCounts(con).second, 5 + 104 + 1);
  r = CheckVolume(image->bytes);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
}

}  // namespace
}  // namespace quillon
