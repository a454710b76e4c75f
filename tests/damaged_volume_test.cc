// Damaged volumes: every byte of the structures the reading commands rely
// on, set to extreme values in turn (checksums made right again, so the
// damage gets past them), must give output or a message and end, never a
// crash or an endless loop.
#include <gtest/gtest.h>

#include <string>

#include "commands/commands.h"
#include "tests/support/fake_console.h"
#include "tests/support/sample_volume.h"

namespace quillon {
namespace {

// The reading commands, their output discarded.  A scan that wrapped a
// 16-bit counter would not come back.
void ReadEverything(FakeConsole& con) {
  RSX_FREE(0, kVirtual);
  RSX_DIR(0, kVirtual, "[*]*.*", "");
  RSX_DIR(0, kVirtual, "[0,0]*.*;*", "");
  char to[80] = "NUL";
  RSX_COPY(0, kVirtual, "[*]*.*;*", to, 1, 0);
  RSX_COPY(0, kVirtual, "[*]*.*", to, 0, 0);
  con.Take();
}

TEST(DamagedVolumeTest, EveryHeaderByteAtItsExtremes) {
  FakeConsole con;
  VolumeBuilder b;
  SampleVolume s = BuildSample(b);
  const std::vector<uint8_t> clean = b.bytes();
  for (int fnum : {1, 2, VolumeBuilder::kMfd, s.d154, s.two, s.macro}) {
    for (int off = 0; off < 510; ++off) {
      for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}}) {
        b.bytes() = clean;
        b.SetHeaderByte(fnum, off, v);
        b.Connect();
        ReadEverything(con);
      }
    }
  }
  DisconnectImage();
}

TEST(DamagedVolumeTest, EveryDirectoryAndHomeBlockByteAtItsExtremes) {
  FakeConsole con;
  VolumeBuilder b;
  SampleVolume s = BuildSample(b);
  const std::vector<uint8_t> clean = b.bytes();
  const int blocks[] = {1, b.DataLbn(VolumeBuilder::kMfd, 1), b.DataLbn(s.d154, 1)};
  for (int lbn : blocks) {
    for (int off = 0; off < 512; ++off) {
      for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}}) {
        b.bytes() = clean;
        b.SetByte(lbn, off, v);
        if (lbn == 1) b.FixHomeChecksums();
        b.Connect();
        ReadEverything(con);
      }
    }
  }
  DisconnectImage();
}

}  // namespace
}  // namespace quillon
