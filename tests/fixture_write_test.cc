// Writing on a copy of a volume that RSX itself wrote: what the program adds
// and removes must leave the volume no less consistent than RSX left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "device/codes.h"
#include "files/open.h"
#include "tests/support/volume_session.h"
#include "volume/mount.h"

namespace quillon {
namespace {

class FixtureWriteTest : public VolumeSession {
 protected:
  // The fixture, in memory, as the virtual device.
  bool Load(const char* name) {
    std::ifstream in(std::string(QUILLON_SOURCE_DIR) + "/../shared/fixtures/volumes/" + name, std::ios::binary);
    if (!in) return false;
    image = std::make_shared<MemData>();
    image->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ConnectMemoryImage(image);
    return true;
  }
  std::set<std::string> Problems(CheckOptions options = {}) const {
    VolumeReport r = CheckVolume(image->bytes, options);
    return {r.problems.begin(), r.problems.end()};
  }
};

TEST_F(FixtureWriteTest, RestoreDeleteAndCreateOnARealVolume) {
  if (!Load("rsx20f-c.dsk")) GTEST_SKIP() << "fixture volume not present";
  const std::set<std::string> before = Problems();
  EXPECT_EQ(Free(),
            "\t\t\t RSX-11M diskette  : \n"
            "    78.  blocks are free,          416.  blocks  used out of    494.\n"
            "    18.  file headers are free,     11.  headers used out of     29.\n");

  // 38 contiguous blocks and a header come back.
  EXPECT_EQ(Del("[5,5]ZAP.TSK;*", {'Y'}),
            "\t\tFiles deleted:\n :[5,5]       ZAP      .TSK;896     Y/N/G/E [N] Y\n");
  EXPECT_EQ(Free(),
            "\t\t\t RSX-11M diskette  : \n"
            "   116.  blocks are free,          378.  blocks  used out of    494.\n"
            "    19.  file headers are free,     10.  headers used out of     29.\n");

  Put("NEW.TXT", Bytes{'h', 'i', '\r', '\n'});
  Put("NEW.DAT", Pattern(40, 3));
  Put("ZAP.TSK", Pattern(30, 4));
  Restore("NEW.TXT", "[5,5]");
  Restore("*.DAT", "[5,5]", true);
  Restore("ZAP.TSK", "[5,5]", true);
  EXPECT_EQ(Ufd("[7,7]"), "");
  Restore("NEW.TXT", "[7,7]");

  const std::set<std::string> after = Problems();
  EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
      << Describe(CheckVolume(image->bytes));
  auto out = CopyOut("[5,5]*.DAT", true);
  EXPECT_EQ(out["NEW.DAT"], Pattern(40, 3));
  EXPECT_EQ(CopyOut("[5,5]ZAP.TSK", true)["ZAP.TSK"], Pattern(30, 4));
  EXPECT_EQ(CopyOut("[7,7]NEW.TXT", false)["NEW.TXT"], (Bytes{'h', 'i', '\r', '\n'}));
  const std::string listing = List("[5,5]ZAP.TSK;*");
  // The deleted version's entry names no file any more: the new one is 1.
  EXPECT_NE(listing.find("ZAP      .TSK;1          30./30     C"), std::string::npos) << listing;
  // RSX's own files are untouched.
  EXPECT_NE(List("[5,5]RSX20F.SYS").find("RSX20F   .SYS;896        60./60     C"), std::string::npos);
}

// rsx20f-c.dsk: RSX made the index file hold headers up to file 21 while the
// home block allows more.  Restoring more files than it has free headers for
// grows the index file, and leaves every file RSX wrote as it was.
TEST_F(FixtureWriteTest, RestoresGrowTheIndexFile) {
  if (!Load("rsx20f-c.dsk")) GTEST_SKIP() << "fixture volume not present";
  const std::set<std::string> before = Problems();
  const auto files_before = CopyOut("[*,*]*.*;*", true);
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  const Vbn index_before = rsxd.index.hibk;

  // Twelve small files of 100 to 1200 bytes.
  auto small = [](int i) {
    Bytes b = Pattern(3, i);
    b.resize(static_cast<size_t>(100 * i));
    return b;
  };
  for (int i = 1; i <= 12; ++i) Put("S" + std::to_string(i) + ".DAT", small(i));
  const std::string out = Restore("S*.DAT", "[5,5]", true);
  EXPECT_EQ(out.find("full"), std::string::npos) << out;
  EXPECT_NE(out.find("S12.DAT"), std::string::npos) << out;

  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  EXPECT_GT(rsxd.index.hibk, index_before);
  const std::set<std::string> after = Problems();
  EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
      << Describe(CheckVolume(image->bytes));
  const auto restored = CopyOut("[5,5]S*.DAT", true);
  for (int i = 1; i <= 12; ++i)
    EXPECT_EQ(restored.at("S" + std::to_string(i) + ".DAT"), small(i)) << i;
  const auto files_after = CopyOut("[*,*]*.*;*", true);
  for (const auto& [name, bytes] : files_before) {
    ASSERT_TRUE(files_after.count(name)) << name;
    EXPECT_EQ(files_after.at(name), bytes) << name;
  }
}

// rsx20f-b.dsk holds a stale entry: [5,5]KL.CFG;1 names file 23, whose
// header RSX freed.  A restored file takes that header (with the next
// sequence number); the old entry must not lead to it.
TEST_F(FixtureWriteTest, StaleEntryLeadsToNoOtherFile) {
  if (!Load("rsx20f-b.dsk")) GTEST_SKIP() << "fixture volume not present";
  // RSX left the header blocks past file 23 unwritten; the checker reports
  // them, and nothing else once stale entries are allowed.
  const CheckOptions allow_stale{.entries = true, .stale_entries = true};
  const std::set<std::string> before = Problems(allow_stale);
  for (const std::string& p : before) EXPECT_NE(p.find(": free but header carries"), std::string::npos) << p;

  const Bytes text{'n', 'e', 'w', '\r', '\n'};
  Put("NEW.TXT", text);
  Restore("NEW.TXT", "[5,5]");
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  RSXFILE* f = nullptr;
  ASSERT_EQ(RSXOPEN(&f, "[5,5]NEW.TXT;1"), kOk);
  EXPECT_EQ(f->fhid[0], 23);  // the header KL.CFG;1 once had
  RSXCLOSE(f);

  // Listed once, at the end of [5,5], which is listed to its end.
  const std::string listing = List("[5,5]");
  const std::string line = "NEW      .TXT;1           1./1      C    ";
  ASSERT_NE(listing.find(line), std::string::npos) << listing;
  EXPECT_EQ(listing.find(line), listing.rfind(line)) << listing;
  EXPECT_EQ(listing.find("KL       .CFG"), std::string::npos) << listing;
  EXPECT_NE(listing.find("         240./240. blocks in 17. files\n\nTotal    240./240. blocks in 17. files\n"),
            std::string::npos)
      << listing;

  // E through the old name finds nothing and changes nothing.
  const std::vector<uint8_t> bytes = image->bytes;
  EXPECT_EQ(Del("[5,5]KL.CFG;1", {'Y'}), "\t\tFiles deleted:\n");
  EXPECT_EQ(Del("[5,5]KL.*;*", {'Y'}), "\t\tFiles deleted:\n");
  EXPECT_EQ(image->bytes, bytes);
  EXPECT_EQ(CopyOut("[5,5]NEW.TXT", false)["NEW.TXT"], text);
  EXPECT_EQ(Problems(allow_stale), before) << Describe(CheckVolume(image->bytes, allow_stale));
}

}  // namespace
}  // namespace quillon
