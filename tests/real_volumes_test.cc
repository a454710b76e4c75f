// The real volumes of ../shared/fixtures/volumes, written by an RSX system:
// listings, the free-space report, binary copies checked against the raw
// blocks, typing, the stale entry of the second volume and the empty
// CORIMG.SYS of all three.  The volumes are read into memory and never
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/support/fake_console.h"
#include "tests/support/memfile.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

const std::string kVolumes = QUILLON_SOURCE_DIR "/../shared/fixtures/volumes/";

struct RealVolume {
  const char* file;
  const char* free_report;
  const char* listing;
};

const RealVolume kReal[] = {
    {"rsx20f-a.dsk",
      "\t\t\t RSX-11M diskette  : \n"
      "    24.  blocks are free,          470.  blocks  used out of    494.\n"
      "     4.  file headers are free,     25.  headers used out of     29.\n",
      "\n"
      "\t  RSX-11M diskette directory   :[5,5]       \n"
      "F11ACP   .TSK;896        77./77     C    21-JUN-88  13:07:10 \n"
      "PARSER   .TSK;896        71./71     C    21-JUN-88  13:07:24 \n"
      "KLI      .TSK;896        73./73     C    21-JUN-88  13:07:34 \n"
      "MOU      .TSK;896         5./5      C    21-JUN-88  13:07:45 \n"
      "BF16N1   .A11;1           1./1           21-JUN-88  13:07:50 \n"
      "BF64N1   .A11;1           1./1           21-JUN-88  13:07:55 \n"
      "CLOCK    .CMD;896         2./2           21-JUN-88  13:08:00 \n"
      "CRAM     .CMD;896         1./1           21-JUN-88  13:08:05 \n"
      "DEX      .CMD;896         5./5           21-JUN-88  13:08:10 \n"
      "DRAM     .CMD;896         1./1           21-JUN-88  13:08:16 \n"
      "EBUS     .CMD;896         1./1           21-JUN-88  13:08:21 \n"
      "FMPAR    .CMD;896         1./1           21-JUN-88  13:08:26 \n"
      "HALT     .CMD;896         1./1           21-JUN-88  13:08:32 \n"
      "KPALV    .CMD;896         1./1           21-JUN-88  13:08:37 \n"
      "KPALV1   .CMD;896         1./1           21-JUN-88  13:08:42 \n"
      "TIMEO    .CMD;896         1./1           21-JUN-88  13:08:49 \n"
      "KLX      .MCB;290        55./55          21-JUN-88  13:08:54 \n"
      "MTBOOT   .EXB;4813       41./41          21-JUN-88  13:09:04 \n"
      "LHALT    .CMD;896         6./6           21-JUN-88  13:09:13 \n"
      "         345./345. blocks in 19. files\n"
      "\n"
      "Total    345./345. blocks in 19. files\n"},
    {"rsx20f-b.dsk",  // KL.CFG;1, the last entry, names a freed header: no line
      "\t\t\t RSX-11M diskette  : \n"
      "   218.  blocks are free,          276.  blocks  used out of    494.\n"
      "     7.  file headers are free,     22.  headers used out of     29.\n",
      "\n"
      "\t  RSX-11M diskette directory   :[5,5]       \n"
      "T20ACP   .TSK;896         8./8      C    21-JUN-88  13:09:20 \n"
      "BOO      .TSK;896        19./19     C    21-JUN-88  13:09:27 \n"
      "COP      .TSK;896         8./8      C    21-JUN-88  13:09:34 \n"
      "DMO      .TSK;896         5./5      C    21-JUN-88  13:09:39 \n"
      "INI      .TSK;896        23./23     C    21-JUN-88  13:09:45 \n"
      "PIP      .TSK;896        56./56     C    21-JUN-88  13:09:52 \n"
      "RED      .TSK;896         6./6      C    21-JUN-88  13:10:01 \n"
      "SAV      .TSK;896        23./23     C    21-JUN-88  13:10:07 \n"
      "UFD      .TSK;896         9./9      C    21-JUN-88  13:10:14 \n"
      "MIDNIT   .TSK;896         4./4      C    21-JUN-88  13:10:19 \n"
      "LOGXFR   .TSK;896        10./10     C    21-JUN-88  13:10:25 \n"
      "KLDISC   .TSK;896         5./5      C    21-JUN-88  13:10:31 \n"
      "KLRING   .TSK;896         6./6      C    21-JUN-88  13:10:36 \n"
      "SETSPD   .TSK;896         5./5      C    21-JUN-88  13:10:42 \n"
      "TKTN     .TSK;896         6./6      C    21-JUN-88  13:10:48 \n"
      "BOOT     .EXB;4813       46./46          21-JUN-88  13:10:55 \n"
      "         239./239. blocks in 16. files\n"
      "\n"
      "Total    239./239. blocks in 16. files\n"},
    {"rsx20f-c.dsk",
      "\t\t\t RSX-11M diskette  : \n"
      "    78.  blocks are free,          416.  blocks  used out of    494.\n"
      "    18.  file headers are free,     11.  headers used out of     29.\n",
      "\n"
      "\t  RSX-11M diskette directory   :[5,5]       \n"
      "RSX20F   .SYS;896        60./60     C    21-JUN-88  13:12:31 \n"
      "RSX20F   .MAP;896       155./155         21-JUN-88  13:12:42 \n"
      "ZAP      .TSK;896        38./38     C    21-JUN-88  13:13:00 \n"
      "RP2DBT   .EXB;4813       70./70          21-JUN-88  13:13:08 \n"
      "RP2MBT   .EXB;4813       64./64          21-JUN-88  13:13:20 \n"
      "         387./387. blocks in 5. files\n"
      "\n"
      "Total    387./387. blocks in 5. files\n"},
};

// A raw reading of a volume, independent of the program: headers through the
// index file's own map, directory entries, and file contents.
class RawVolume {
 public:
  explicit RawVolume(const std::vector<uint8_t>& v) : v_(v) {
    ibsz_ = W(512, 0);
    int iblb = W(512, 4);
    index_ = Map(static_cast<size_t>(iblb + ibsz_) * 512);  // header 1 follows the bitmap
    // (pairs of block count and first LBN)
  }
  struct File {
    std::string name, type;
    int fnum, fseq;
    int version;
  };
  // The entries of the directory file `fnum`, within its end of data.
  std::vector<File> Entries(int fnum) const {
    size_t h = Header(fnum);
    int efbk = W(h, 24), ffby = W(h, 26);
    std::vector<std::pair<int, int>> m = Map(h);
    std::vector<File> out;
    for (int vbn = 1; vbn <= efbk && !(vbn == efbk && ffby == 0); ++vbn) {
      size_t b = static_cast<size_t>(Lbn(m, vbn)) * 512;
      for (int j = 0; j < 32 && !(vbn == efbk && (j + 1) * 16 > ffby); ++j) {
        size_t e = b + 16 * static_cast<size_t>(j);
        if (W(e, 0) == 0) continue;
        out.push_back({Cut(R50(W(e, 6)) + R50(W(e, 8)) + R50(W(e, 10))), Cut(R50(W(e, 12))), W(e, 0),
                       W(e, 2), W(e, 14)});
      }
    }
    return out;
  }
  // An entry names its file while the header carries the entry's file and
  // sequence numbers; a freed header carries file number 0.
  bool Live(const File& f) const {
    size_t h = Header(f.fnum);
    return W(h, 2) == f.fnum && W(h, 4) == f.fseq;
  }
  bool HeaderIntact(int fnum) const {
    size_t h = Header(fnum);
    uint16_t sum = 0;
    for (int i = 0; i < 255; ++i) sum = static_cast<uint16_t>(sum + W(h, 2 * i));
    return sum == W(h, 510);
  }
  // The bytes of a file: every allocated block for files 1 to 3, otherwise
  // up to the end of file.
  std::vector<uint8_t> Contents(int fnum) const {
    size_t h = Header(fnum);
    std::vector<std::pair<int, int>> m = Map(h);
    int blocks = 0;
    for (auto e : m) blocks += e.first;
    // An end of file of 0 (CORIMG.SYS on one volume) leaves nothing to copy.
    int efbk = W(h, 24), ffby = W(h, 26);
    size_t size = fnum <= 3 ? static_cast<size_t>(blocks) * 512
                  : efbk == 0 ? 0
                              : static_cast<size_t>(efbk - 1) * 512 + static_cast<size_t>(ffby);
    std::vector<uint8_t> out;
    for (int vbn = 1; out.size() < size; ++vbn) {
      size_t b = static_cast<size_t>(Lbn(m, vbn)) * 512;
      out.insert(out.end(), v_.begin() + static_cast<long>(b), v_.begin() + static_cast<long>(b + 512));
    }
    out.resize(size);
    return out;
  }

 private:
  int W(size_t off, size_t rel) const { return v_[off + rel] | (v_[off + rel + 1] << 8); }
  std::vector<std::pair<int, int>> Map(size_t h) const {
    std::vector<std::pair<int, int>> m;
    for (int i = 0; i < v_[h + 100] / 2; ++i)
      m.push_back({v_[h + 102 + 4 * static_cast<size_t>(i) + 1] + 1, W(h, 102 + 4 * static_cast<size_t>(i) + 2)});
    return m;
  }
  static int Lbn(const std::vector<std::pair<int, int>>& m, int vbn) {
    int c = 0;
    for (auto [count, lbn] : m) {
      if (c + count >= vbn) return lbn + vbn - c - 1;
      c += count;
    }
    return -1;
  }
  size_t Header(int fnum) const { return static_cast<size_t>(Lbn(index_, ibsz_ + 2 + fnum)) * 512; }
  static std::string R50(int w) {
    static const char set[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$. 0123456789";
    return {set[w / 1600 % 40], set[w / 40 % 40], set[w % 40]};
  }
  static std::string Cut(const std::string& s) { return s.substr(0, s.find(' ')); }

  const std::vector<uint8_t>& v_;
  int ibsz_;
  std::vector<std::pair<int, int>> index_;
};

class RealVolumeTest : public TempDirTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kVolumes)) GTEST_SKIP() << "no real volumes at " << kVolumes;
    TempDirTest::SetUp();
  }
  void TearDown() override {
    DisconnectImage();
    if (!dir.empty()) TempDirTest::TearDown();
  }
  // Connects a copy in memory of the volume.
  std::vector<uint8_t>& Connect(const RealVolume& r) {
    std::ifstream in(kVolumes + r.file, std::ios::binary);
    image = std::make_shared<MemData>();
    image->bytes.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(image->bytes.size(), 496u * 512);
    ConnectMemoryImage(image);
    return image->bytes;
  }
  void Copy(const char* spec, const std::string& to, int bin, int disk) {
    char buf[80] = {};
    std::snprintf(buf, sizeof buf, "%s", to.c_str());
    RSX_COPY(0, kVirtual, spec, buf, bin, disk);
  }

  FakeConsole con;
  std::shared_ptr<MemData> image;
};

TEST_F(RealVolumeTest, ListingAndFreeSpace) {
  for (const RealVolume& r : kReal) {
    Connect(r);
    RSX_FREE(0, kVirtual);
    EXPECT_EQ(con.Take(), r.free_report) << r.file;
    RSX_DIR(0, kVirtual, "[*,*]*.*;*", "");
    EXPECT_EQ(con.Take(), r.listing) << r.file;
    RSX_DIR(0, kVirtual, "[*]*.*;*", "");  // the one directory is [5,5] either way
    EXPECT_EQ(con.Take(), r.listing) << r.file;
  }
}

TEST_F(RealVolumeTest, BinaryCopiesMatchTheRawBlocks) {
  for (const RealVolume& r : kReal) {
    std::vector<uint8_t>& bytes = Connect(r);
    const std::vector<uint8_t> before = bytes;
    RawVolume raw(bytes);
    // What the copies must produce: every file of the master directory and
    // of [5,5] but those of stale entries, each directory until the first
    // damaged header.
    for (const char* sub : {"MFD", "UFD"}) {
      std::string to = dir + "/" + r.file + "." + sub + "/";
      std::filesystem::create_directory(to);
      std::map<std::string, std::vector<uint8_t>> want;
      int fnum = 4;
      if (std::string(sub) == "UFD") {
        for (const RawVolume::File& f : raw.Entries(4))
          if (f.name == "005005" && f.type == "DIR") fnum = f.fnum;
      }
      for (const RawVolume::File& f : raw.Entries(fnum)) {
        if (!raw.Live(f)) continue;
        if (!raw.HeaderIntact(f.fnum)) break;
        // Every version asked for: each host name carries its version.
        want[f.name + (f.type.empty() ? "" : "." + f.type) + ";" + std::to_string(f.version)] =
            raw.Contents(f.fnum);
      }
      Copy(std::string(sub) == "MFD" ? "[0,0]*.*;*" : "[5,5]*.*;*", to, 1, 1);
      con.Take();
      std::map<std::string, std::vector<uint8_t>> got;
      for (const auto& e : std::filesystem::directory_iterator(to))
        got[e.path().filename()] = Get(e.path());
      EXPECT_EQ(got.size(), want.size()) << r.file << " " << sub;
      for (const auto& [name, contents] : want) {
        ASSERT_TRUE(got.count(name)) << r.file << " " << name;
        EXPECT_EQ(got[name], contents) << r.file << " " << name;
      }
    }
    EXPECT_EQ(bytes, before) << "a read-only command changed " << r.file;
  }
}

TEST_F(RealVolumeTest, TypesTheMasterDirectory) {
  const std::string heading = "\t    Text files copied: \n\n";
  for (const RealVolume& r : kReal) {
    Connect(r);
    // CORIMG.SYS ends at block 0, as RSX leaves it: an empty file, whatever
    // blocks it holds.
    Copy("[0,0]CORIMG.SYS;*", "CON", 0, 0);
    EXPECT_EQ(con.Take(), heading + "[0,0]       CORIMG   .SYS;1       to CON\n") << r.file;
    // The whole master directory stops at its first file, the index file,
    // whose boot block is no record stream.
    Copy("[0,0]*.*;*", "CON", 0, 0);
    const std::string out = con.Take();
    const std::string first = heading + "[0,0]       INDEXF   .SYS;1       to CON\n";
    const std::string last = "Record is too long \n";
    EXPECT_EQ(out.substr(0, first.size()), first) << r.file;
    ASSERT_GE(out.size(), last.size()) << r.file;
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << r.file;
    EXPECT_EQ(out.find("[0,0]       BITMAP"), std::string::npos) << r.file;
  }
}

TEST_F(RealVolumeTest, TypesATextFile) {
  Connect(kReal[0]);
  Copy("[5,5]HALT.CMD", "CON", 0, 0);
  EXPECT_EQ(con.Take(),
            "\t    Text files copied: \n"
            "\n"
            "[5,5]       HALT     .CMD;896     to CON\n"
            "XCT 757600 400000\r\n"
            "EX KL\r\n");
  // A task image is no record stream.
  Copy("[5,5]MOU.TSK", "NUL", 0, 0);
  EXPECT_EQ(con.Take(),
            "\t    Text files copied: \n"
            "\n"
            "[5,5]       MOU      .TSK;896     to NUL\n"
            "Bad file structure \n"
            "May be binary file \n");
}

}  // namespace
}  // namespace quillon
