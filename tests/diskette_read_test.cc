// A volume on a simulated RX-50 diskette, its sectors stored in physical
// (interleaved) order, reads exactly as the same volume as an image file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/commands.h"
#include "tests/support/fake_console.h"
#include "tests/support/sample_volume.h"
#include "tests/support/sim_diskette.h"

namespace quillon {
namespace {

// Where an RX-50 keeps logical block n: logical track t on cylinder t + 1
// (the last one on cylinder 0), a 2:1 interleave shifted by two sectors from
// track to track.
void Rx50Place(int n, int* cyl, int* sect) {
  int t = n / 10, s = n % 10;
  *cyl = (t + 1) % 80;
  *sect = (2 * s + (s >= 5 ? 1 : 0) + 2 * (t % 5)) % 10 + 1;
}

TEST(DisketteReadTest, Rx50ListsAsTheImageDoes) {
  FakeConsole con;
  VolumeBuilder b;
  BuildSample(b);
  SimDiskette disk(Geometry{1, 10}, 80);
  disk.drive_present = 1;
  for (int n = 0; n < 800; ++n) {
    int cyl, sect;
    Rx50Place(n, &cyl, &sect);
    std::memcpy(&disk.data[disk.Offset(cyl, 0, sect)], b.Block(n), 512);
  }

  auto run = [&](int dev, int dtype) {
    RSX_FREE(dev, dtype);
    RSX_DIR(dev, dtype, "[*,*]*.*;*", "");
    char to[80] = "CON";
    RSX_COPY(dev, dtype, "[*]*.TXT", to, 0, 0);
    return con.Take();
  };
  b.Connect();
  std::string image = run(0, kVirtual);
  DisconnectImage();
  std::string diskette = run(1, kRx50);

  EXPECT_NE(diskette.find(SampleListing('B')), std::string::npos) << diskette;
  EXPECT_EQ(diskette.find("RSX-11M diskette B: \n"), 4u);
  for (size_t at = 0; (at = image.find(" :", at)) != std::string::npos; ++at) image[at] = 'B';
  EXPECT_EQ(diskette, image);
  EXPECT_EQ(disk.writes, 0);
}

}  // namespace
}  // namespace quillon
