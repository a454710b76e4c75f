// Reading volumes of the whole Files-11 structure: the system disk of a real
// RSX-11M-PLUS, an RL02 of 20480 blocks in five bitmap blocks, against the
// checker's own reading of it; and generated volumes of 20480 and 1,044,480
// blocks (bitmaps of several blocks, an index bitmap of three, the index file
// in pieces, block numbers past 16 bits, extension headers, a stale entry, an
// end of file at byte 512) against the manifest of what was put there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "platform/hostfs.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/memfile.h"
#include "tests/support/ods1_generator.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

constexpr CheckOptions kRsxRules = {.entries = true, .program_habits = false};
const std::string kSystemDisk = QUILLON_SOURCE_DIR "/../shared/fixtures/rsx/rsx11mp46-rl02pg.rl02.gz";
const std::string kTextHeading = "\t    Text files copied: \n";

// "[g,m]" for a directory named by six octal digits, "[name]" otherwise.
std::string Shown(const std::string& dir) {
  if (dir.size() != 6 || dir.find_first_not_of("01234567") != std::string::npos) return "[" + dir + "]";
  return "[" + std::to_string(std::stoi(dir.substr(0, 3))) + "," + std::to_string(std::stoi(dir.substr(3))) +
         "]";
}

// One file of a listing as the test expects it.
struct Listed {
  std::string dir;  // as the heading shows it
  std::string line;
  uint64_t used = 0, allocated = 0;
};

// The whole listing of `files`, in their order: a heading for each
// directory, its subtotal, the grand total.
std::string Listing(const std::vector<Listed>& files) {
  std::string out, dir;
  uint64_t nf = 0, nb = 0, nba = 0, tf = 0, tb = 0, tba = 0;
  char s[200];
  auto subtotal = [&] {
    std::snprintf(s, sizeof s, "      %6llu./%llu. blocks in %llu. files\n", static_cast<unsigned long long>(nb),
                  static_cast<unsigned long long>(nba), static_cast<unsigned long long>(nf));
    out += s;
  };
  for (const Listed& f : files) {
    if (f.dir != dir || tf == 0) {
      if (nf != 0) subtotal();
      nf = nb = nba = 0;
      dir = f.dir;
      std::snprintf(s, sizeof s, "\n\t  RSX-11M diskette directory   :%-11s \n", dir.c_str());
      out += s;
    }
    out += f.line;
    ++nf, ++tf;
    nb += f.used, tb += f.used;
    nba += f.allocated, tba += f.allocated;
  }
  if (nf != 0) subtotal();
  std::snprintf(s, sizeof s, "\nTotal %6llu./%llu. blocks in %llu. files\n", static_cast<unsigned long long>(tb),
                static_cast<unsigned long long>(tba), static_cast<unsigned long long>(tf));
  return out + s;
}

// A checker entry as a listing shows it.
Listed ListedEntry(const CheckedEntry& e) {
  const size_t dot = e.name.find('.'), semi = e.name.find(';');
  const std::string name = e.name.substr(0, dot), type = e.name.substr(dot + 1, semi - dot - 1);
  const std::string version = e.name.substr(semi + 1);
  // The index, bitmap and bad block files end after their last block.
  const uint64_t used = e.fnum <= 3 ? e.allocated : (e.ffby == 0 && e.efbk > 0 ? e.efbk - 1 : e.efbk);
  // RSX writes 2001 as ":1"; a listing shows the year's last two digits.
  const char tens = e.crdt[5] > '9' ? static_cast<char>('0' + (e.crdt[5] - '0') % 10) : e.crdt[5];
  char s[200];
  std::snprintf(s, sizeof s, "%-9s.%-3s;%-6s %6llu./%-6llu %c%c   %c%c-%c%c%c-%c%c  %c%c:%c%c:%c%c \n", name.c_str(),
                type.c_str(), version.c_str(), static_cast<unsigned long long>(used),
                static_cast<unsigned long long>(e.allocated), (e.ucha & 0x80) ? 'C' : ' ', (e.ucha & 0x40) ? 'L' : ' ',
                e.crdt[0], e.crdt[1], e.crdt[2], e.crdt[3], e.crdt[4], tens, e.crdt[6], e.crti[0], e.crti[1],
                e.crti[2], e.crti[3], e.crti[4], e.crti[5]);
  return {Shown(e.dir), s, used, static_cast<uint64_t>(e.allocated)};
}

// The variable-length records of `data`, as an RSX reader takes them: a
// count word at an even offset, the data, a pad byte after an odd count; a
// count of 0xFFFF sends the reader to the next block.  False when the data
// are no such stream, or hold a record of 1024 bytes or more.
bool Records(const Bytes& data, std::vector<std::string>* out) {
  size_t at = 0;
  while (at < data.size()) {
    if (at + 2 > data.size()) return false;
    const size_t n = data[at] | data[at + 1] << 8;
    if (n == 0xFFFF) {
      at = (at / 512 + 1) * 512;
      continue;
    }
    if (n >= 1024 || at + 2 + n > data.size()) return false;
    out->emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at + 2),
                      data.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
    at += 2 + n + n % 2;
  }
  return true;
}

std::string Lines(const std::vector<std::string>& records) {
  std::string s;
  for (const std::string& r : records) s += r + "\r\n";
  return s;
}

std::string Report(const std::string& dir, const std::string& spec, const std::string& to) {
  const size_t dot = spec.find('.'), semi = spec.find(';');
  char s[200];
  std::snprintf(s, sizeof s, "%-11s %-9s.%-3s;%-6s  to %s\n", dir.c_str(), spec.substr(0, dot).c_str(),
                spec.substr(dot + 1, semi - dot - 1).c_str(), spec.substr(semi + 1).c_str(), to.c_str());
  return s;
}

class FullVolumeTest : public TempDirTest {
 protected:
  void TearDown() override {
    DisconnectImage();
    Virtual().read_only = false;
    TempDirTest::TearDown();
  }
  void Connect(const std::string& path) {
    VirtualDevice& v = Virtual();
    v.virlun = Fs().Open(path, OpenMode::kRead);
    ASSERT_NE(v.virlun, nullptr);
    v.virsiz = static_cast<int>(v.virlun->Size() / kBlockSize);
    v.virfil = "TEST.DSK";
    v.read_only = true;
    image_path = path;
  }
  std::string List(const char* spec) {
    RSX_DIR(0, kVirtual, spec, "");
    return con.Take();
  }
  std::string Free() {
    RSX_FREE(0, kVirtual);
    return con.Take();
  }
  // Copies the one file `spec` names into a new host directory: its bytes,
  // and in *output what the console showed.  last_to is the target the
  // report line names.
  Bytes CopyOut(const std::string& spec, bool bin, std::string* output) {
    const std::string out = "OUT" + std::to_string(++copies_);
    std::filesystem::create_directory(out);
    RSX_COPY(0, kVirtual, spec.c_str(), (out + "\\").c_str(), bin ? 1 : 0, 1);
    *output = con.Take();
    Bytes got;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
      got = Get(e.path().string());
      last_to = out + "\\" + e.path().filename().string();
    }
    return got;
  }
  // Blocks 1 .. `blocks` of a file, read from the image through its extents.
  Bytes Mapped(const std::vector<std::pair<int64_t, int64_t>>& extents, uint64_t blocks) {
    std::ifstream in(image_path, std::ios::binary);
    Bytes b;
    for (const auto& [lbn, count] : extents) {
      for (int64_t i = 0; i < count && b.size() < blocks * 512; ++i) {
        Bytes blk(512);
        in.seekg((lbn + i) * 512);
        in.read(reinterpret_cast<char*>(blk.data()), 512);
        b.insert(b.end(), blk.begin(), blk.end());
      }
    }
    return b;
  }

  FakeConsole con;
  std::string image_path;
  std::string last_to;

 private:
  int copies_ = 0;
};

// ---- The RSX-11M-PLUS system disk ------------------------------------------

class SystemDiskTest : public FullVolumeTest {
 protected:
  void SetUp() override {
    FullVolumeTest::SetUp();
    if (!std::filesystem::exists(kSystemDisk)) GTEST_SKIP() << "RSX system disk not present";
    if (std::system(("gunzip -c '" + kSystemDisk + "' > rl02.dsk 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "gunzip failed";
    report = CheckVolumeFile("rl02.dsk", kRsxRules);
    ASSERT_TRUE(report.problems.empty()) << Describe(report);
    Connect(dir + "/rl02.dsk");
  }
  // The entries the checker found in user directories, or in the master
  // directory.
  std::vector<Listed> Entries(bool mfd) const {
    std::vector<Listed> out;
    for (const CheckedEntry& e : report.entries)
      if ((e.dir == "000000") == mfd) out.push_back(ListedEntry(e));
    return out;
  }
  // A file's bytes up to its end of file (the system files: every block).
  Bytes Contents(const CheckedEntry& e) {
    if (e.fnum <= 3) return Mapped(e.extents, static_cast<uint64_t>(e.allocated));
    if (e.efbk == 0) return {};
    Bytes b = Mapped(e.extents, static_cast<uint64_t>(e.efbk));
    b.resize(static_cast<size_t>(512 * (e.efbk - 1) + e.ffby));
    return b;
  }

  VolumeReport report;
};

// F counts all five bitmap blocks: what RSX's own PIP /FR reports, and what
// the checker counts.
TEST_F(SystemDiskTest, FreeSpaceIsCountedOverEveryBitmapBlock) {
  EXPECT_EQ(Free(),
            "\t\t\t RSX-11M diskette  : \n"
            "   623.  blocks are free,        19857.  blocks  used out of  20480.\n"
            "   660.  file headers are free,    599.  headers used out of   1259.\n");
  EXPECT_EQ(report.free_blocks, 623);
  EXPECT_EQ(report.used_headers, 599);
}

// Every directory, listed with every version, is the checker's reading of
// the same entries; between them the master directory and the user
// directories hold every header in use and every block in use.
TEST_F(SystemDiskTest, EveryDirectoryListsAsTheCheckerReadsIt) {
  const std::vector<Listed> mfd = Entries(true), user = Entries(false);
  EXPECT_EQ(List("[0,0]*.*;*"), Listing(mfd));
  EXPECT_EQ(List("[*]*.*;*"), Listing(user));
  uint64_t allocated = 0;
  for (const Listed& f : mfd) allocated += f.allocated;
  for (const Listed& f : user) allocated += f.allocated;
  EXPECT_EQ(mfd.size() + user.size(), 599u);
  EXPECT_EQ(allocated, 20480u - 623u);
  // [*,*] is the same less the one named directory, [USER].
  std::vector<Listed> numbered;
  for (const Listed& f : user)
    if (f.dir != "[USER]") numbered.push_back(f);
  EXPECT_EQ(List("[*,*]*.*;*"), Listing(numbered));
}

// Every file copied block by block is its blocks as the checker maps them,
// cut at the end of file; every file of variable-length records types as
// its records.
TEST_F(SystemDiskTest, EveryFileCopiesAndEveryTextFileTypes) {
  int texts = 0;
  for (const CheckedEntry& e : report.entries) {
    const std::string spec = Shown(e.dir) + e.name;
    std::string out;
    const Bytes want = Contents(e);
    EXPECT_EQ(CopyOut(spec, true, &out), want) << spec;
    EXPECT_EQ(out, "\t    Binary files copied: \n\n" + Report(Shown(e.dir), e.name, last_to)) << spec;
    std::vector<std::string> records;
    if (e.rtyp != 2 || !Records(want, &records)) continue;
    ++texts;
    RSX_COPY(0, kVirtual, spec.c_str(), "CON", 0, 0);
    EXPECT_EQ(con.Take(), kTextHeading + "\n" + Report(Shown(e.dir), e.name, "CON") + Lines(records)) << spec;
  }
  EXPECT_GT(texts, 250);
}

// A few files checked against what they are known to hold.
TEST_F(SystemDiskTest, KnownFilesHoldWhatTheyShould) {
  // The startup command file: 61 blocks, 1212 lines, opening with its title.
  std::string out;
  const Bytes startup = CopyOut("[1,2]STARTUP.CMD;1", false, &out);
  const std::string text(startup.begin(), startup.end());
  const std::string opening =
      ".;\tTitle:\t STARTUP.CMD\r\n.;\tVersion: 04.20\r\n.;\r\n.;\tDescription:\r\n.;\r\n"
      ".;\t     This file controls the startup initialization of the\r\n";
  EXPECT_EQ(text.substr(0, opening.size()), opening);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1212);
  EXPECT_EQ(CopyOut("[1,2]STARTUP.CMD;1", true, &out).size(), 30798u);
  // MCR's task image: 198 contiguous blocks.
  EXPECT_NE(List("[3,54]MCR.TSK").find("MCR      .TSK;1         198./198    C    18-DEC-98  13:15:53 \n"),
            std::string::npos);
  EXPECT_EQ(CopyOut("[3,54]MCR.TSK;1", true, &out).size(), 198u * 512);
  // A task whose end of file stands at byte 512 of its third block is
  // copied to the end of that block.
  EXPECT_NE(List("[1,1]UNAMC.TSK").find("UNAMC    .TSK;1           3./3  "), std::string::npos);
  EXPECT_EQ(CopyOut("[1,1]UNAMC.TSK;1", true, &out).size(), 3u * 512);
}

// ---- Generated volumes ------------------------------------------------------

class GeneratedVolumeTest : public FullVolumeTest {
 protected:
  // Generates `shape` into a host file and connects it.
  Manifest Make(const GenShape& shape) {
    const Manifest m = GenerateVolumeFile(shape, "volume.dsk");
    Connect(dir + "/volume.dsk");
    return m;
  }
  std::vector<Listed> Files(const Manifest& m, bool mfd) const {
    std::vector<Listed> out;
    for (const ManifestFile& f : m.files)
      if ((f.dir == "[0,0]") == mfd) out.push_back({f.dir, f.Line(), f.used, f.allocated});
    return out;
  }
  // D, C, C/B and T give what the generator put there.
  void ExpectReadsAsMade(const Manifest& m) {
    EXPECT_EQ(List("[0,0]*.*;*"), Listing(Files(m, true)));
    EXPECT_EQ(List("[*,*]*.*;*"), Listing(Files(m, false)));
    for (const ManifestFile& f : m.files) {
      std::string out;
      std::vector<std::pair<int64_t, int64_t>> extents;
      for (const GenExtent& p : f.pointers) extents.emplace_back(p.lbn, p.count);
      // The system files' contents are the structure itself.
      const Bytes want = f.fnum <= 3 ? Mapped(extents, f.used) : f.data;
      EXPECT_EQ(CopyOut(f.Spec(), true, &out), want) << f.Spec() << "\n" << out;
      if (!f.text) continue;
      const Bytes text = CopyOut(f.Spec(), false, &out);
      EXPECT_EQ(std::string(text.begin(), text.end()), Lines(f.records)) << f.Spec() << "\n" << out;
    }
    // T of a file whose map runs through several headers.
    const ManifestFile* chained = m.Find("[1,2]SHORTCHN.TXT;1");
    ASSERT_NE(chained, nullptr);
    EXPECT_FALSE(chained->extensions.empty());
    RSX_COPY(0, kVirtual, "[1,2]SHORTCHN.TXT", "CON", 0, 0);
    EXPECT_EQ(con.Take(), kTextHeading + "\n" + Report("[1,2]", "SHORTCHN.TXT;1", "CON") + Lines(chained->records));
  }
};

// An RL02's worth: five bitmap blocks, three index-bitmap blocks, files
// numbered past 4096 and 8192.
TEST_F(GeneratedVolumeTest, VolumeOfTwentyThousandBlocks) {
  const Manifest m = Make(FullShape(20480));
  ASSERT_EQ(m.bitmap_blocks, 5u);
  ASSERT_EQ(m.ibsz, 3u);
  EXPECT_EQ(Free(),
            "\t\t\t RSX-11M diskette  : \n"
            " 11138.  blocks are free,         9342.  blocks  used out of  20480.\n"
            "  8428.  file headers are free,     72.  headers used out of   8500.\n");
  EXPECT_EQ(m.free_blocks, 11138u);
  EXPECT_EQ(m.used_headers, 72u);
  ExpectReadsAsMade(m);
}

// The largest volume: 255 bitmap blocks, files above LBN 65535 and one
// across it.
TEST_F(GeneratedVolumeTest, LargestVolume) {
  const Manifest m = Make(FullShape(1044480));
  ASSERT_EQ(m.bitmap_blocks, 255u);
  EXPECT_EQ(Free(),
            "\t\t\t RSX-11M diskette  : \n"
            "1034575.  blocks are free,         9905.  blocks  used out of 1044480.\n"
            "  8426.  file headers are free,     74.  headers used out of   8500.\n");
  EXPECT_EQ(m.free_blocks, 1034575u);
  EXPECT_EQ(m.used_headers, 74u);
  ExpectReadsAsMade(m);
}

// A cluster factor of 2, which RSX-11M never writes: read as any volume, its
// free clusters counted as two blocks each.
TEST_F(GeneratedVolumeTest, ClusteredVolume) {
  GenShape s = FullShape(8191);
  s.cluster = 2;
  const Manifest m = Make(s);
  ASSERT_EQ(m.bitmap_blocks, 1u);
  const VolumeReport r = CheckVolumeFile("volume.dsk", kRsxRules);
  EXPECT_EQ(Free(), "\t\t\t RSX-11M diskette  : \n"
                    "  7039.  blocks are free,         1152.  blocks  used out of   8191.\n"
                    "   443.  file headers are free,     68.  headers used out of    511.\n");
  EXPECT_EQ(r.free_blocks, 7039);
  EXPECT_EQ(r.used_headers, 68);
  ExpectReadsAsMade(m);
}

// The index file's own map continued in an extension header, which is found
// through the part of the map its first header holds: the headers past it
// are read through the whole chain.
TEST_F(GeneratedVolumeTest, IndexFileWithAnExtensionHeader) {
  const Manifest m = Make(FullShape(20480));
  Bytes image = Get("volume.dsk");
  auto at = [&](int64_t lbn) { return image.data() + lbn * 512; };
  auto put = [](uint8_t* b, int off, int v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto checksum = [&](uint8_t* b) {
    int sum = 0;
    for (int i = 0; i < 255; ++i) sum += b[2 * i] | b[2 * i + 1] << 8;
    put(b, 510, sum);
  };
  // The first header keeps the pointers up to the header of file 100, a
  // free slot, which takes the rest.
  constexpr int kExt = 100;
  ASSERT_EQ(m.Find("[0,0]INDEXF.SYS;1")->extensions.size(), 0u);
  uint8_t* first = at(m.HeaderLbn(1));
  uint8_t* ext = at(m.HeaderLbn(kExt));
  ASSERT_EQ(ext[2] | ext[3] << 8, 0);
  const int pointers = first[100] / 2;
  int keep = 0;
  for (int64_t covered = 0; covered < m.ibsz + 2 + kExt; ++keep) covered += first[102 + 4 * keep + 1] + 1;
  ASSERT_LT(keep, pointers);
  std::memcpy(ext + 102, first + 102 + 4 * keep, 4 * static_cast<size_t>(pointers - keep));
  std::memset(first + 102 + 4 * keep, 0, 4 * static_cast<size_t>(pointers - keep));
  first[100] = static_cast<uint8_t>(2 * keep);
  put(first, 94, kExt);  // m_efnu, m_efsq
  put(first, 96, 1);
  checksum(first);
  std::memcpy(ext, first, 92);  // the same file, segment 1
  put(ext, 2, kExt);
  put(ext, 4, 1);
  ext[92] = 1;
  put(ext, 94, 0);
  put(ext, 96, 0);
  ext[98] = 1, ext[99] = 3, ext[100] = static_cast<uint8_t>(2 * (pointers - keep)), ext[101] = 204;
  checksum(ext);
  at(m.iblb)[(kExt - 1) / 8] |= 1 << ((kExt - 1) % 8);  // in use
  Put("volume.dsk", image);
  Connect(dir + "/volume.dsk");

  const VolumeReport r = CheckVolumeFile("volume.dsk", kRsxRules);
  EXPECT_EQ(r.problems.size(), 1u) << Describe(r);  // the stale entry
  EXPECT_EQ(r.extension_headers, static_cast<int64_t>(m.extension_headers) + 1);
  EXPECT_EQ(r.used_headers, static_cast<int64_t>(m.used_headers) + 1);
  EXPECT_EQ(Free(), "\t\t\t RSX-11M diskette  : \n"
                    " 11138.  blocks are free,         9342.  blocks  used out of  20480.\n"
                    "  8427.  file headers are free,     73.  headers used out of   8500.\n");
  EXPECT_EQ(List("[200,200]NUM8300.DAT"), Listing({{"[200,200]", m.Find("[200,200]NUM8300.DAT;1")->Line(), 3, 3}}));
  std::string out;
  EXPECT_EQ(CopyOut("[200,200]NUM8300.DAT;1", true, &out), m.Find("[200,200]NUM8300.DAT;1")->data) << out;
}

// Block counts past 16 bits: a file of 70,000 blocks, and a directory
// holding more, listed and totalled without wrapping round.
TEST_F(GeneratedVolumeTest, CountsPastSixteenBits) {
  GenShape s;
  s.blocks = 100000;
  s.iblb = 50;  // the free space in one stretch
  s.dirs = {"[1,1]"};
  s.files.push_back(GenFile("[1,1]", "HUGE", "DAT").Data(Bytes(10 * 512, 7)).Extra(69990));
  s.files.push_back(GenFile("[1,1]", "SMALL", "TXT").Text({"ONE LINE"}));
  const Manifest m = Make(s);
  EXPECT_EQ(List("[1,1]"),
            "\n\t  RSX-11M diskette directory   :[1,1]       \n"
            "HUGE     .DAT;1          10./70000       23-DEC-97  12:00:00 \n"
            "SMALL    .TXT;1           1./1           23-DEC-97  12:00:00 \n"
            "          11./70001. blocks in 2. files\n"
            "\nTotal     11./70001. blocks in 2. files\n");
  std::string out;
  EXPECT_EQ(CopyOut("[1,1]HUGE.DAT;1", true, &out), m.Find("[1,1]HUGE.DAT;1")->data) << out;
}

// RSX ends a file whose data fill their last block at byte 512 of it: the
// text reader ends there as at byte 0 of the block after.
TEST_F(GeneratedVolumeTest, TextEndingAtByte512OfItsBlock) {
  GenShape s;
  s.blocks = 2000;
  s.dirs = {"[1,1]"};
  const std::vector<std::string> one = {std::string(510, 'A')};
  const std::vector<std::string> two = {std::string(200, 'B'), std::string(400, 'C'), std::string(418, 'D')};
  s.files.push_back(GenFile("[1,1]", "ONE", "TXT").Text(one).EndAt512());
  s.files.push_back(GenFile("[1,1]", "TWO", "TXT").Text(two).EndAt512());
  const Manifest m = Make(s);
  ASSERT_EQ(m.Find("[1,1]ONE.TXT;1")->ffby, 512);
  ASSERT_EQ(m.Find("[1,1]TWO.TXT;1")->ffby, 512);
  RSX_COPY(0, kVirtual, "[1,1]*.TXT", "CON", 0, 0);
  EXPECT_EQ(con.Take(), kTextHeading + "\n" + Report("[1,1]", "ONE.TXT;1", "CON") + Lines(one) +
                            Report("[1,1]", "TWO.TXT;1", "CON") + Lines(two));
}

// The volume size stands after the pairs of counts up to 126 bitmap blocks,
// and at offset 4 from 127 on.
TEST_F(GeneratedVolumeTest, VolumeSizeOnEitherSideOfTheLastPairs) {
  for (uint32_t blocks : {126u * 4096, 126u * 4096 + 1}) {
    const Manifest m = Make(FullShape(blocks));
    char want[200];
    std::snprintf(want, sizeof want, "%6u.  blocks are free,       %6u.  blocks  used out of %6u.\n", m.free_blocks,
                  blocks - m.free_blocks, blocks);
    EXPECT_NE(Free().find(want), std::string::npos) << blocks;
    DisconnectImage();
  }
}

}  // namespace
}  // namespace quillon
