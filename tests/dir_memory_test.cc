// The memory a command keeps of a directory it creates files in: once the
// first create has read the directory, later ones read none of its blocks,
// and what they write is what a full scan would have chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "commands/commands.h"
#include "device/codes.h"
#include "files/open.h"
#include "tests/support/fake_console.h"
#include "tests/support/fresh_volume.h"
#include "tests/support/memfile.h"
#include "tests/support/volume_builder.h"
#include "volume/mount.h"

namespace quillon {
namespace {

// The image, remembering the offset of every read.
class ReadLog : public MemFile {
 public:
  ReadLog(std::shared_ptr<MemData> d, std::vector<uint64_t>* log) : MemFile(std::move(d)), log_(log) {}
  long ReadAt(uint64_t off, void* buf, size_t n) override {
    log_->push_back(off);
    return MemFile::ReadAt(off, buf, n);
  }

 private:
  std::vector<uint64_t>* log_;
};

// The reads of `log` that fall into the blocks directory d maps.
int DirectoryReads(const std::vector<uint64_t>& log, const RSXFILE* d) {
  int n = 0;
  for (uint64_t off : log) {
    const uint64_t lbn = off / kBlockSize;
    for (int i = 0; i < d->nrpt; ++i)
      if (lbn >= d->rptb[i] && lbn < uint64_t{d->rptb[i]} + d->rptc[i]) ++n;
  }
  return n;
}

std::string Created(const char* spec, word* version, std::vector<uint64_t>* log, int* dir_reads,
                    Vbn* dir_blocks = nullptr) {
  log->clear();
  RSXFILE* f = nullptr;
  const int j = RSXOPENW(&f, spec);
  if (j != kOk) return "create " + std::to_string(j);
  *version = f->fvern;
  *dir_reads = DirectoryReads(*log, f->ufd);
  if (dir_blocks != nullptr) *dir_blocks = f->ufd->hibk;
  RSXCLOSE(f);
  return "";
}

TEST(DirMemoryTest, CreatesInALargeDirectoryReadNoneOfItsBlocks) {
  FakeConsole con;
  auto image = NewVolume(con, 20480, "6000");
  RSX_UFD(0, kVirtual, "[2,2]");
  ASSERT_EQ(con.Take(), "");
  std::vector<uint64_t> log;
  Virtual().virlun = std::make_unique<ReadLog>(image, &log);

  // One command: the first create reads the directory, no later one does.
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  constexpr int kFiles = 5000;
  int later_reads = 0;
  std::vector<Vbn> sizes;  // the directory's sizes as it grew
  for (int i = 1; i <= kFiles; ++i) {
    char spec[32];
    std::snprintf(spec, sizeof spec, "[2,2]F%04d.DAT", i);
    word v = 0;
    int reads = 0;
    Vbn blocks = 0;
    ASSERT_EQ(Created(spec, &v, &log, &reads, &blocks), "") << spec;
    ASSERT_EQ(v, 1) << spec;
    if (i > 1) later_reads += reads;
    if (sizes.empty() || sizes.back() != blocks) sizes.push_back(blocks);
  }
  EXPECT_EQ(later_reads, 0);
  // Growing moves the directory, a copy of every block: it grows by 2
  // blocks while small, by an eighth of its size from 24 blocks on.
  for (size_t i = 1; i < sizes.size(); ++i)
    EXPECT_EQ(sizes[i] - sizes[i - 1], std::max<Vbn>(2, sizes[i - 1] / 8)) << sizes[i - 1];
  EXPECT_GE(sizes.back(), 5000u / 32);

  // A new version of a name the memory holds, a version asked for, and a new
  // name, in the full directory: no directory block read either.
  const struct { const char* spec; word version; } more[] = {
      {"[2,2]F0001.DAT", 2}, {"[2,2]F4999.DAT;7", 7}, {"[2,2]F0001.DAT", 3}, {"[2,2]NEW.DAT", 1}};
  for (const auto& c : more) {
    word v = 0;
    int reads = 0;
    ASSERT_EQ(Created(c.spec, &v, &log, &reads), "") << c.spec;
    EXPECT_EQ(v, c.version) << c.spec;
    EXPECT_EQ(reads, 0) << c.spec;
  }

  // The next command reads the directory again, and finds what was written.
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  word v = 0;
  int reads = 0;
  ASSERT_EQ(Created("[2,2]F0001.DAT", &v, &log, &reads), "");
  EXPECT_EQ(v, 4);
  EXPECT_GT(reads, 0);
  DisconnectImage();
  EXPECT_CONSISTENT(image->bytes);
}

// More entries than there are file numbers (a damaged directory): the
// memory does not keep all their versions, and a create finds the highest
// by a scan, even of the name that lies past the bound.
TEST(DirMemoryTest, ADirectoryOfMoreEntriesThanFileNumbersIsScannedForVersions) {
  VolumeBuilder v(4096, 64);
  const int d = v.Dir("001001");
  const int a = v.File(d, FileDesc("A", "TXT", 1));
  constexpr int kEntries = 65536 + 40;
  for (int i = 0; i < kEntries; ++i) {
    char name[10];
    std::snprintf(name, sizeof name, "N%05d", i);
    v.Entry(d, static_cast<uint16_t>(a), name, "TXT", 3, a);
  }
  v.Entry(d, static_cast<uint16_t>(a), "LAST", "TXT", 7, a);
  v.Build();
  v.Connect();
  ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  const struct { const char* spec; word version; } cases[] = {
      {"[1,1]LAST.TXT", 8}, {"[1,1]N00002.TXT", 4}, {"[1,1]N65570.TXT", 4}, {"[1,1]LAST.TXT", 9},
      {"[1,1]NEW.TXT", 1}};
  for (const auto& c : cases) {
    RSXFILE* f = nullptr;
    ASSERT_EQ(RSXOPENW(&f, c.spec), kOk) << c.spec;
    EXPECT_EQ(f->fvern, c.version) << c.spec;
    RSXCLOSE(f);
  }
  DisconnectImage();
}

}  // namespace
}  // namespace quillon
