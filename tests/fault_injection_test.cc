// Failing transfers: every block read and every block write of a command
// fails in turn, on the image file and on a diskette, and every host-side
// write or read that can fail does.
//
// A command hit by a failure must print the message of the failing code and
// end cleanly; what it leaves on the volume must be one of the states that
// its own order of writes allows (each allocation and release writes one
// block at a time, so a failure between two writes leaves the first one
// done).  The volume must still mount, and the consistency checker may find
// nothing but those states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/messages.h"
#include "device/blockdev.h"
#include "device/codes.h"
#include "platform/clock.h"
#include "platform/hostfs.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/fresh_volume.h"
#include "tests/support/memfile.h"
#include "tests/support/sim_diskette.h"
#include "tests/support/temp_dir.h"
#include "volume/mount.h"

namespace quillon {
namespace {

constexpr int kAttempts = 4;  // of the block device before it gives up
constexpr int kVolumeBlocks = 800;

const std::string kImageMessage = "Invalid LBN \nMay be not RSX disk \n";
const std::string kDisketteReadMessage =
    "Sector ID bad or not found \nMay be driver VELMOR.COM was not loaded \n";
const std::string kDisketteWriteMessage = "Error 3.\n";  // write-protected

// A diskette drive whose k-th sector read or write (counted from the last
// Arm) fails on every attempt, so the retries give up with the status.  SSDD
// geometry: the sectors lie in block order, so `data` is the volume image.
class FailingDiskette : public SimDiskette {
 public:
  FailingDiskette() : SimDiskette({1, 10}, 80) {}

  void Arm(long read_k, long write_k) {
    read_calls = write_calls = 0;
    fail_read = read_k;
    fail_write = write_k;
    fail.clear();
  }
  int ReadSector(int drive, const Geometry& g, int cyl, int head, int sect,
                 uint8_t* buf) override {
    if (++read_calls == fail_read) fail.assign(kAttempts, kBiosSectorNotFound);
    return SimDiskette::ReadSector(drive, g, cyl, head, sect, buf);
  }
  int WriteSector(int drive, const Geometry& g, int cyl, int head, int sect,
                  const uint8_t* buf) override {
    if (++write_calls == fail_write) fail.assign(kAttempts, kBiosWriteProtected);
    return SimDiskette::WriteSector(drive, g, cyl, head, sect, buf);
  }

  long read_calls = 0, write_calls = 0;
  long fail_read = 0, fail_write = 0;
};

// Where the volume lives while a command runs.
class Medium {
 public:
  virtual ~Medium() = default;
  virtual int dtype() const = 0;
  // Puts `volume` on the medium; no failure is armed and the counts restart.
  virtual void Load(const Bytes& volume) = 0;
  // The blocks in block order.
  virtual Bytes Volume() const = 0;
  // From now on the k-th block read (or write) fails; 0 = none.
  virtual void Arm(long read_k, long write_k) = 0;
  // Block n fails to be read (or written) whenever it is, however many
  // blocks the transfer moves; -1 = none.  On a diskette, whose transfers
  // are of one block in block order, the same as the (n + 1)-th transfer.
  virtual void ArmBadBlock(long read_n, long write_n) { Arm(read_n + 1, write_n + 1); }
  virtual long reads() const = 0;
  virtual long writes() const = 0;
  virtual std::string ReadMessage() const = 0;
  virtual std::string WriteMessage() const = 0;
};

class ImageMedium : public Medium {
 public:
  ~ImageMedium() override { DisconnectImage(); }
  int dtype() const override { return kVirtual; }
  void Load(const Bytes& volume) override {
    data_ = std::make_shared<MemData>();
    data_->bytes = volume;
    ConnectMemoryImage(data_);
  }
  Bytes Volume() const override { return data_->bytes; }
  void Arm(long read_k, long write_k) override {
    data_->reads = data_->writes = 0;
    data_->fail_read = read_k;
    data_->fail_write = write_k;
  }
  void ArmBadBlock(long read_n, long write_n) override {
    Arm(0, 0);
    data_->bad_read_block = read_n;
    data_->bad_write_block = write_n;
  }
  long reads() const override { return data_->reads; }
  long writes() const override { return data_->writes; }
  std::string ReadMessage() const override { return kImageMessage; }
  std::string WriteMessage() const override { return kImageMessage; }

 private:
  std::shared_ptr<MemData> data_;
};

class DisketteMedium : public Medium {
 public:
  int dtype() const override { return kSsdd; }
  void Load(const Bytes& volume) override {
    disk_.data = volume;
    disk_.Arm(0, 0);
  }
  Bytes Volume() const override { return disk_.data; }
  void Arm(long read_k, long write_k) override { disk_.Arm(read_k, write_k); }
  long reads() const override { return disk_.read_calls; }
  long writes() const override { return disk_.write_calls; }
  std::string ReadMessage() const override { return kDisketteReadMessage; }
  std::string WriteMessage() const override { return kDisketteWriteMessage; }

 private:
  FailingDiskette disk_;
};

std::unique_ptr<Medium> MakeMedium(const std::string& kind) {
  if (kind == "Image") return std::make_unique<ImageMedium>();
  return std::make_unique<DisketteMedium>();
}

// ---- Partial states ---------------------------------------------------------

// A state that a failure between two writes of one step leaves, with the
// checker's report of it.
struct PartialState {
  const char* what;
  const char* report;  // regular expression over one checker line
};

// Blocks taken from the storage bitmap before the header holding them was
// written (extension), or given back by the header before the bitmap was
// written (truncation, deletion).
const PartialState kBlocksOutsideAnyHeader = {
    "blocks marked in use that no header holds",
    R"(block \d+ marked in use but no file owns it)"};
// A header taken without a directory entry (creation stopped before the
// entry was written), or a header not yet freed after its entry was cleared
// (deletion stopped between the two).
const PartialState kHeaderWithoutEntry = {
    "a header in use without a directory entry",
    R"(file \d+ is named by 0 directory entries)"};
// A file number marked in the index bitmap whose header was not written
// (creation stopped between the bitmap and the header).
const PartialState kNumberWithoutHeader = {
    "a file number in use whose header was not written",
    R"(file \d+: header (carries file number 0|checksum wrong))"};
// A file number given back while its header still carries it (deletion
// stopped between the bitmap and the header).
const PartialState kFreedNumberKeepsHeader = {
    "a free file number whose header still carries it",
    R"(file \d+: free but header carries file number \d+)"};
// Blocks returned but the entry still present: the header of a file being
// deleted holds no blocks any more but keeps its end of file.
const PartialState kEmptiedFileKeepsEnd = {
    "a file emptied of its blocks that keeps its end of file",
    R"(file \d+: end of file \(\d+, \d+\) does not fit its allocation)"};
// A restored file whose final truncation did not reach the header keeps the
// blocks taken ahead.
const PartialState kUntruncatedFile = {
    "a restored file that keeps its pre-allocated blocks",
    R"(file \d+: keeps \d+ blocks past its data)"};

// The checker's lines that no allowed state explains.
std::string Unexplained(const VolumeReport& r, const std::vector<PartialState>& allowed) {
  std::string s;
  for (const std::string& p : r.problems) {
    bool explained = false;
    for (const PartialState& a : allowed) explained = explained || std::regex_match(p, std::regex(a.report));
    if (!explained) s += p + "\n";
  }
  return s;
}

// ---- The volume and host files the commands work on ------------------------

Bytes Lines(int count) {
  Bytes b;
  for (int i = 1; i <= count; ++i) {
    std::string line(static_cast<size_t>(i % 37 + i / 3), static_cast<char>('A' + i % 26));
    line += "\r\n";
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

Bytes BlockRange(const Bytes& b, long first, long end) {
  return Bytes(b.begin() + first * kBlockSize, b.begin() + end * kBlockSize);
}

// The progress line of a whole-volume copy up to block n, where it stopped.
std::string ProgressTo(long n) {
  std::string s;
  char item[32];
  for (long i = 0; i <= n; ++i) {
    std::snprintf(item, sizeof item, "\r %4ld.", i);
    s += item;
  }
  return s;
}

class FaultTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    SetFixedClock(&kTestTime);
    std::filesystem::create_directories("TXT");
    std::filesystem::create_directories("BIN");
    std::filesystem::create_directories("FILL");
    std::filesystem::create_directories("NEW");
    Put("TXT/ALPHA.TXT", Lines(90));  // several blocks of odd and even lines
    Put("TXT/BETA.TXT", Lines(3));
    Bytes gamma = Pattern(3, 5);
    gamma.resize(1300);
    Put("BIN/GAMMA.BIN", gamma);
    Put("BIN/DELTA.TSK", Pattern(2, 6));  // a task image: one contiguous run
    for (int i = 1; i <= 64; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "FILL/F%02d.DAT", i);
      Put(name, {});
    }
    Put("NEW/OMEGA.TXT", Lines(40));
    Put("NEW/SIGMA.BIN", Pattern(2, 7));
  }
  void TearDown() override {
    SetFixedClock(nullptr);
    DisconnectImage();
    TempDirTest::TearDown();
  }

  // A volume with files in [2,2] and a directory [3,3] whose two blocks are
  // full, so that the next file created there makes it grow.
  Bytes BaseVolume() {
    auto image = NewVolume(con, kVolumeBlocks);
    RSX_UFD(0, kVirtual, "[2,2]");
    RSX_UFD(0, kVirtual, "[3,3]");
    DOS_RESTORE(0, kVirtual, "[2,2]", "TXT\\*.*", 0);
    DOS_RESTORE(0, kVirtual, "[2,2]", "BIN\\*.*", 1);
    DOS_RESTORE(0, kVirtual, "[3,3]", "FILL\\*.*", 1);
    con.Take();
    Bytes b = image->bytes;
    DisconnectImage();
    EXPECT_CONSISTENT(b);
    return b;
  }

  FakeConsole con;
};

// ---- Commands that change the structure ------------------------------------

struct StructureCase {
  const char* name;
  std::function<void(int dtype, FakeConsole&)> run;
  std::vector<PartialState> allowed;
};

const std::vector<StructureCase>& StructureCases() {
  static const std::vector<StructureCase> cases = {
      {"U", [](int t, FakeConsole&) { RSX_UFD(0, t, "[4,4]"); },
       {kHeaderWithoutEntry, kNumberWithoutHeader}},
      {"R", [](int t, FakeConsole&) { DOS_RESTORE(0, t, "[2,2]", "NEW\\*.TXT", 0); },
       {kBlocksOutsideAnyHeader, kHeaderWithoutEntry, kNumberWithoutHeader, kUntruncatedFile}},
      // Into the full directory: it grows before the first file.
      {"R/B", [](int t, FakeConsole&) { DOS_RESTORE(0, t, "[3,3]", "NEW\\*.BIN", 1); },
       {kBlocksOutsideAnyHeader, kHeaderWithoutEntry, kNumberWithoutHeader, kUntruncatedFile}},
      {"E",
       [](int t, FakeConsole& c) {
         c.keys = {'G'};
         RSX_DEL(0, t, "[2,2]*.*;*", 1);
       },
       {kBlocksOutsideAnyHeader, kHeaderWithoutEntry, kFreedNumberKeepsHeader,
        kEmptiedFileKeepsEnd}},
      // The reading commands change nothing, whatever fails.
      {"C/B", [](int t, FakeConsole&) {
         char to[80] = "NUL";
         RSX_COPY(0, t, "[*]*.*", to, 1, 0);
       }, {}},
      {"D", [](int t, FakeConsole&) { RSX_DIR(0, t, "[*]*.*;*", ""); }, {}},
  };
  return cases;
}

class StructureFaults : public FaultTest, public testing::WithParamInterface<const char*> {};

TEST_P(StructureFaults, EveryFailedTransferLeavesAMountableVolumeInADocumentedState) {
  const Bytes base = BaseVolume();
  std::unique_ptr<Medium> m = MakeMedium(GetParam());
  for (const StructureCase& c : StructureCases()) {
    SCOPED_TRACE(c.name);
    // A clean run first, to count the transfers.
    m->Load(base);
    c.run(m->dtype(), con);
    const std::string clean = con.Take();
    const long reads = m->reads(), writes = m->writes();
    ASSERT_GT(reads, 0);
    EXPECT_EQ(clean.find("May be"), std::string::npos) << clean;
    const Bytes clean_volume = m->Volume();
    EXPECT_CONSISTENT(clean_volume);
    for (int pass = 0; pass < 2; ++pass) {
      const bool on_read = pass == 0;
      const long count = on_read ? reads : writes;
      for (long k = 1; k <= count; ++k) {
        SCOPED_TRACE((on_read ? "read " : "write ") + std::to_string(k) + " of " +
                     std::to_string(count));
        m->Load(base);
        m->Arm(on_read ? k : 0, on_read ? 0 : k);
        c.run(m->dtype(), con);
        const std::string out = con.Take();
        // A failure is reported, or it changed nothing at all: the look-up of
        // a higher version ends at a failed read and keeps the candidate.
        if (out.find(on_read ? m->ReadMessage() : m->WriteMessage()) == std::string::npos) {
          EXPECT_EQ(out, clean);
          EXPECT_TRUE(m->Volume() == clean_volume) << "unreported failure changed the volume";
        }
        m->Arm(0, 0);
        EXPECT_EQ(RSXINIT(0, m->dtype()), kOk);
        const VolumeReport r = CheckVolume(m->Volume());
        EXPECT_EQ(Unexplained(r, c.allowed), "") << out;
        if (writes == 0) {
          EXPECT_TRUE(m->Volume() == base) << "a reading command wrote";
        }
      }
    }
  }
}

std::string MediumName(const testing::TestParamInfo<const char*>& p) { return p.param; }

INSTANTIATE_TEST_SUITE_P(Media, StructureFaults, testing::Values("Image", "Diskette"), MediumName);

// ---- Commands that move whole blocks ---------------------------------------

class BlockFaults : public FaultTest, public testing::WithParamInterface<const char*> {};

// I writes the structure blocks in order and reads nothing: a failure
// leaves the blocks before it exactly as a complete initialisation writes
// them and every later block as it was.  Such a partial volume does not
// mount by design; the user runs I again.
TEST_P(BlockFaults, InitialisationStopsAtTheFailedBlock) {
  std::unique_ptr<Medium> m = MakeMedium(GetParam());
  const Bytes formatted(static_cast<size_t>(kVolumeBlocks) * kBlockSize, 0xE5);
  m->Load(formatted);
  con.keys = {'Y'};
  RSXINID(0, m->dtype(), "");
  con.Take();
  const Bytes complete = m->Volume();
  const long blocks = 100 + 6;  // headers and structure blocks of the default count
  EXPECT_EQ(m->reads(), 0);
  // An image takes them in one transfer, a diskette one block at a time.
  EXPECT_EQ(m->writes(), GetParam() == std::string("Image") ? 1 : blocks);
  for (long k = 1; k <= blocks; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    m->Load(formatted);
    m->ArmBadBlock(-1, k - 1);
    con.keys = {'Y'};
    RSXINID(0, m->dtype(), "");
    EXPECT_EQ(con.Take(), "Number of headers 100. \n" + std::string(msgi) + "Y\n\n" + m->WriteMessage());
    const Bytes v = m->Volume();
    EXPECT_TRUE(BlockRange(v, 0, k - 1) == BlockRange(complete, 0, k - 1));
    EXPECT_TRUE(BlockRange(v, k - 1, kVolumeBlocks) == BlockRange(formatted, k - 1, kVolumeBlocks));
  }
}

TEST_P(BlockFaults, WholeVolumeCopiesStopAtTheFailedBlock) {
  std::unique_ptr<Medium> m = MakeMedium(GetParam());
  const Bytes old = BaseVolume();
  const Bytes incoming = Pattern(kVolumeBlocks, 9);
  Put("IN.DSK", incoming);
  // C/D stops at the block that cannot be read, after its message; the host
  // file keeps the blocks before it.  The volume is only read.
  for (long k = 1; k <= kVolumeBlocks; ++k) {
    SCOPED_TRACE("read " + std::to_string(k));
    m->Load(old);
    m->ArmBadBlock(k - 1, -1);
    std::filesystem::remove("OUT.DSK");
    DC_RSXDOS(0, m->dtype(), "OUT.DSK");
    EXPECT_EQ(con.Take(), "\n" + ProgressTo(k - 1) + m->ReadMessage() + "\n");
    EXPECT_TRUE(Get("OUT.DSK") == BlockRange(old, 0, k - 1));
    EXPECT_TRUE(m->Volume() == old);
  }
  // R/D: the blocks before the failed one come from the host file, the
  // failed one and all after it are as they were.
  for (long k = 1; k <= kVolumeBlocks; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    m->Load(old);
    m->ArmBadBlock(-1, k - 1);
    con.keys = {'Y'};
    DC_DOSRSX(0, m->dtype(), "IN.DSK");
    EXPECT_EQ(con.Take(), std::string(msgrd3) + "Y\n\n" + ProgressTo(k - 1) + m->WriteMessage() + "\n");
    const Bytes v = m->Volume();
    EXPECT_TRUE(BlockRange(v, 0, k - 1) == BlockRange(incoming, 0, k - 1));
    EXPECT_TRUE(BlockRange(v, k - 1, kVolumeBlocks) == BlockRange(old, k - 1, kVolumeBlocks));
  }
}

INSTANTIATE_TEST_SUITE_P(Media, BlockFaults, testing::Values("Image", "Diskette"), MediumName);

// ---- Host-side faults --------------------------------------------------------

// The host file system with a disk that holds only `room` more bytes (-1:
// unlimited), shared by every file created, and one file, `unreadable`,
// whose reads fail once `readable` bytes have been delivered.
class FaultyFs : public HostFs {
 public:
  FaultyFs() : real_(Fs()) { SetFs(this); }
  ~FaultyFs() override { SetFs(nullptr); }

  std::unique_ptr<HostFile> Open(std::string_view name, OpenMode mode) override {
    std::unique_ptr<HostFile> f = real_.Open(name, mode);
    if (f == nullptr || mode != OpenMode::kCreate) return f;
    return std::make_unique<Limited>(std::move(f), &room, nullptr);
  }
  std::unique_ptr<HostFile> OpenFound(const FoundFile& found, OpenMode mode) override {
    std::unique_ptr<HostFile> f = real_.OpenFound(found, mode);
    if (f == nullptr || found.name != unreadable) return f;
    return std::make_unique<Limited>(std::move(f), nullptr, &readable);
  }
  std::vector<FoundFile> Find(std::string_view dir) override { return real_.Find(dir); }

  long room = -1;
  std::string unreadable;
  long readable = 0;

 private:
  class Limited : public HostFile {
   public:
    Limited(std::unique_ptr<HostFile> f, long* room, long* readable)
        : f_(std::move(f)), room_(room), readable_(readable) {}
    long Read(void* buf, size_t n) override {
      if (readable_ == nullptr) return f_->Read(buf, n);
      if (*readable_ <= 0) return -1;
      long r = f_->Read(buf, std::min<size_t>(n, static_cast<size_t>(*readable_)));
      if (r > 0) *readable_ -= r;
      return r;
    }
    long Write(const void* buf, size_t n) override {
      if (room_ == nullptr || *room_ < 0) return f_->Write(buf, n);
      const size_t fits = std::min<size_t>(n, static_cast<size_t>(*room_));
      if (fits == 0) return -1;  // no space left
      long w = f_->Write(buf, fits);
      if (w > 0) *room_ -= w;
      return w;
    }
    long ReadAt(uint64_t off, void* buf, size_t n) override {
      return readable_ ? -1 : f_->ReadAt(off, buf, n);
    }
    long WriteAt(uint64_t off, const void* buf, size_t n) override {
      return room_ ? -1 : f_->WriteAt(off, buf, n);
    }
    bool Seek(uint64_t off) override { return f_->Seek(off); }
    int64_t Size() override { return f_->Size(); }

   private:
    std::unique_ptr<HostFile> f_;
    long* room_;
    long* readable_;
  };

  HostFs& real_;
};

class HostFaults : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    image = std::make_shared<MemData>();
    image->bytes = BaseVolume();
    ConnectMemoryImage(image);
  }
  std::shared_ptr<MemData> image;
};

// A full disk during C, C/B and C/D: "Output error", the target keeps what
// fitted, and nothing more is copied.
TEST_F(HostFaults, FullOutputDiskStopsEveryCopy) {
  std::filesystem::create_directories("OUT");
  const struct {
    const char* name;
    std::function<void()> run;
    const char* target;  // the first file written
    const char* next;    // a file the copy would write next, or ""
  } copies[] = {
      {"C", [] { char to[80] = "OUT\\"; RSX_COPY(0, kVirtual, "[2,2]*.TXT", to, 0, 1); },
       "OUT/ALPHA.TXT", "OUT/BETA.TXT"},
      {"C/B", [] { char to[80] = "OUT\\"; RSX_COPY(0, kVirtual, "[2,2]*.*", to, 1, 1); },
       "OUT/ALPHA.TXT", "OUT/BETA.TXT"},
      {"C/D", [] { DC_RSXDOS(0, kVirtual, "OUT\\VOLUME.DSK"); }, "OUT/VOLUME.DSK", ""},
  };
  for (const auto& c : copies) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("OUT");
    std::filesystem::create_directories("OUT");
    c.run();
    const std::string clean = con.Take();
    const Bytes whole = Get(c.target);
    ASSERT_GT(whole.size(), 1300u);
    for (long room : {0L, 1L, 511L, 512L, 1300L}) {
      SCOPED_TRACE("room " + std::to_string(room));
      std::filesystem::remove_all("OUT");
      std::filesystem::create_directories("OUT");
      FaultyFs fs;
      fs.room = room;
      c.run();
      const std::string out = con.Take();
      EXPECT_NE(out.find(msg6), std::string::npos) << out;
      EXPECT_LT(out.size(), clean.size()) << out;
      EXPECT_TRUE(Get(c.target) == Bytes(whole.begin(), whole.begin() + room));
      if (*c.next) {
        EXPECT_FALSE(std::filesystem::exists(c.next));
      }
    }
  }
  EXPECT_TRUE(image->bytes == BaseVolume());
}

// The same through the system's own full device, for a file of each copy.
TEST_F(HostFaults, DevFullAsTargetGivesOutputError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::filesystem::create_directories("OUT");
  std::filesystem::create_symlink("/dev/full", "OUT/BETA.TXT");
  std::filesystem::create_symlink("/dev/full", "FULL.DSK");
  const std::string ask = std::string("Output file OUT\\BETA.TXT already exists, overwrite ? ") +
                          "Y/N/A/E/? [N] Y\n";
  for (int bin = 0; bin < 2; ++bin) {
    char to[80] = "OUT\\";
    con.keys = {'Y'};
    RSX_COPY(0, kVirtual, "[2,2]BETA.TXT", to, bin, 1);
    EXPECT_EQ(con.Take(), std::string(bin ? "\t    Binary " : "\t    Text ") + "files copied: \n\n" +
                              "[2,2]       BETA     .TXT;1       to OUT\\BETA.TXT\n" + ask + msg6);
  }
  con.keys = {'Y'};
  DC_RSXDOS(0, kVirtual, "FULL.DSK");
  EXPECT_EQ(con.Take(), std::string("Output file FULL.DSK already exists, overwrite ? Y/N/A/E/? [N] Y\n") +
                            "\n\r    0." + msg6 + "\n");
}

// A listing into a host file on a full disk, or onto the system's full
// device: "Output error" on the console, and the file keeps what fitted.
TEST_F(HostFaults, ListingOntoAFullDiskSaysOutputError) {
  const char* const spec = "[*,*]*.*;*";
  RSX_DIR(0, kVirtual, spec, "LIST.TXT");
  EXPECT_EQ(con.Take(), "");
  const Bytes whole = Get("LIST.TXT");
  ASSERT_GT(whole.size(), 200u);
  for (long room : {0L, 1L, 100L, static_cast<long>(whole.size()) - 1}) {
    SCOPED_TRACE("room " + std::to_string(room));
    FaultyFs fs;
    fs.room = room;
    RSX_DIR(0, kVirtual, spec, "LIST.TXT");
    EXPECT_EQ(con.Take(), msg6);
    EXPECT_TRUE(Get("LIST.TXT") == Bytes(whole.begin(), whole.begin() + room));
  }
  {
    FaultyFs fs;
    fs.room = static_cast<long>(whole.size());  // just enough
    RSX_DIR(0, kVirtual, spec, "LIST.TXT");
    EXPECT_EQ(con.Take(), "");
    EXPECT_TRUE(Get("LIST.TXT") == whole);
  }
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::filesystem::create_symlink("/dev/full", "FULL.TXT");
  for (const char* to : {"/dev/full", "FULL.TXT"}) {
    RSX_DIR(0, kVirtual, spec, to);
    EXPECT_EQ(con.Take(), msg6) << to;
  }
}

// A host file that cannot be read to its end during R or R/B: "Input error",
// the file in progress is deleted again, the files before it stay and no
// later one is restored.
TEST_F(HostFaults, UnreadableHostFileIsDeletedAgain) {
  std::filesystem::create_directories("IN");
  Put("IN/A.TXT", Lines(3));
  Put("IN/B.TXT", Lines(60));  // several blocks
  Put("IN/C.TXT", Lines(3));
  const Bytes before = image->bytes;
  for (int bin = 0; bin < 2; ++bin) {
    SCOPED_TRACE(bin ? "R/B" : "R");
    // The state after A alone, for the counts.
    image->bytes = before;
    {
      FaultyFs fs;
      DOS_RESTORE(0, kVirtual, "[3,3]", "IN\\A.TXT", bin);
    }
    con.Take();
    const VolumeReport after_a = CheckVolume(image->bytes);
    // Up to one byte short of the whole file.
    for (long readable : {0L, 1L, 100L, 512L, 1000L, static_cast<long>(Lines(60).size()) - 1}) {
      SCOPED_TRACE("readable " + std::to_string(readable));
      image->bytes = before;
      FaultyFs fs;
      fs.unreadable = "B.TXT";
      fs.readable = readable;
      DOS_RESTORE(0, kVirtual, "[3,3]", "IN\\*.*", bin);
      EXPECT_EQ(con.Take(), std::string(bin ? "\t    Binary " : "\t    Text ") +
                                "files restored: \n" +
                                "IN\\A.TXT           to  [3,3] A.TXT        ;1\n" +
                                "IN\\B.TXT           to  [3,3] B.TXT        ;1\n" + msg16 +
                                "\t\tFiles deleted:\n" + " :[3,3]       B        .TXT;1      \n");
      const VolumeReport r = CheckVolume(image->bytes);
      EXPECT_EQ(Describe(r), "");
      EXPECT_EQ(r.free_blocks, after_a.free_blocks);
      EXPECT_EQ(r.used_headers, after_a.used_headers);
    }
  }
}

}  // namespace
}  // namespace quillon
