// A real block device in the place of drive A:: a loop device over a file of
// the test, which stands for the medium.  R/D must have put every block on
// the medium when it returns, while the program still holds the drive open,
// and D must read the medium as it is now, after its contents changed
// beneath the drive.  Needs root and loop devices; skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "platform/diskette.h"
#include "tests/support/fake_console.h"
#include "tests/support/sample_volume.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

constexpr int kBlocks = 800;  // SSDD: block n is sector n of the device

// The output of `command`, and whether it ended with status 0.
bool Shell(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return false;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) *out += buf;
  return pclose(p) == 0;
}

class LoopDriveTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "attaching a loop device needs root";
    if (!std::filesystem::exists("/dev/loop-control")) GTEST_SKIP() << "no loop devices here";
    Put("medium.img", Bytes(kBlocks * 512));
    std::string out;
    if (!Shell("losetup -f --show " + dir + "/medium.img 2>&1", &out) || out.empty()) {
      GTEST_SKIP() << "no loop device to be had: " << out;
    }
    loop = out.substr(0, out.find('\n'));
    SetDiskette(nullptr);
    SetDriveNode(0, loop);
  }
  void TearDown() override {
    ReleaseDrives();
    SetDriveNode(0, "");
    if (!loop.empty()) {
      std::string out;
      EXPECT_TRUE(Shell("losetup -d " + loop + " 2>&1", &out)) << out;
    }
    TempDirTest::TearDown();
  }
  // The medium as it is now, read past the loop device.
  Bytes Medium() const {
    Bytes b(kBlocks * 512);
    const int fd = open((dir + "/medium.img").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pread(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
    close(fd);
    return b;
  }
  // Replaces the medium's contents without the loop device.
  void ChangeMedium(const Bytes& b) const {
    const int fd = open((dir + "/medium.img").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
    close(fd);
  }

  std::string loop;
  FakeConsole con;
};

TEST_F(LoopDriveTest, RestoredImageIsOnTheMediumAndChangesAreSeen) {
  VolumeBuilder sample;
  BuildSample(sample);
  Put("IMAGE.DSK", sample.bytes());
  con.keys = {'Y'};
  DC_DOSRSX(0, kSsdd, "IMAGE.DSK");
  const std::string copied = con.Take();
  EXPECT_EQ(copied.find("Error"), std::string::npos) << copied;
  // The drive is still open: nothing waits in memory to be written later.
  EXPECT_TRUE(Medium() == sample.bytes());

  RSX_DIR(0, kSsdd, "[*,*]*.*;*", "");
  EXPECT_NE(con.Take().find(SampleListing('A')), std::string::npos);

  // Another volume on the medium: the next listing shows it, not the blocks
  // the last one read.
  VolumeBuilder other(kBlocks);
  const int d = other.Dir("003003");
  other.File(d, FileDesc("CHANGED", "TXT").Text({"new"}));
  other.Build();
  ChangeMedium(other.bytes());
  RSX_DIR(0, kSsdd, "[*,*]*.*;*", "");
  const std::string listing = con.Take();
  EXPECT_NE(listing.find("RSX-11M diskette directory  A:[3,3]"), std::string::npos) << listing;
  EXPECT_NE(listing.find("CHANGED  .TXT;1"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("[1,54]"), std::string::npos) << listing;
}

}  // namespace
}  // namespace quillon
