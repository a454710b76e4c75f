// The volumes this program reads but does not write, those of a cluster
// factor other than 1: each write is refused with its message before
// anything reaches the volume.  Volumes of several storage-bitmap blocks and
// files whose map continues in extension headers, as RSX writes them, are
// written as any other.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/memfile.h"
#include "tests/support/ods1_generator.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

constexpr CheckOptions kRsxRules = {.entries = true, .stale_entries = true, .program_habits = false};

class WriteRefusalTest : public TempDirTest {
 protected:
  void TearDown() override {
    DisconnectImage();
    TempDirTest::TearDown();
  }
  void Make(const GenShape& shape) {
    image = std::make_shared<MemData>();
    manifest = GenerateVolume(shape, &image->bytes);
    ConnectMemoryImage(image);
  }

  FakeConsole con;
  std::shared_ptr<MemData> image;
  Manifest manifest;
};

struct Write {
  const char* what;
  std::function<void()> run;
  std::string refused;  // what the command prints after the refusal's message
};

const std::vector<Write>& Writes() {
  static const std::vector<Write> writes = {
      {"R", [] { DOS_RESTORE(0, kVirtual, "[1,1]", "NEW.TXT", 0); }, "No files restored\n"},
      {"R/B", [] { DOS_RESTORE(0, kVirtual, "[1,1]", "NEW.TXT", 1); }, "No files restored\n"},
      {"U", [] { RSX_UFD(0, kVirtual, "[7,7]"); }, ""},
      {"E", [] { RSX_DEL(0, kVirtual, "[1,1]README.TXT;1", 1); }, ""},
      {"E of a wildcard", [] { RSX_DEL(0, kVirtual, "[*,*]*.*;*", 1); }, ""},
  };
  return writes;
}

TEST_F(WriteRefusalTest, EveryWriteIsRefusedOnVolumesOfClusters) {
  Put("NEW.TXT", Bytes{'A', '\n'});
  GenShape clustered = FullShape(8000);
  clustered.cluster = 2;  // 4000 clusters: one bitmap block
  const struct {
    const char* what;
    GenShape shape;
    std::string message;
  } volumes[] = {
      {"cluster factor 2", clustered, "Volume cluster factor not 1, cannot write \n"},
  };
  for (const auto& v : volumes) {
    Make(v.shape);
    for (const Write& w : Writes()) {
      con.keys = {'Y', 'G'};
      const Bytes before = image->bytes;
      w.run();
      EXPECT_EQ(con.Take(), v.message + w.refused) << v.what << ": " << w.what;
      EXPECT_EQ(image->writes, 0) << v.what << ": " << w.what;
      EXPECT_TRUE(image->bytes == before) << v.what << ": " << w.what;
    }
  }
}

// What RSX wrote, on a volume of five bitmap blocks and on one of a single
// bitmap block: restores, directories and deletions, a file whose map runs
// through three headers among them, leave it as consistent as RSX did, and
// the deletion gives back every segment's blocks and headers.
TEST_F(WriteRefusalTest, VolumesAndChainsRsxWroteAreWritten) {
  Put("NEW.TXT", Bytes{'A', '\n'});
  for (uint32_t size : {20480u, 4000u}) {
    Make(FullShape(size));
    const ManifestFile* chained = manifest.Find("[1,2]SHORTCHN.TXT;1");
    ASSERT_NE(chained, nullptr);
    ASSERT_EQ(chained->extensions.size(), 2u);
    RSX_DEL(0, kVirtual, "[1,2]SHORTCHN.TXT;1", 0);
    EXPECT_EQ(con.Take(), "\t\tFiles deleted:\n :[1,2]       SHORTCHN .TXT;1      \n") << size;
    VolumeReport r = CheckVolume(image->bytes, kRsxRules);
    EXPECT_TRUE(r.problems.empty()) << size << Describe(r);
    EXPECT_EQ(r.used_headers, manifest.used_headers - 3) << size;
    EXPECT_EQ(r.extension_headers, manifest.extension_headers - 2) << size;
    EXPECT_EQ(r.free_blocks, manifest.free_blocks + chained->allocated) << size;

    DOS_RESTORE(0, kVirtual, "[1,2]", "NEW.TXT", 0);
    RSX_UFD(0, kVirtual, "[7,7]");
    RSX_DEL(0, kVirtual, "[1,1]TASK.TSK;1", 0);
    con.Take();
    r = CheckVolume(image->bytes, kRsxRules);
    EXPECT_TRUE(r.problems.empty()) << size << Describe(r);
    EXPECT_EQ(r.used_headers, manifest.used_headers - 3 + 2 - 1) << size;
  }
}

}  // namespace
}  // namespace quillon
