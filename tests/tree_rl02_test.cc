// The RSX-11M-PLUS system disk through a host tree and back onto a blank
// RL02: every file of every directory comes back with its contents, name,
// version, record attributes, dates, owner and protection, compared header
// by header through the independent reader of tests/support/checker.h.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/tree_walk.h"
#include "device/blockdev.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/fresh_volume.h"
#include "tests/support/memfile.h"
#include "tests/support/temp_dir.h"
#include "volume/layout.h"

namespace quillon {
namespace {

constexpr int kRl02Blocks = 20480;
constexpr CheckOptions kRsxRules = {.entries = true, .program_habits = false};

class TreeRl02Test : public TempDirTest {
 protected:
  void TearDown() override {
    SetFixedClock(nullptr);
    DisconnectImage();
    TempDirTest::TearDown();
  }
  FakeConsole con;
};

// The bytes of block `vbn` of the file whose extents are `e`, in `image`.
const uint8_t* BlockOf(const Bytes& image, const CheckedEntry& e, int64_t vbn) {
  for (const auto& [first, count] : e.extents) {
    if (vbn <= count) return &image[static_cast<size_t>(first + vbn - 1) * kBlockSize];
    vbn -= count;
  }
  return nullptr;
}

// What a file holds up to its end of file.
Bytes Contents(const Bytes& image, const CheckedEntry& e) {
  Bytes out;
  for (int64_t v = 1; v < e.efbk || (v == e.efbk && e.ffby != 0); ++v) {
    const uint8_t* b = BlockOf(image, e, v);
    if (b == nullptr) break;
    out.insert(out.end(), b, b + (v == e.efbk ? e.ffby : kBlockSize));
  }
  return out;
}

// The header of file `fnum`: block header0 + fnum of the index file.
const uint8_t* HeaderOf(const Bytes& image, const VolumeReport& r, int64_t fnum) {
  for (const CheckedEntry& e : r.entries)
    if (e.fnum == 1) return BlockOf(image, e, r.ibsz + 2 + fnum);
  return nullptr;
}

// The live files of every directory but the master directory, by directory
// and name.
std::map<std::string, const CheckedEntry*> Files(const VolumeReport& r) {
  std::map<std::string, const CheckedEntry*> out;
  for (const CheckedEntry& e : r.entries)
    if (e.dir != "000000") out[e.dir + " " + e.name] = &e;
  return out;
}

// The program's own listing of every directory, each directory's lines as
// a set: a restore puts the files into a directory in another order.
std::map<std::string, std::multiset<std::string>> Listing(FakeConsole& con) {
  RSX_DIR(0, kVirtual, "[*]*.*;*", "");
  std::map<std::string, std::multiset<std::string>> out;
  std::istringstream in(con.Take());
  std::string line, heading;
  while (std::getline(in, line)) {
    if (line.find("directory") != std::string::npos) heading = line;
    else if (line.rfind("Total", 0) == 0) out["(all)"].insert(line);  // after the last directory
    else if (!line.empty()) out[heading].insert(line);
  }
  return out;
}

TEST_F(TreeRl02Test, SystemDiskThroughATreeAndBack) {
  const std::string gz = QUILLON_SOURCE_DIR "/../shared/fixtures/rsx/rsx11mp46-rl02pg.rl02.gz";
  if (!std::filesystem::exists(gz)) GTEST_SKIP() << "RSX system disk not present";
  if (std::system(("gunzip -c '" + gz + "' > rl02.dsk 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "gunzip failed";
  auto original = std::make_shared<MemData>();
  original->bytes = Get("rl02.dsk");
  ConnectMemoryImage(original);
  RSX_TREE_COPY(0, kVirtual, "[*]*.*;*", "T\\", 1);
  EXPECT_EQ(con.Take().find("error"), std::string::npos);
  // The highest versions in text mode: text as host lines, the rest as it is.
  RSX_TREE_COPY(0, kVirtual, "[*]*.*", "S\\", 0);
  con.Take();
  const Bytes startup = Get("S/001002/STARTUP.CMD");
  EXPECT_EQ(std::string(startup.begin(), startup.begin() + 26), ".;\tTitle:\t STARTUP.CMD\r\n.;");
  EXPECT_EQ(Get("S/001001/DAPRES.TSK"), Get("T/001001/DAPRES.TSK;1"));
  EXPECT_EQ(std::filesystem::exists("S/USER"), true);
  const auto listed = Listing(con);

  // As many headers as the original holds room for: with every header of
  // the default count standing in the index file the disk's files do not fit.
  auto copy = NewVolume(con, kRl02Blocks, "700");
  DOS_TREE_RESTORE(0, kVirtual, "[0,0]", "T", 1);
  const std::string out = con.Take();
  EXPECT_EQ(out.find("No files restored"), std::string::npos);
  // Names, versions, sizes, contiguity and dates as the program lists them.
  const auto relisted = Listing(con);
  EXPECT_GT(listed.size(), 10u);
  for (const auto& [heading, lines] : listed) {
    const auto it = relisted.find(heading);
    ASSERT_TRUE(it != relisted.end()) << heading;
    std::vector<std::string> differ;
    std::set_symmetric_difference(lines.begin(), lines.end(), it->second.begin(), it->second.end(),
                                  std::back_inserter(differ));
    EXPECT_TRUE(differ.empty()) << heading << ": " << ::testing::PrintToString(differ);
  }
  EXPECT_EQ(relisted.size(), listed.size());

  const VolumeReport before = CheckVolume(original->bytes, kRsxRules);
  const VolumeReport after = CheckVolume(copy->bytes, kRsxRules);
  EXPECT_TRUE(after.problems.empty()) << Describe(after);
  const auto was = Files(before), is = Files(after);
  ASSERT_EQ(was.size(), 573u);  // every file version of every directory
  ASSERT_EQ(is.size(), was.size());
  for (const auto& [key, e] : was) {
    ASSERT_TRUE(is.count(key)) << key;
    const CheckedEntry& n = *is.at(key);
    EXPECT_EQ(Contents(copy->bytes, n), Contents(original->bytes, *e)) << key;
    EXPECT_EQ(n.efbk, e->efbk) << key;
    EXPECT_EQ(n.ffby, e->ffby) << key;
    EXPECT_EQ(n.ucha & hdr::kContiguous, e->ucha & hdr::kContiguous) << key;
    const uint8_t* h0 = HeaderOf(original->bytes, before, e->fnum);
    const uint8_t* h1 = HeaderOf(copy->bytes, after, n.fnum);
    ASSERT_TRUE(h0 != nullptr && h1 != nullptr) << key;
    // Owner, protection; record type, attributes, size; the rest of the
    // user attribute area; revision count, dates and times.
    EXPECT_EQ(std::memcmp(h0 + hdr::kProg, h1 + hdr::kProg, 4), 0) << key;
    EXPECT_EQ(std::memcmp(h0 + hdr::kRtyp, h1 + hdr::kRtyp, 4), 0) << key;
    EXPECT_EQ(std::memcmp(h0 + hdr::kFfby + 2, h1 + hdr::kFfby + 2, hdr::kUfat + hdr::kUfatSize - hdr::kFfby - 2), 0)
        << key;
    EXPECT_EQ(std::memcmp(h0 + hdr::kRvno, h1 + hdr::kRvno, hdr::kExdt - hdr::kRvno), 0) << key;
  }
}

}  // namespace
}  // namespace quillon
