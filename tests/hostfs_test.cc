#include "platform/hostfs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/hostnames.h"
#include "tests/support/fake_console.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

// Each test works in a fresh temporary directory, which is also the current
// directory while it runs.
class HostFsTest : public TempDirTest {
 protected:
  void TearDown() override {
    SetConnectedImage(nullptr);
    TempDirTest::TearDown();
  }
  static void Put(const std::string& path, const std::string& text) {
    TempDirTest::Put(path, Bytes(text.begin(), text.end()));
  }
  static std::string Get(const std::string& path) {
    Bytes b = TempDirTest::Get(path);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(HostFsTest, DosNamesFindExistingFilesWithoutRegardToCase) {
  ASSERT_EQ(mkdir("MyDir", 0755), 0);
  Put("MyDir/readme.txt", "lower");
  Put("MyDir/Readme.TXT", "mixed");
  // The first match in byte order: "Readme.TXT" < "readme.txt".
  auto f = Fs().Open("C:MYDIR\\README.TXT", OpenMode::kRead);
  ASSERT_TRUE(f);
  char buf[8] = {};
  EXPECT_EQ(f->Read(buf, 5), 5);
  EXPECT_STREQ(buf, "mixed");
  // An exact match wins; "/" separates as "\" does; the drive is dropped.
  f = Fs().Open("x:MyDir/readme.txt", OpenMode::kRead);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Read(buf, 5), 5);
  EXPECT_STREQ(buf, "lower");
  // A new file keeps the name as given, in the directory found.
  ASSERT_TRUE(Fs().Open("MYDIR\\NEW.DAT", OpenMode::kCreate));
  EXPECT_EQ(access("MyDir/NEW.DAT", F_OK), 0);
  EXPECT_FALSE(Fs().Open("MYDIR\\MISSING.DAT", OpenMode::kRead));
  EXPECT_FALSE(Fs().Open("MYDIR\\MISSING.DAT", OpenMode::kWriteExisting));
  EXPECT_FALSE(Fs().Open("MYDIR", OpenMode::kRead));  // a directory is no file
  // A root-relative path starts at "/".
  std::string abs = "C:" + dir + "\\MYDIR\\README.TXT";
  EXPECT_TRUE(Fs().Open(abs, OpenMode::kRead));
}

TEST_F(HostFsTest, CaseInsensitiveLookupsFollowChangesToTheDirectory) {
  EXPECT_FALSE(Fs().Open("ABC.TXT", OpenMode::kRead));  // reads the directory once
  ASSERT_TRUE(Fs().Open("ABC.TXT", OpenMode::kCreate));
  EXPECT_TRUE(Fs().Open("abc.txt", OpenMode::kRead));  // created here
  // Changes by others are seen from the next command on.
  Put("late.txt", "x");
  ASSERT_EQ(unlink("ABC.TXT"), 0);
  ForgetDirectoryListings();
  EXPECT_TRUE(Fs().Open("LATE.TXT", OpenMode::kRead));
  EXPECT_FALSE(Fs().Open("abc.txt", OpenMode::kRead));
}

TEST_F(HostFsTest, DevicesAreNotFiles) {
  for (const char* name : {"con", "CON:", "Nul", "NUL:", "PRN", "lpt1", "LPT2:"})
    EXPECT_TRUE(IsDeviceName(name)) << name;
  for (const char* name : {"NULL", "CON.TXT", "COM1", ""}) EXPECT_FALSE(IsDeviceName(name)) << name;
  FakeConsole con;
  auto c = Fs().Open("CON", OpenMode::kCreate);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Write("ab", 2), 2);
  EXPECT_EQ(con.out, "ab");
  auto n = Fs().Open("nul:", OpenMode::kCreate);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->Write("xyz", 3), 3);
  EXPECT_EQ(access("nul", F_OK), -1);
  EXPECT_EQ(access("NUL", F_OK), -1);
}

TEST_F(HostFsTest, TheConnectedImageIsNeverOpenedForWriting) {
  Put("disk.dsk", std::string(512, 'x'));
  ASSERT_EQ(link("disk.dsk", "other.dsk"), 0);
  auto image = Fs().Open("DISK.DSK", OpenMode::kReadWrite);
  ASSERT_TRUE(image);
  SetConnectedImage(image.get());
  EXPECT_FALSE(Fs().Open("DISK.DSK", OpenMode::kCreate));
  EXPECT_FALSE(Fs().Open("disk.dsk", OpenMode::kWriteExisting));
  EXPECT_FALSE(Fs().Open("OTHER.DSK", OpenMode::kCreate));  // the same file by another name
  EXPECT_TRUE(Fs().Open("DISK.DSK", OpenMode::kRead));
  EXPECT_EQ(Get("disk.dsk").size(), 512u);
  SetConnectedImage(nullptr);
  EXPECT_TRUE(Fs().Open("DISK.DSK", OpenMode::kWriteExisting));
}

TEST_F(HostFsTest, FindDeliversEveryRegularFileSortedAndUpperCased) {
  for (const char* n : {"b.txt", "A.TXT", "readme", "toolongname.txt", "x.abcd", "a.b.c",
                        ".hidden", "sp ace.txt", "trail.", "ok_1$.c"})
    Put(n, "12345");
  ASSERT_EQ(mkdir("SUB.DIR", 0755), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  Put("sub/inner.dat", std::string(1000, 'z'));
  std::vector<FoundFile> found = Fs().Find("");
  std::string names;
  for (const FoundFile& f : found) names += f.name + " ";
  EXPECT_EQ(names, ".HIDDEN A.B.C A.TXT B.TXT OK_1$.C README SP ACE.TXT TOOLONGNAME.TXT TRAIL. X.ABCD ");
  EXPECT_EQ(found[3].host_path, "b.txt");
  EXPECT_EQ(found[3].size, 5u);
  found = Fs().Find("SUB\\");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "INNER.DAT");
  EXPECT_EQ(found[0].size, 1000u);
  auto f = Fs().OpenFound(found[0], OpenMode::kRead);
  EXPECT_TRUE(f);
  EXPECT_TRUE(Fs().Find("NOSUCH\\").empty());
}

}  // namespace
}  // namespace quillon
