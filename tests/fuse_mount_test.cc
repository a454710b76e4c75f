// The volume mounted through FUSE and looked at with the host's own calls
// and tools: every file of the RSX system disk against its binary copy,
// modes, attributes against the listing, writes refused, a volume that
// changes under the mount, damaged volumes walked, and nothing left running
// after the unmount.  Skipped where this machine cannot mount.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "commands/tree_names.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/sample_volume.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

const std::string kSystemDisk = QUILLON_SOURCE_DIR "/../shared/fixtures/rsx/rsx11mp46-rl02pg.rl02.gz";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string Xattr(const std::string& path, const std::string& name) {
  char buf[256];
  const ssize_t n = getxattr(path.c_str(), name.c_str(), buf, sizeof buf);
  return n < 0 ? "errno " + std::to_string(errno) : std::string(buf, static_cast<size_t>(n));
}

// The errno of a failed call, 0 when it succeeded.
int Err(int result) { return result < 0 ? errno : 0; }

// Copies each RSX file of `specs` with `command` (C or C/B) into a folder of
// its own, in one run with options; the bytes and modification time of each
// copy ("?" when it is missing).
struct Copy {
  std::string bytes;
  time_t mtime = 0;
};
std::vector<Copy> CopyEach(const std::string& command, const std::vector<std::string>& specs) {
  std::string script;
  for (size_t k = 0; k < specs.size(); ++k) {
    fs::create_directories("out/" + std::to_string(k));
    script += command + " " + specs[k] + " out/" + std::to_string(k) + "/\n";
  }
  std::ofstream("copy.cmd") << script;
  std::system((std::string(QUILLON_BINARY) + " -r -y -i rl02.dsk < copy.cmd > copy.log 2>&1").c_str());
  std::vector<Copy> copies;
  for (size_t k = 0; k < specs.size(); ++k) {
    const fs::directory_iterator copy("out/" + std::to_string(k));
    Copy c{"?"};
    struct stat st;
    if (copy != fs::directory_iterator() && stat(copy->path().c_str(), &st) == 0)
      c = {Slurp(copy->path()), st.st_mtime};
    copies.push_back(c);
  }
  fs::remove_all("out");
  return copies;
}

class FuseMountTest : public TempDirTest {
 protected:
  void SetUp() override {
    const std::string why = WhyNoFuse();
    if (!why.empty()) GTEST_SKIP() << why;
    TempDirTest::SetUp();
  }
  void SaveSample() {
    BuildSample(b);
    Put("s.dsk", b.bytes());
  }
  VolumeBuilder b;
};

// Every version of every file, as NAME.TYP;N and (the highest) NAME.TYP,
// against C/B of that one version; folders and files with read-only modes.
TEST_F(FuseMountTest, SystemDiskAsItsBinaryCopies) {
  if (!fs::exists(kSystemDisk)) GTEST_SKIP() << "RSX system disk not present";
  ASSERT_EQ(std::system(("gunzip -c '" + kSystemDisk + "' > rl02.dsk").c_str()), 0);
  FuseMount m;
  ASSERT_TRUE(m.Start("rl02.dsk", dir + "/mnt"));

  std::vector<std::pair<std::string, std::string>> versions;  // path, spec
  std::map<std::string, std::string> highest;                 // path of NAME.TYP, of its version
  std::map<std::string, unsigned> top;
  size_t files = 0;
  for (const fs::directory_entry& folder : fs::directory_iterator("mnt")) {
    struct stat st;
    ASSERT_EQ(stat(folder.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, S_IFDIR | 0555u) << folder.path();
    TreeDirectory d;
    ASSERT_EQ(ParseFolderName(folder.path().filename().string(), &d), "") << folder.path();
    for (const fs::directory_entry& f : fs::directory_iterator(folder)) {
      ++files;
      ASSERT_EQ(stat(f.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode, S_IFREG | 0444u) << f.path();
      EXPECT_EQ(static_cast<uintmax_t>(st.st_size), fs::file_size(f.path()));
      RsxName n;
      ASSERT_EQ(ParseHostName(f.path().filename().string(), &n), "");
      const std::string base = (folder.path() / HostFileName(n.name, n.type, 0, false)).string();
      if (n.version == 0) continue;
      versions.push_back({f.path().string(), d.spec + n.Spec()});
      if (n.version > top[base]) {
        top[base] = n.version;
        highest[base] = f.path().string();
      }
    }
  }
  EXPECT_EQ(files, versions.size() + highest.size());  // no name without its versions
  EXPECT_EQ(Output("find mnt -type f | wc -l"), std::to_string(files) + "\n");
  ASSERT_GT(versions.size(), 500u);

  std::vector<std::string> specs;
  for (const auto& v : versions) specs.push_back(v.second);
  const std::vector<Copy> copies = CopyEach("C/B", specs);
  for (size_t k = 0; k < versions.size(); ++k) {
    EXPECT_TRUE(copies[k].bytes == Slurp(versions[k].first)) << versions[k].first;
    struct stat st;
    ASSERT_EQ(stat(versions[k].first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, copies[k].mtime) << versions[k].first;  // dated as the copy is
  }
  for (const auto& [base, version] : highest) EXPECT_TRUE(Slurp(base) == Slurp(version)) << base;
  EXPECT_EQ(m.Stop(), 0);
}

// user.rsx.blocks, created and characteristics of every file of [1,2]
// against the lines of D.
TEST_F(FuseMountTest, AttributesAgreeWithTheListing) {
  if (!fs::exists(kSystemDisk)) GTEST_SKIP() << "RSX system disk not present";
  ASSERT_EQ(std::system(("gunzip -c '" + kSystemDisk + "' > rl02.dsk").c_str()), 0);
  const std::string listing =
      Output(std::string(QUILLON_BINARY) + " -r -i rl02.dsk D '[1,2]*.*;*'");
  FuseMount m;
  ASSERT_TRUE(m.Start("rl02.dsk", dir + "/mnt"));
  const std::regex line(R"(([A-Z0-9$]+) *\.([A-Z0-9$]*) *;(\d+) +(\d+)\./(\d+) +(C?) *(L?) +(\S+) +(\S+) )");
  int checked = 0;
  for (std::sregex_iterator it(listing.begin(), listing.end(), line), end; it != end; ++it) {
    const std::smatch& f = *it;
    const std::string path = "mnt/001002/" + HostFileName(f[1].str(), f[2].str(), std::stoul(f[3]), true);
    EXPECT_EQ(Xattr(path, "user.rsx.blocks"), f[4].str() + "/" + f[5].str()) << path;
    EXPECT_EQ(Xattr(path, "user.rsx.created"), f[8].str() + " " + f[9].str()) << path;
    EXPECT_EQ(Xattr(path, "user.rsx.characteristics").find("contiguous") == 0, f[6] == "C") << path;
    EXPECT_EQ(Xattr(path, "user.rsx.version"), f[3].str()) << path;
    EXPECT_EQ(Xattr(path, "user.rsx.owner"), "[1,2]") << path;
    ++checked;
  }
  EXPECT_GT(checked, 100);
  // df shows the free blocks and headers F counts.
  const std::string free = Output(std::string(QUILLON_BINARY) + " -r -i rl02.dsk F");
  struct statvfs vfs;
  ASSERT_EQ(statvfs("mnt", &vfs), 0);
  EXPECT_NE(free.find(std::to_string(vfs.f_bfree) + ".  blocks are free"), std::string::npos) << free;
  EXPECT_NE(free.find(std::to_string(vfs.f_ffree) + ".  file headers are free"), std::string::npos) << free;
  EXPECT_EQ(vfs.f_blocks, 20480u);
  EXPECT_EQ(Xattr("mnt/001002/ACC.HLP", "user.rsx.record_type"), "variable");
  EXPECT_EQ(Xattr("mnt/001002/ACC.HLP", "user.rsx.no_such"), "errno " + std::to_string(ENODATA));
  EXPECT_EQ(m.Stop(), 0);
}

// With --text the text files of [1,2] and [1,1] are their text copies, LF
// line ends, at the size stat gives; the others stay binary.
TEST_F(FuseMountTest, TextViewIsTheTextCopy) {
  if (!fs::exists(kSystemDisk)) GTEST_SKIP() << "RSX system disk not present";
  ASSERT_EQ(std::system(("gunzip -c '" + kSystemDisk + "' > rl02.dsk").c_str()), 0);
  FuseMount m;
  ASSERT_TRUE(m.Start("rl02.dsk", dir + "/mnt", {"--text", "--highest-only"}));
  std::vector<std::string> text, binary;
  for (const char* folder : {"001001", "001002"}) {
    for (const fs::directory_entry& f : fs::directory_iterator(std::string("mnt/") + folder)) {
      EXPECT_EQ(f.path().filename().string().find(';'), std::string::npos);
      const bool is_text = Xattr(f.path(), "user.rsx.record_attributes") != "none";
      (is_text ? text : binary).push_back(f.path().string());
    }
  }
  ASSERT_GT(text.size(), 50u);
  ASSERT_GT(binary.size(), 5u);
  auto spec = [](const std::string& path) {
    RsxName n;
    ParseHostName(fs::path(path).filename().string(), &n);
    return (path.find("001001") != std::string::npos ? "[1,1]" : "[1,2]") + n.Spec();
  };
  std::vector<std::string> specs;
  for (const std::string& t : text) specs.push_back(spec(t));
  const std::vector<Copy> copies = CopyEach("C", specs);
  for (size_t k = 0; k < text.size(); ++k) {
    const std::string shown = Slurp(text[k]);
    EXPECT_TRUE(shown == copies[k].bytes) << text[k];
    EXPECT_EQ(fs::file_size(text[k]), shown.size()) << text[k];
    EXPECT_EQ(shown.find('\r'), std::string::npos) << text[k];
  }
  specs.clear();
  for (const std::string& path : binary) specs.push_back(spec(path));
  const std::vector<Copy> raw = CopyEach("C/B", specs);
  for (size_t k = 0; k < binary.size(); ++k) EXPECT_TRUE(Slurp(binary[k]) == raw[k].bytes) << binary[k];
  EXPECT_EQ(m.Stop(), 0);
}

TEST_F(FuseMountTest, ChangesAreRefusedAsReadOnly) {
  SaveSample();
  FuseMount m;
  ASSERT_TRUE(m.Start("s.dsk", dir + "/mnt"));
  const std::string f = "mnt/001054/FOO.TXT";
  EXPECT_EQ(Err(open(f.c_str(), O_WRONLY)), EROFS);
  EXPECT_EQ(Err(open("mnt/001054/NEW.TXT", O_WRONLY | O_CREAT, 0644)), EROFS);
  EXPECT_EQ(Err(rename(f.c_str(), "mnt/001054/BAR.TXT")), EROFS);
  EXPECT_EQ(Err(unlink(f.c_str())), EROFS);
  EXPECT_EQ(Err(mkdir("mnt/NEW", 0755)), EROFS);
  EXPECT_EQ(Err(truncate(f.c_str(), 0)), EROFS);
  EXPECT_EQ(Err(setxattr(f.c_str(), "user.rsx.version", "9", 1, 0)), EROFS);
  EXPECT_EQ(Slurp(f), Slurp("mnt/001054/FOO.TXT;5"));
  EXPECT_EQ(m.Stop(), 0);
  EXPECT_EQ(Get("s.dsk"), b.bytes());  // not a byte of the image changed
}

// A file of several requests read whole and from odd offsets in reads
// larger than one request (as dd bs=4M reads): every byte as it was put.
TEST_F(FuseMountTest, LargeReadsGiveEveryByteFromAnyOffset) {
  std::ofstream("v.dsk").close();
  fs::resize_file("v.dsk", 16384 * 512);
  Bytes data(5 * 1024 * 1024 + 777);
  std::mt19937 rng(5);
  for (uint8_t& c : data) c = static_cast<uint8_t>(rng());
  Put("BIG.BIN", data);
  std::ofstream("make.cmd") << "I\nU [2,2]\nR/B BIG.BIN [2,2]\n";
  ASSERT_EQ(std::system((std::string(QUILLON_BINARY) + " -y -i v.dsk < make.cmd > make.log 2>&1").c_str()), 0);
  FuseMount m;
  ASSERT_TRUE(m.Start("v.dsk", dir + "/mnt"));
  const int fd = open("mnt/002002/BIG.BIN", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> got(4 << 20);
  for (const size_t at : {size_t{0}, size_t{12345}, size_t{1} << 20, data.size() - 3000}) {
    const ssize_t n = pread(fd, got.data(), got.size(), static_cast<off_t>(at));
    ASSERT_EQ(n, static_cast<ssize_t>(std::min(got.size(), data.size() - at))) << at;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, data.begin() + static_cast<long>(at))) << at;
  }
  close(fd);
  EXPECT_EQ(Output("dd if=mnt/002002/BIG.BIN bs=4M status=none | cmp - BIG.BIN && echo same"), "same\n");
  EXPECT_EQ(m.Stop(), 0);
}

// Another run writes to the image while it is mounted: the mount shows the
// new file once it has noticed (within a second or two).
TEST_F(FuseMountTest, FollowsChangesOfTheImage) {
  SaveSample();
  FuseMount m;
  ASSERT_TRUE(m.Start("s.dsk", dir + "/mnt"));
  EXPECT_FALSE(fs::exists("mnt/001054/NEW.TXT"));
  Put("NEW.TXT", Bytes{'n', 'e', 'w', '\n'});
  ASSERT_EQ(std::system((std::string(QUILLON_BINARY) + " -y -i s.dsk R NEW.TXT '[1,54]' >/dev/null").c_str()), 0);
  bool seen = false;
  for (int i = 0; i < 40 && !seen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = fs::exists("mnt/001054/NEW.TXT;1");
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(Slurp("mnt/001054/NEW.TXT"), Slurp("mnt/001054/NEW.TXT;1"));
  EXPECT_EQ(m.Stop(), 0);
}

// The kernel keeps a file's bytes from one open to the next, but not across
// a change of the image: another image put in place whose file of the same
// number, size and date holds other bytes shows them at the next open.
TEST_F(FuseMountTest, KeptBytesAreDroppedWhenTheImageChanges) {
  const SampleVolume s = BuildSample(b);
  Put("s.dsk", b.bytes());
  FuseMount m;
  ASSERT_TRUE(m.Start("s.dsk", dir + "/mnt"));
  const std::string before = Slurp("mnt/001054/FOO.TXT;5");
  ASSERT_EQ(before.substr(2, 5), "hello");
  EXPECT_EQ(Slurp("mnt/001054/FOO.TXT;5"), before);  // kept: the image is unchanged
  b.SetByte(b.DataLbn(s.foo5, 1), 2, 'J');
  Put("new.dsk", b.bytes());
  ASSERT_EQ(rename("new.dsk", "s.dsk"), 0);
  std::string after = before;
  for (int i = 0; i < 40 && after == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = Slurp("mnt/001054/FOO.TXT;5");
  }
  EXPECT_EQ(after.substr(2, 5), "Jello");
  EXPECT_EQ(m.Stop(), 0);
}

// A header and a directory that cannot be read fail on their names with
// EIO; then volumes damaged at random are walked by find and cat, and the
// mount still answers and ends cleanly each time.
TEST_F(FuseMountTest, DamagedVolumesFailOnTheDamagedNamesOnly) {
  SampleVolume s = BuildSample(b);
  const Bytes clean = b.bytes();
  b.BreakHeaderChecksum(s.foo5);
  b.BreakHeaderChecksum(s.d22);
  Put("d.dsk", b.bytes());
  {
    FuseMount m;
    ASSERT_TRUE(m.Start("d.dsk", dir + "/mnt"));
    struct stat st;
    EXPECT_EQ(Err(stat("mnt/002002", &st)), EIO);
    EXPECT_EQ(Err(stat("mnt/001054/FOO.TXT", &st)), EIO);
    EXPECT_EQ(Err(open("mnt/001054/FOO.TXT;5", O_RDONLY)), EIO);
    const Bytes old = Records({"old"});
    EXPECT_EQ(Slurp("mnt/001054/FOO.TXT;3"), std::string(old.begin(), old.end()));
    EXPECT_EQ(Output("ls mnt"), "001054\n002002\nMYDIR\n");
    EXPECT_EQ(Output("cat mnt/MYDIR/NOTE.TXT | wc -c"), "6\n");
    EXPECT_EQ(m.Stop(), 0);
  }
  // The damage gets past the checksums: those of the headers are made
  // right again, directory blocks have none.
  std::mt19937 rng(22);
  const int dirs[] = {b.DataLbn(VolumeBuilder::kMfd, 1), b.DataLbn(s.d154, 1), b.DataLbn(s.dmy, 1)};
  const int headers[] = {s.d154, s.d22, s.foo3, s.foo5, s.macro, s.two, s.note};
  int mounted = 0;
  for (int round = 0; round < 6; ++round) {
    b.bytes() = clean;
    for (int k = 0; k < 12; ++k) {
      b.SetByte(dirs[rng() % 3], static_cast<int>(rng() % kBlockSize), static_cast<uint8_t>(rng()));
      const int f = headers[rng() % 7];
      b.SetByte(b.HeaderLbn(f), static_cast<int>(rng() % (kBlockSize - 2)), static_cast<uint8_t>(rng()));
      b.FixHeaderChecksum(f);
    }
    Put("r.dsk", b.bytes());
    FuseMount m;
    if (!m.Start("r.dsk", dir + "/mnt")) continue;  // no volume to mount: refused
    ++mounted;
    Output("find mnt -type f -exec cat {} + 2>&1 | wc -c; getfattr -R -d mnt >/dev/null 2>&1");
    EXPECT_TRUE(IsMountPoint(dir + "/mnt")) << "round " << round;
    EXPECT_EQ(m.Stop(), 0) << "round " << round;
  }
  EXPECT_GT(mounted, 3);
}

// --background comes back once mounted; the unmount ends the detached
// process.
TEST_F(FuseMountTest, BackgroundMountEndsWithItsUnmount) {
  SaveSample();
  fs::create_directories("mnt");
  const std::string mnt = dir + "/mnt";
  ASSERT_EQ(std::system((std::string(QUILLON_BINARY) + " -i s.dsk --mount " + mnt + " --background").c_str()), 0);
  ASSERT_TRUE(IsMountPoint(mnt));
  EXPECT_EQ(Slurp("mnt/MYDIR/NOTE.TXT").size(), 6u);
  // The pattern does not match the command line of the grep that looks.
  const std::string running = "grep -l -- '" + mnt.substr(0, mnt.size() - 1) + "[t]' /proc/[0-9]*/cmdline 2>/dev/null | wc -l";
  EXPECT_EQ(Output(running), "1\n");
  ASSERT_EQ(std::system(("fusermount3 -u " + mnt).c_str()), 0);
  std::string left = "1\n";
  for (int i = 0; i < 100 && left != "0\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = Output(running);
  }
  EXPECT_EQ(left, "0\n");
}

}  // namespace
}  // namespace quillon
