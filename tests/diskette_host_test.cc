// The host drives through their system-call seam: how a drive is opened, when
// the system's buffers of it are dropped, the aligned transfer buffer, and
// that a failed write is reported by the write itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "device/blockdev.h"
#include "device/codes.h"
#include "platform/diskette.h"
#include "shell/quillon.h"
#include "tests/support/fake_console.h"

namespace quillon {
namespace {

// What the host drives asked of the system, in order.
struct Recorder {
  std::vector<std::string> events;
  std::vector<std::pair<std::string, int>> opens;  // path and flags
  bool misaligned = false;  // a transfer's buffer was not aligned
  bool refuse_direct = false;           // at the open
  bool refuse_direct_transfer = false;  // at the first transfer
  bool read_only = false;
  int write_errno = 0;
};
Recorder* rec = nullptr;
constexpr int kDirectFd = 42, kBufferedFd = 43;

int FakeOpen(const char* path, int flags) {
  rec->opens.emplace_back(path, flags);
  if ((flags & O_DIRECT) && rec->refuse_direct) {
    errno = EINVAL;
    return -1;
  }
  if ((flags & O_ACCMODE) != O_RDONLY && rec->read_only) {
    errno = EROFS;
    return -1;
  }
  rec->events.push_back("open");
  return (flags & O_DIRECT) ? kDirectFd : kBufferedFd;
}
ssize_t FakePread(int fd, void* buf, size_t n, off_t off) {
  rec->misaligned |= reinterpret_cast<uintptr_t>(buf) % kDiskBufferAlign != 0;
  rec->events.push_back("read " + std::to_string(off));
  if (fd == kDirectFd && rec->refuse_direct_transfer) {
    errno = EINVAL;
    return -1;
  }
  std::memset(buf, 0xA5, n);
  return static_cast<ssize_t>(n);
}
ssize_t FakePwrite(int, const void* buf, size_t n, off_t off) {
  rec->misaligned |= reinterpret_cast<uintptr_t>(buf) % kDiskBufferAlign != 0;
  rec->events.push_back("write " + std::to_string(off));
  if (rec->write_errno != 0) {
    errno = rec->write_errno;
    return -1;
  }
  return static_cast<ssize_t>(n);
}
void FakeDrop(int) { rec->events.push_back("drop"); }
int FakeClose(int) {
  rec->events.push_back("close");
  return 0;
}
const DriveCalls kFake = {FakeOpen, FakePread, FakePwrite, FakeDrop, FakeClose};

class HostDriveTest : public testing::Test {
 protected:
  void SetUp() override {
    rec = &r;
    SetDiskette(nullptr);
    SetDriveCalls(&kFake);
  }
  void TearDown() override {
    SetDriveCalls(nullptr);
    SetDriveNode(1, "");
    rec = nullptr;
  }
  std::vector<std::string> Events() {
    std::vector<std::string> e;
    e.swap(r.events);
    return e;
  }
  using Events_ = std::vector<std::string>;

  Recorder r;
  const Geometry ssdd{1, 10};
  alignas(kDiskBufferAlign) uint8_t block[2 * kDiskBufferAlign] = {};
};

constexpr int kDirectSync = O_RDWR | O_SYNC | O_DIRECT | O_CLOEXEC;

TEST_F(HostDriveTest, OpensForDirectSynchronousTransfersOncePerCommand) {
  Diskette& d = Floppy();
  // A caller's buffer off the alignment goes through an aligned one.
  uint8_t* odd = block + 1;
  EXPECT_EQ(d.ReadSector(0, ssdd, 0, 0, 1, odd), kBiosOk);
  EXPECT_EQ(odd[0], 0xA5);
  EXPECT_EQ(odd[511], 0xA5);
  EXPECT_EQ(block[512 + 1], 0);
  EXPECT_EQ(d.WriteSector(0, ssdd, 1, 0, 3, odd), kBiosOk);
  EXPECT_EQ(d.ReadSector(0, ssdd, 2, 0, 10, block), kBiosOk);
  EXPECT_FALSE(r.misaligned);
  ASSERT_EQ(r.opens.size(), 1u);
  EXPECT_EQ(r.opens[0].first, "/dev/fd0");
  EXPECT_EQ(r.opens[0].second, kDirectSync);
  // Opened once, its buffers dropped before the first transfer.
  EXPECT_EQ(Events(), (Events_{"open", "drop", "read 0", "write 6144", "read 14848"}));

  // The next command opens the drive afresh.
  ReleaseDrives();
  EXPECT_EQ(d.ReadSector(0, ssdd, 0, 0, 2, block), kBiosOk);
  EXPECT_EQ(Events(), (Events_{"close", "open", "drop", "read 512"}));

  // A drive pointed at another node.
  SetDriveNode(1, "/dev/loop7");
  EXPECT_EQ(d.ReadSector(1, ssdd, 0, 0, 1, block), kBiosOk);
  EXPECT_EQ(r.opens.back().first, "/dev/loop7");
}

TEST_F(HostDriveTest, WithoutDirectTransfersStaysSynchronousAndDropsBuffers) {
  r.refuse_direct = true;
  EXPECT_EQ(Floppy().ReadSector(0, ssdd, 0, 0, 1, block), kBiosOk);
  ASSERT_EQ(r.opens.size(), 2u);
  EXPECT_EQ(r.opens[0].second, kDirectSync);
  EXPECT_EQ(r.opens[1].second, O_RDWR | O_SYNC | O_CLOEXEC);
  EXPECT_EQ(Events(), (Events_{"open", "drop", "read 0"}));
}

// A device that opens for direct transfers but refuses them (sectors larger
// than 512 bytes): the next attempt opens it without.
TEST_F(HostDriveTest, RefusedDirectTransferIsRetriedWithout) {
  r.refuse_direct_transfer = true;
  EXPECT_EQ(RSXRLBN(0, kSsdd, 0, block), kOk);
  EXPECT_EQ(block[0], 0xA5);
  ASSERT_EQ(r.opens.size(), 2u);
  EXPECT_EQ(r.opens[0].second, kDirectSync);
  EXPECT_EQ(r.opens[1].second, O_RDWR | O_SYNC | O_CLOEXEC);
  EXPECT_EQ(Events(), (Events_{"open", "drop", "read 0", "close", "open", "drop", "read 0"}));
}

TEST_F(HostDriveTest, ReadOnlyMediumRefusesWritesWithoutTrying) {
  r.read_only = true;
  EXPECT_EQ(Floppy().WriteSector(0, ssdd, 0, 0, 1, block), kBiosWriteProtected);
  ASSERT_EQ(r.opens.size(), 2u);
  EXPECT_EQ(r.opens[1].second, O_RDONLY | O_SYNC | O_DIRECT | O_CLOEXEC);
  EXPECT_EQ(Events(), (Events_{"open", "drop"}));
}

// The write's own result is the failure: four attempts, a fresh open after
// each reset, and the status reaches the caller of the block write.
TEST_F(HostDriveTest, FailedWriteIsReportedByTheWrite) {
  r.write_errno = EIO;
  EXPECT_EQ(RSXWLBN(0, kSsdd, 3, block), kBiosSectorNotFound);
  const Events_ once = {"open", "drop", "write 1536", "close"};
  Events_ want;
  for (int i = 0; i < 4; ++i) want.insert(want.end(), once.begin(), once.end());
  want.pop_back();  // no reset after the last attempt
  EXPECT_EQ(Events(), want);
}

// The shell releases the drives before every command, so each command's
// first transfer opens the drive again.
TEST_F(HostDriveTest, EveryCommandOpensTheDriveAfresh) {
  FakeConsole con;
  con.lines = {"S", "F", "F"};
  std::string prog = "quillon";
  char* argv[] = {prog.data(), nullptr};
  QuillonMain(1, argv);
  signal(SIGINT, SIG_DFL);
  int opens = 0, drops = 0;
  for (const std::string& e : Events()) {
    opens += e == "open";
    drops += e == "drop";
  }
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(drops, 2);
}

}  // namespace
}  // namespace quillon
