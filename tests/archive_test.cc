// Compressed and archived images: gzip, xz and bzip2 streams, zip, 7z and
// tar archives, each read as the plain image through a temporary copy that
// is gone when the image is disconnected or the program ends, also after a
// failure and after Ctrl-C; an archive of several images is refused unless
// one is chosen; damaged containers are refused with what is wrong.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/archive.h"
#include "tests/support/memfile.h"
#include "tests/support/ordered_session.h"

namespace quillon {
namespace {

#ifdef QUILLON_OPTIMISED_BUILD
constexpr bool kMeasuresMemory = true;
#else
constexpr bool kMeasuresMemory = false;
#endif

const std::string kRl02 = QUILLON_SOURCE_DIR "/../shared/fixtures/rsx/rsx11mp46-rl02pg.rl02.gz";
const std::string kCaptures = QUILLON_SOURCE_DIR "/../shared/fixtures/containers/";

struct Member {
  std::string name;
  const Bytes* bytes;
};

// An archive of `kind` ("gz", "xz", "bz2": one stream; "zip", "7z",
// "tar.gz") holding `members`, written by libarchive at `path`.
void WriteArchive(const std::string& path, const std::string& kind, const std::vector<Member>& members) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  struct archive* a = archive_write_new();
  const bool raw = kind == "gz" || kind == "xz" || kind == "bz2";
  if (raw) archive_write_set_format_raw(a);
  if (kind == "zip") archive_write_set_format_zip(a);
  if (kind == "7z") archive_write_set_format_7zip(a);
  if (kind == "tar.gz") archive_write_set_format_pax_restricted(a);
  if (kind == "gz" || kind == "tar.gz") archive_write_add_filter_gzip(a);
  if (kind == "xz") archive_write_add_filter_xz(a);
  if (kind == "bz2") archive_write_add_filter_bzip2(a);
  archive_write_set_options(a, "compression-level=1");
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
  for (const Member& m : members) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes->size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    ASSERT_EQ(archive_write_data(a, m.bytes->data(), m.bytes->size()), static_cast<la_ssize_t>(m.bytes->size()));
    archive_entry_free(e);
  }
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
  archive_write_free(a);
}

const char* const kKinds[] = {"gz", "xz", "bz2", "zip", "7z", "tar.gz"};

class Archives : public OrderedSession {
 protected:
  void SetUp() override {
    OrderedSession::SetUp();
    tmp = dir + "/tmp";
    std::filesystem::create_directory(tmp);
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_tmpdir = old;
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", old_tmpdir.c_str(), 1);
    }
    OrderedSession::TearDown();
  }
  // The files left in the temporary directory.
  int Temporaries() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  // A volume of 800 blocks made by the program, with two files in [5,5].
  Bytes MadeVolume(int headers) {
    PutIn("M", "A.DSK", Bytes(800 * 512));
    PutIn("M", "A.TXT", Bytes{'o', 'n', 'e', '\r', '\n'});
    PutIn("M", "B.BIN", Pattern(5, headers));
    const std::string lines = "I " + std::to_string(headers);
    Run("M", {"V A.DSK", lines, "U [5,5]", "R *.TXT [5,5]", "R/B *.BIN [5,5]"}, {'Y'});
    return GetIn("M", "A.DSK");
  }
  // Reads `volume` as a plain image (L) and from its `kind` container (P)
  // and expects the same listings, report and copies of every file.
  void ReadsAsPlain(const Bytes& volume, const std::string& kind) {
    SCOPED_TRACE(kind);
    PutIn("L", "A.DSK", volume);
    WriteArchive(dir + "/P/A.DSK", kind, {{"rsx.dsk", &volume}});
    for (const char* sub : {"L", "P"}) {
      std::filesystem::remove_all(dir + "/" + sub + "/OUT");
      std::filesystem::create_directories(dir + "/" + sub + "/OUT");
    }
    const std::vector<std::string> lines = {"V A.DSK", "D [*,*]*.*;*", "F", "C/B [*,*]*.*;* OUT\\"};
    const std::string want = Run("L", lines);
    const std::string got = Run("P", lines);
    EXPECT_NE(got.find("File A.DSK connected read-only \n"), std::string::npos) << got;
    EXPECT_EQ(WithoutNote(got), want);
    EXPECT_EQ(Out("P"), Out("L"));
    EXPECT_EQ(Temporaries(), 0);
  }

  std::string tmp, old_tmpdir;
};

TEST_F(Archives, EveryContainerReadsAsThePlainImage) {
  p_note = "File A.DSK connected read-only \n";
  const Bytes volume = MadeVolume(40);
  for (const char* kind : kKinds) ReadsAsPlain(volume, kind);
  // The status line names the container; writes are refused and the
  // archive stays as it is.
  WriteArchive(dir + "/P/A.DSK", "xz", {{"rsx.dsk", &volume}});
  const Bytes xz = GetIn("P", "A.DSK");
  EXPECT_EQ(Status("P"), "A.DSK:[0,0]     VIRTUAL 800. blocks xz \n");
  const std::string out = Run("P", {"V A.DSK", "U [7,7]", "V", "?"});
  EXPECT_NE(out.find("Error 3.\n"), std::string::npos) << out;
  EXPECT_EQ(GetIn("P", "A.DSK"), xz);
  EXPECT_EQ(Temporaries(), 0);  // V alone disconnects and removes the copy
  Run("P", {"V A.DSK", "C/D PLAIN.DSK"});  // the plain image, to be changed
  EXPECT_EQ(GetIn("P", "PLAIN.DSK"), volume);

  // A gzip file of two members (bgzip, pigz -i) reads as one stream.
  const Bytes first(volume.begin(), volume.begin() + 300 * 512), second(volume.begin() + 300 * 512, volume.end());
  WriteArchive(dir + "/M/1.gz", "gz", {{"1", &first}});
  WriteArchive(dir + "/M/2.gz", "gz", {{"2", &second}});
  Bytes two = GetIn("M", "1.gz");
  const Bytes tail = GetIn("M", "2.gz");
  two.insert(two.end(), tail.begin(), tail.end());
  PutIn("P", "A.DSK", two);
  EXPECT_EQ(Status("P"), "A.DSK:[0,0]     VIRTUAL 800. blocks gzip \n");
}

// An archive of several images names them and is refused; ARCHIVE:MEMBER
// chooses one, by its name in any case.
TEST_F(Archives, OneOfSeveralIsChosenByName) {
  const Bytes a = MadeVolume(40), b = MadeVolume(50);
  WriteArchive(dir + "/P/TWO.ZIP", "zip", {{"a.dsk", &a}, {"disks/B.dsk", &b}});
  const std::string out = Run("P", {"V TWO.ZIP", "V two.zip:disks/b.DSK", "?", "F", "V TWO.ZIP:C.DSK"});
  EXPECT_NE(out.find("File TWO.ZIP: zip archive holds several files, choose one as ARCHIVE:MEMBER: "
                     "a.dsk disks/B.dsk \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("TWO.ZIP:DISKS/B.DSK:[0,0]     VIRTUAL 800. blocks zip \n"), std::string::npos) << out;
  EXPECT_NE(out.find(" 8.  headers used out of     50.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("File TWO.ZIP:C.DSK: zip archive holds no C.DSK: a.dsk disks/B.dsk \n"), std::string::npos)
      << out;
  EXPECT_EQ(Temporaries(), 0);
}

// Damaged containers and the message each gets; nothing is written and no
// temporary file stays.
TEST_F(Archives, DamagedContainersAreRefusedWithWhatIsWrong) {
  const Bytes volume = MadeVolume(40);
  std::vector<std::pair<Bytes, std::string>> cases;
  auto archive = [&](const char* kind) {
    WriteArchive(dir + "/M/X", kind, {{"rsx.dsk", &volume}});
    return GetIn("M", "X");
  };
  auto cut = [](Bytes b, size_t n) {
    b.resize(n);
    return b;
  };
  auto flip = [](Bytes b, size_t at) {
    b[at] ^= 0x55;
    return b;
  };
  const Bytes gz = archive("gz"), zip = archive("zip"), bz2 = archive("bz2"), xz = archive("xz");
  cases.push_back({cut(gz, gz.size() / 2), "damaged gzip data (truncated gzip input)"});
  cases.push_back({flip(gz, gz.size() - 6), "damaged gzip data (CRC error)"});
  cases.push_back({cut(bz2, bz2.size() / 2), "damaged bzip2 data (truncated bzip2 input)"});
  cases.push_back({cut(xz, xz.size() / 2), "damaged xz data (Lzma library error:  No progress is possible)"});
  cases.push_back({flip(zip, zip.size() / 2), "damaged zip data (ZIP "});  // libarchive says which damage
  cases.push_back({Bytes{'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                   "zip archive holds no file"});
  if (std::filesystem::is_directory(kCaptures)) {
    const Bytes imd = Get(kCaptures + "rsx20f-a.imd"), td0 = Get(kCaptures + "rsx20f-a.td0");
    const size_t track0 = static_cast<size_t>(std::find(imd.begin(), imd.end(), 0x1A) - imd.begin()) + 1;
    Bytes bad_mode = imd;
    bad_mode[track0] = 9;
    cases.push_back({bad_mode, "damaged ImageDisk image (bad header of track 0 at byte " +
                                   std::to_string(track0) + ")"});
    cases.push_back({cut(imd, 100000), "damaged ImageDisk image (ends inside track 36 (cylinder 36, head 0))"});
    cases.push_back({flip(td0, 4), "damaged Teledisk image (bad header checksum)"});
    cases.push_back({cut(td0, 100000), "damaged Teledisk image (ends early)"});
    cases.push_back({cut(Get(kCaptures + "rsx20f-a-advanced.td0"), 60000), "damaged Teledisk image (ends early)"});
  }
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(message);
    PutIn("P", "A.DSK", bytes);
    const std::string out = Run("P", {"V A.DSK", "U [7,7]", "C/B [*,*]*.*;* X"});
    EXPECT_NE(out.find("File A.DSK: " + message), std::string::npos) << out;
    EXPECT_EQ(GetIn("P", "A.DSK"), bytes);
    EXPECT_FALSE(std::filesystem::exists(dir + "/P/X"));
    EXPECT_EQ(Temporaries(), 0);
  }
}

// ---- The RSX-11M-PLUS RL02 disk, and the program as a process -------------------

class Rl02Archives : public Archives {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kRl02)) GTEST_SKIP() << "no " << kRl02;
    Archives::SetUp();
  }
  void TearDown() override {
    if (!dir.empty()) Archives::TearDown();
  }
  static Bytes Plain() {
    auto gz = std::make_shared<MemData>();
    gz->bytes = Get(kRl02);
    auto plain = std::make_shared<MemData>();
    MemFile in(gz), out(plain);
    Unpacked info;
    EXPECT_EQ(UnpackImage(in, "", out, &info, plain->bytes.max_size()), UnpackResult::kOk);
    return plain->bytes;
  }
  // Runs the program with `args` and the environment's TMPDIR; its status,
  // or -signal.  With `interrupt_after`, SIGINT is sent that long after its
  // temporary file appears.
  int Spawn(const std::vector<std::string>& args, int interrupt_after_ms = -1) {
    int in[2];
    if (pipe(in) != 0) return -1000;
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      close(in[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<std::string> text = args;
      std::vector<char*> argv;
      for (std::string& a : text) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    if (interrupt_after_ms >= 0) {
      for (int i = 0; i < 2000 && Temporaries() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(interrupt_after_ms));
      kill(pid, SIGINT);
    }
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
};

// D, F and C/B of every file read the same from .gz, .xz, .bz2, .zip and
// .7z as from the plain image.
TEST_F(Rl02Archives, ReadAsThePlainImage) {
  p_note = "File A.DSK connected read-only \n";
  const Bytes plain = Plain();
  ASSERT_EQ(plain.size(), 20480u * 512);
  for (const char* kind : {"gz", "xz", "bz2", "zip", "7z"}) ReadsAsPlain(plain, kind);
}

// Peak memory stays under 4 MiB while a container is unpacked and read;
// no temporary file stays after a run, a failure, or SIGINT during the
// unpacking or at the prompt.
TEST_F(Rl02Archives, SmallAndLeaveNothingBehind) {
  const std::string time = "/usr/bin/time";
  const Bytes plain = Plain();
  for (const char* kind : {"gz", "xz", "bz2", "zip", "7z"}) {
    SCOPED_TRACE(kind);
    WriteArchive(dir + "/rl02", kind, {{"rl02.dsk", &plain}});
    if (kMeasuresMemory && std::filesystem::exists(time)) {
      const std::string rss = dir + "/rss";
      EXPECT_EQ(Spawn({time, "-f", "%M", "-o", rss, QUILLON_BINARY, "-i", dir + "/rl02", "F"}), 0);
      const Bytes text = Get(rss);
      EXPECT_LT(std::atol(std::string(text.begin(), text.end()).c_str()), 4096);
    }
    EXPECT_EQ(Spawn({QUILLON_BINARY, "-i", dir + "/rl02", "D", "[*,*]"}), 0);
    EXPECT_EQ(Temporaries(), 0);
  }
  Bytes cut = Get(dir + "/rl02");
  cut.resize(cut.size() / 2);
  Put(dir + "/cut", cut);
  EXPECT_EQ(Spawn({QUILLON_BINARY, "-i", dir + "/cut", "F"}), 1);
  EXPECT_EQ(Temporaries(), 0);
  for (int after_ms : {0, 500}) {
    Spawn({QUILLON_BINARY, "-i", kRl02}, after_ms);
    EXPECT_EQ(Temporaries(), 0) << after_ms;
  }
}

}  // namespace
}  // namespace quillon
