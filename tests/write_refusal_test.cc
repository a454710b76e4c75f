// The volumes this program reads but does not write: storage bitmaps of
// more than one block, a cluster factor other than 1, and on a volume it
// writes, a file whose map continues in extension headers.  Each write is
// refused with its message before anything reaches the volume; the rest of
// such a small volume is written as any other.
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

TEST_F(WriteRefusalTest, EveryWriteIsRefusedOnVolumesOfSeveralBitmapBlocksOrClusters) {
  Put("NEW.TXT", Bytes{'A', '\n'});
  GenShape clustered = FullShape(8000);
  clustered.cluster = 2;  // 4000 clusters: one bitmap block
  const struct {
    const char* what;
    GenShape shape;
    std::string message;
  } volumes[] = {
      {"five bitmap blocks", FullShape(20480), "Volume too large to write \n"},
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

// On a volume of one bitmap block the files of one header are written as on
// any other; deleting a file whose map runs through three headers is
// refused before anything is written.
TEST_F(WriteRefusalTest, FileWithExtensionHeadersIsNotDeletedOnAWritableVolume) {
  Make(FullShape(4000));
  ASSERT_EQ(manifest.bitmap_blocks, 1u);
  ASSERT_EQ(manifest.Find("[1,2]SHORTCHN.TXT;1")->extensions.size(), 2u);
  const Bytes before = image->bytes;
  RSX_DEL(0, kVirtual, "[1,2]SHORTCHN.TXT;1", 0);
  EXPECT_EQ(con.Take(), "\t\tFiles deleted:\n :[1,2]       SHORTCHN .TXT;1      \n"
                        "File has extension headers, cannot write \n");
  EXPECT_EQ(image->writes, 0);
  EXPECT_TRUE(image->bytes == before);

  Put("NEW.TXT", Bytes{'A', '\n'});
  DOS_RESTORE(0, kVirtual, "[1,2]", "NEW.TXT", 0);
  RSX_DEL(0, kVirtual, "[1,2]F001.TXT;1", 0);
  RSX_DEL(0, kVirtual, "[1,1]TASK.TSK;1", 0);
  con.Take();
  const VolumeReport r = CheckVolume(image->bytes, kRsxRules);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.used_headers, manifest.used_headers + 1 - 2);
  EXPECT_EQ(r.free_blocks, manifest.free_blocks - 1 + 1 + 20);
}

}  // namespace
}  // namespace quillon
