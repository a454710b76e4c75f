// Every header of the largest volume in use: I's default count on 1,044,480
// blocks is 65280 headers, of which the index file's first header maps only
// 25584; files are created until the index file is full, its map running on
// in extension headers, and deleting them gives every header back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/commands.h"
#include "device/codes.h"
#include "files/open.h"
#include "platform/clock.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/fresh_volume.h"
#include "tests/support/sparse_image.h"
#include "volume/bytes.h"
#include "volume/layout.h"
#include "volume/mount.h"

namespace quillon {
namespace {

constexpr int kBlocks = 1044480;
constexpr int kHeaders = 65280;
constexpr int kSystemFiles = 5;
constexpr int kDirectories = 8;

// Empty files [2,1]F1.DAT ... [2,1]F8200.DAT, then as many in [2,2], and
// so on, until a create fails; returns the files created, the failure in
// *code.  One command: each directory is read once, then remembered.
int CreateUntilFull(int* code) {
  EXPECT_EQ(RSXINIT(0, kVirtual), kOk);
  constexpr int kPerDirectory = 8200;
  int n = 0;
  for (int d = 1; d <= kDirectories; ++d) {
    for (int i = 1; i <= kPerDirectory || d == kDirectories; ++i, ++n) {
      char spec[40];
      std::snprintf(spec, sizeof spec, "[2,%o]F%d.DAT", d, i);
      RSXFILE* f = nullptr;
      *code = RSXOPENW(&f, spec);
      if (*code != kOk) return n;
      RSXCLOSE(f);
    }
  }
  return n;
}

// The extension file number in the index file's own first header, which
// follows the index bitmap.
word IndexFileExtension(const SparseData& d) {
  const auto& home = d.written.at(kHomeLbn);
  const uint32_t iblb = GetDouble(home.data(), home::kIblbHi);
  return Get16(d.written.at(iblb + Get16(home.data(), home::kIbsz)).data(), hdr::kEfnu);
}

TEST(EveryHeaderTest, LargestVolumeUsesEveryDefaultHeaderAndGetsThemBack) {
  SetFixedClock(&kTestTime);
  auto image = ConnectSparseImage(kBlocks);
  FakeConsole con;
  con.keys = {'Y'};
  RSXINID(0, kVirtual, "");
  for (int d = 1; d <= kDirectories; ++d) {
    char uic[16];
    std::snprintf(uic, sizeof uic, "[2,%o]", d);
    RSX_UFD(0, kVirtual, uic);
  }
  con.Take();

  int code = 0;
  const int files = CreateUntilFull(&code);
  EXPECT_EQ(code, kIndexFull);
  VolumeReport r = CheckSparse(*image);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.used_headers, kHeaders);
  // Every header in use that holds no file runs the index file's map on
  // past the 25584 headers its first header maps.
  EXPECT_NE(IndexFileExtension(*image), 0);
  const long extensions = r.extension_headers;
  EXPECT_EQ(kSystemFiles + kDirectories + files + extensions, kHeaders);
  EXPECT_GT(extensions, 20);
  RSX_FREE(0, kVirtual);
  EXPECT_EQ(con.Take(),
            "\t\t\t RSX-11M diskette  : \n"
            "976645.  blocks are free,        67835.  blocks  used out of 1044480.\n"
            "     0.  file headers are free,  65280.  headers used out of  65280.\n");
  if (const char* dir = std::getenv("QUILLON_JUDGE_IMAGES")) {
    EXPECT_TRUE(SaveSparse(*image, std::filesystem::path(dir) / "fullhdr.dsk"));
  }

  // E of every file: their headers are free again; the index file keeps its
  // size and its extension headers, the directories stay.
  RSX_DEL(0, kVirtual, "[2,*]*.*;*", 0);
  con.Take();
  RSX_FREE(0, kVirtual);
  EXPECT_EQ(con.Take(),
            "\t\t\t RSX-11M diskette  : \n"
            "976645.  blocks are free,        67835.  blocks  used out of 1044480.\n"
            " 65241.  file headers are free,     39.  headers used out of  65280.\n");
  r = CheckSparse(*image);
  EXPECT_TRUE(r.problems.empty()) << Describe(r);
  EXPECT_EQ(r.extension_headers, extensions);
  DisconnectImage();
}

}  // namespace
}  // namespace quillon
