// Diskette captures: ImageDisk and Teledisk files, the fixtures' captures of
// an RX01 volume and captures dsktrans makes of other volumes, read (and for
// ImageDisk written) through the diskette's own sector order exactly as the
// logical volume; a sector the capture lacks fails its transfer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/sector_order.h"
#include "tests/support/ordered_session.h"

namespace quillon {
namespace {

const std::string kVolumes = QUILLON_SOURCE_DIR "/../shared/fixtures/volumes/";
const std::string kCaptures = QUILLON_SOURCE_DIR "/../shared/fixtures/containers/";

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class Captures : public OrderedSession {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kCaptures) || !std::filesystem::is_directory(kVolumes))
      GTEST_SKIP() << "no fixtures at " << kCaptures;
    if (std::system("command -v dsktrans >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dsktrans";
    OrderedSession::SetUp();
    std::filesystem::create_directories(dir + "/conv/home");
    std::filesystem::copy_file(kCaptures + "libdskrc", dir + "/conv/home/.libdskrc");
  }
  void TearDown() override {
    if (!dir.empty()) OrderedSession::TearDown();
  }

  // `in` converted by dsktrans from `itype` to `otype` ("raw", "imd",
  // "tele") in the diskette format `format` ("rx01", "rx50").
  Bytes Dsktrans(const Bytes& in, const std::string& itype, const std::string& otype,
                 const std::string& format) {
    const std::string c = dir + "/conv/";
    std::filesystem::remove(c + "out");
    WriteFile(c + "in", in);
    const std::string cmd = "HOME='" + c + "home' dsktrans -itype " + itype + " -format " + format + " '" + c +
                            "in' '" + c + "out' -otype " + otype + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFile(c + "out");
  }
  Convert To(const std::string& otype, const std::string& format) {
    return [=, this](const Bytes& raw) { return Dsktrans(raw, "raw", otype, format); };
  }
  Convert FromImd(const std::string& format) {
    return [=, this](const Bytes& imd) { return Dsktrans(imd, "imd", "raw", format); };
  }
  static Convert Fixture(const std::string& file) {
    return [=](const Bytes&) { return ReadFile(kCaptures + file); };
  }
  static Bytes Volume(const std::string& file) {
    Bytes b = ReadFile(kVolumes + file);
    b.resize(494 * 512);  // the blocks the volume declares
    return b;
  }
};

const std::vector<std::string> kReads = {"D [*,*]*.*;*", "F", "C/B [*,*]*.*;* OUT\\", "T [5,5]*.CMD"};
const std::vector<std::string> kWrites = {"R/B NEW.BIN [5,5]", "E [5,5]*.CMD;*", "U [7,7]", "D [*,*]", "F"};
const char kReadOnly[] = "File A.DSK connected read-only \n";

// The fixtures' three captures of rsx20f-a.dsk (ImageDisk, Teledisk, and
// Teledisk with advanced compression) read as the volume; R/B, E and U
// through the ImageDisk one leave, converted back, what they leave on the
// logical image.
TEST_F(Captures, FixtureCapturesReadAsTheLogicalVolume) {
  for (const char* sub : {"L", "P"}) PutIn(sub, "NEW.BIN", Pattern(3, 5));
  const Bytes a = Volume("rsx20f-a.dsk");
  {
    SCOPED_TRACE("rsx20f-a.imd");
    SameAsLogical(SectorOrder::kRx01, a, kReads, kWrites, std::deque<int>(40, 'Y'), Fixture("rsx20f-a.imd"),
                  FromImd("rx01"));
  }
  p_note = kReadOnly;
  for (const char* td0 : {"rsx20f-a.td0", "rsx20f-a-advanced.td0"}) {
    SCOPED_TRACE(td0);
    SameAsLogical(SectorOrder::kRx01, a, kReads, {}, {}, Fixture(td0));
  }
}

// The other RX01 volumes and an RX-50 volume made by the program, turned by
// dsktrans into ImageDisk and Teledisk captures of the physical diskette.
TEST_F(Captures, DsktransCapturesReadAndWriteAsTheLogicalVolume) {
  for (const char* sub : {"L", "P"}) PutIn(sub, "NEW.BIN", Pattern(3, 5));
  for (const char* file : {"rsx20f-b.dsk", "rsx20f-c.dsk"}) {
    SCOPED_TRACE(file);
    p_note.clear();
    SameAsLogical(SectorOrder::kRx01, Volume(file), kReads, kWrites, std::deque<int>(40, 'Y'),
                  To("imd", "rx01"), FromImd("rx01"));
    p_note = kReadOnly;
    SameAsLogical(SectorOrder::kRx01, Volume(file), kReads, {}, {}, To("tele", "rx01"));
  }

  PutIn("M", "A.DSK", Bytes(800 * 512));
  PutIn("M", "A.TXT", Bytes{'o', 'n', 'e', '\r', '\n', 't', 'w', 'o', '\r', '\n'});
  PutIn("M", "B.BIN", Pattern(5, 3));
  const std::string made = Run("M", {"V A.DSK", "I 64", "U [5,5]", "R *.TXT [5,5]", "R/B *.BIN [5,5]"}, {'Y'});
  ASSERT_EQ(made.find("Invalid"), std::string::npos) << made;
  const Bytes rx50 = GetIn("M", "A.DSK");
  SCOPED_TRACE("RX-50");
  p_note.clear();
  SameAsLogical(SectorOrder::kRx50, rx50, {"D [*,*]*.*;*", "F", "C/B [*,*]*.*;* OUT\\", "T [5,5]A.TXT"},
                kWrites, std::deque<int>(40, 'Y'), To("imd", "rx50"), FromImd("rx50"));
  p_note = kReadOnly;
  SameAsLogical(SectorOrder::kRx50, rx50, {"D [*,*]*.*;*", "F", "C/B [*,*]*.*;* OUT\\"}, {}, {},
                To("tele", "rx50"));
  PutIn("P", "A.DSK", To("tele", "rx50")(Scatter(SectorOrder::kRx50, rx50)));
  EXPECT_EQ(Status("P"), "A.DSK:[0,0]     VIRTUAL 800. blocks Teledisk RX-50 order \n");
}

// A Teledisk capture refuses every write as a write-protected diskette
// does, and stays as it was.
TEST_F(Captures, TelediskIsOnlyRead) {
  const Bytes td0 = ReadFile(kCaptures + "rsx20f-a.td0");
  PutIn("P", "A.DSK", td0);
  PutIn("P", "NEW.BIN", Pattern(1, 1));
  const std::string out = Run("P", {"V A.DSK", "U [7,7]"});
  EXPECT_NE(out.find("File A.DSK connected read-only \n"), std::string::npos) << out;
  EXPECT_NE(out.find("Error 3.\n"), std::string::npos) << out;
  EXPECT_EQ(GetIn("P", "A.DSK"), td0);
  EXPECT_EQ(Status("P"), "A.DSK:[0,0]     VIRTUAL 494. blocks Teledisk RX01 order \n");
}

// The records of an ImageDisk file: the sector of ID `id` on cylinder
// `cyl` marked unavailable (record type 0, no data).
Bytes WithoutSector(const Bytes& imd, int cyl, int id) {
  size_t at = 0;
  while (at < imd.size() && imd[at] != 0x1A) ++at;
  Bytes out(imd.begin(), imd.begin() + static_cast<long>(++at));
  while (at + 5 <= imd.size()) {
    const int c = imd[at + 1], head = imd[at + 2], n = imd[at + 3];
    const size_t size = size_t{128} << imd[at + 4];
    const size_t maps = n * (1 + ((head & 0x80) ? 1 : 0) + ((head & 0x40) ? 1 : 0));
    out.insert(out.end(), imd.begin() + static_cast<long>(at), imd.begin() + static_cast<long>(at + 5 + maps));
    const size_t ids = at + 5;
    at += 5 + maps;
    for (int s = 0; s < n; ++s) {
      const int type = imd[at];
      const size_t len = 1 + (type == 0 ? 0 : type % 2 == 1 ? size : 1);
      if (c == cyl && imd[ids + s] == id) {
        out.push_back(0);
      } else {
        out.insert(out.end(), imd.begin() + static_cast<long>(at), imd.begin() + static_cast<long>(at + len));
      }
      at += len;
    }
  }
  return out;
}

// A sector the capture marks unavailable reads as a sector the diskette
// cannot find: the copy of the file that holds it fails, the others go on.
TEST_F(Captures, UnavailableSectorFailsItsTransfer) {
  const Bytes a = Volume("rsx20f-a.dsk");
  PutIn("L", "A.DSK", a);
  for (const char* sub : {"L", "P"}) std::filesystem::create_directories(dir + "/" + sub + "/OUT");
  // The block that holds the start of [5,5]KLI.TSK: the one its copy
  // begins with.
  const std::string out = Run("L", {"V A.DSK", "C/B [5,5]KLI.TSK OUT\\"});
  ASSERT_TRUE(std::filesystem::exists(dir + "/L/OUT/KLI.TSK")) << out;
  const Bytes kli = GetIn("L", "OUT/KLI.TSK");
  uint32_t lbn = 0;
  while (lbn < 494 && !std::equal(kli.begin(), kli.begin() + 512, a.begin() + lbn * 512)) ++lbn;
  ASSERT_LT(lbn, 494u);
  const uint64_t off = RxSectorOffset(SectorOrder::kRx01, lbn * 4 + 1);
  constexpr uint64_t kTrackBytes = 26 * 128;
  const Bytes imd = WithoutSector(ReadFile(kCaptures + "rsx20f-a.imd"), static_cast<int>(off / kTrackBytes),
                                  static_cast<int>(off % kTrackBytes / 128 + 1));
  PutIn("P", "A.DSK", imd);
  const std::string failed = Run("P", {"V A.DSK", "C/B [5,5]KLI.TSK OUT\\", "C/B [5,5]MOU.TSK OUT\\"});
  EXPECT_NE(failed.find("Sector ID bad or not found \n"), std::string::npos) << failed;
  Run("L", {"V A.DSK", "C/B [5,5]MOU.TSK OUT\\"});
  EXPECT_EQ(GetIn("P", "OUT/MOU.TSK"), GetIn("L", "OUT/MOU.TSK"));
  EXPECT_EQ(GetIn("P", "A.DSK"), imd);

  // Written back, the capture still lacks the sector.
  Run("P", {"V A.DSK", "U [7,7]"});
  EXPECT_NE(GetIn("P", "A.DSK"), imd);
  std::filesystem::remove_all(dir + "/P/OUT");
  std::filesystem::create_directories(dir + "/P/OUT");
  const std::string again = Run("P", {"V A.DSK", "D [7,7]", "C/B [5,5]KLI.TSK OUT\\"});
  EXPECT_NE(again.find("Total      0./0. blocks in 0. files\n"), std::string::npos) << again;
  EXPECT_NE(again.find("Sector ID bad or not found \n"), std::string::npos) << again;
}

}  // namespace
}  // namespace quillon
