// Host paths with options, as Linux commands take them: one argument is one
// path, blanks included; C's target is a directory or the one file copied;
// missing folders are made; paths print as created; a second file for one
// host name is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/program.h"
#include "tests/support/sample_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/support/volume_builder.h"

namespace quillon {
namespace {

const std::string kText = "\t    Text files copied: \n";

class CliPaths : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    VolumeBuilder b;
    BuildSample(b);
    Put("S.DSK", b.bytes());
  }
  static std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }
};

TEST_F(CliPaths, CopyTargetsAreDirectoriesOrTheOneFile) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out_tail, err;
    const char* file;  // what holds FOO.TXT;5 afterwards, if anything
  } cases[] = {
      {{"C", "[1,54]FOO.TXT;5", "new dir/foo.txt"}, 0, "to new dir/foo.txt\n", "", "new dir/foo.txt"},
      {{"C", "[1,54]FOO.TXT;5", "made/"}, 0, "to made/FOO.TXT\n", "", "made/FOO.TXT"},
      {{"C", "[1,54]FOO.TXT;*", "one.txt"}, 1, kText, "Cannot copy several files to one.txt: not a directory\n",
       nullptr},
      {{"C/S", "[*]*.*", "tree"}, 0, "to tree/MYDIR/NOTE.TXT\n", "", "tree/001054/FOO.TXT"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-y", "-i", "S.DSK"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = Quillon(args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_TRUE(r.out.ends_with(c.out_tail)) << r.out;
    EXPECT_EQ(r.err, c.err) << c.args.back();
    if (c.file != nullptr) {
      EXPECT_EQ(Text(Get(c.file)), "hello\n\nworld\n") << c.file;
    }
  }
  EXPECT_FALSE(std::filesystem::exists("one.txt"));
  EXPECT_TRUE(std::filesystem::exists("tree/QUILLON-MANIFEST.TXT"));
}

TEST_F(CliPaths, RestoreTakesAPathWithBlanks) {
  std::filesystem::create_directory("my dir");
  Put("my dir/a.txt", {'a', '\n'});
  Outcome r = Quillon({"-i", "S.DSK", "R", "my dir/a.txt", "[2,2]"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\t    Text files restored: \nmy dir/a.txt           to  [2,2] A.TXT        ;1\n");
  r = Quillon({"-i", "S.DSK", "R", "my dir/a.txt", "[2,2]A.TXT;1"});  // that version exists
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "File [2,2]A.TXT;1 exists already \nNo files restored\n");
}

TEST_F(CliPaths, SecondFileForOneHostNameFailsTheRun) {
  VolumeBuilder b;
  const int d1 = b.Dir("001002"), d2 = b.Dir("002002");
  b.File(d1, FileDesc("SAME", "TXT").Text({"first"}));
  b.File(d2, FileDesc("SAME", "TXT").Text({"second"}));
  b.Build();
  Put("TWO.DSK", b.bytes());
  const Outcome two = Quillon({"-i", "TWO.DSK", "C", "[*]*.TXT", "flat/"});
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, "Host file flat/SAME.TXT is written already from [1,2]SAME.TXT;1: "
                     "[2,2]SAME.TXT;1 not copied\n");
  EXPECT_EQ(Text(Get("flat/SAME.TXT")), "first\n");
}

}  // namespace
}  // namespace quillon
