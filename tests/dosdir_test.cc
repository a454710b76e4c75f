// L: the host directory listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/commands.h"
#include "tests/support/fake_console.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

// Fills a temporary directory with files whose sizes lie on both sides of a block boundary, then
// compares the complete text DOS_DIR prints for different arguments. Names are relative, so the
// listing depends on the temporary directory being the current one. The fake console collects the
// output, and Take empties it between cases.
class DosDirTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Put("README", Bytes(1000, 'r'));
    Put("A.TXT", {});
    // Lower case on the host, yet it is listed as B.TXT and matches *.TXT.
    Put("b.txt", Bytes(512, 'b'));
    std::filesystem::permissions("b.txt", std::filesystem::perms::owner_read);  // listed all the same
    Put("C.TXT", Bytes(513, 'c'));
    std::filesystem::create_directory("SUB");
    std::filesystem::create_directory("DIR.TXT");  // a directory is never listed
    Put("SUB/X.DAT", Bytes(1, 'x'));
  }
  FakeConsole con;
};

// Blocks are 512 bytes, rounded up: 1000 bytes take 2, 513 take 2, 512 take 1 and an empty file 0.
// A name without a type is shown with its point.
const char kReadme[] = "README.             1000. bytes        2. blocks \n";
const char kA[] = "A.TXT                  0. bytes        0. blocks \n";
const char kB[] = "B.TXT                512. bytes        1. blocks \n";
const char kC[] = "C.TXT                513. bytes        2. blocks \n";

struct Case {
  const char* arg;
  std::string out;
};

TEST_F(DosDirTest, ListsMatchingFilesWithSizesAndTotal) {
  const Case cases[] = {
      {"", std::string("\t  Directory   , files  *.* \n") + kA + kB + kC + kReadme +
               "\n  Total        4. files                5. blocks \n"},
      {"*.TXT", std::string("\t  Directory   , files  *.TXT \n") + kA + kB + kC +
                    "\n  Total        3. files                3. blocks \n"},
      {"%.TXT", std::string("\t  Directory   , files  %.TXT \n") + kA + kB + kC +
                    "\n  Total        3. files                3. blocks \n"},
      // Every name carries a point: README alone never matches.
      {"README", "\t  Directory   , files  README \nNo files found\n"},
      {"README.*", std::string("\t  Directory   , files  README.* \n") + kReadme +
                       "\n  Total        1. files                2. blocks \n"},
      {"README*", std::string("\t  Directory   , files  README* \n") + kReadme +
                      "\n  Total        1. files                2. blocks \n"},
      {"SUB\\", "\t  Directory  SUB\\ , files  *.* \n"
                "X.DAT                  1. bytes        1. blocks \n"
                "\n  Total        1. files                1. blocks \n"},
      // Only a backslash ends the directory: the drive stays in the pattern.
      {"C:*.TXT", "\t  Directory   , files  C:*.TXT \nNo files found\n"},
      {"NOPE\\*.*", "\t  Directory  NOPE\\ , files  *.* \nNo files found\n"},
      // Any name, a longer one whole.
      {"LONG\\", "\t  Directory  LONG\\ , files  *.* \n"
                 "DCLDEASSQ.HLP;3         2. bytes        1. blocks \n"
                 "\n  Total        1. files                1. blocks \n"},
  };
  std::filesystem::create_directory("LONG");
  Put("LONG/DCLDEASSQ.HLP;3", Bytes(2, 'd'));
  for (const Case& c : cases) {
    DOS_DIR(c.arg);
    EXPECT_EQ(con.Take(), c.out) << c.arg;
  }
}

TEST_F(DosDirTest, AbsolutePathAndLongArgument) {
  // The argument is split at its last backslash, and the heading repeats the directory part as
  // typed, drive included, although the files are found through the host path.
  const std::string sub = "C:" + dir + "\\SUB\\";
  DOS_DIR((sub + "X.*").c_str());
  EXPECT_EQ(con.Take(), "\t  Directory  " + sub + " , files  X.* \n"
                        "X.DAT                  1. bytes        1. blocks \n"
                        "\n  Total        1. files                1. blocks \n");
  // An argument far beyond 40 characters is listed like any other.
  const std::string deep = std::string(60, 'Z') + "\\*.*";
  DOS_DIR(deep.c_str());
  EXPECT_EQ(con.Take(), "\t  Directory  " + std::string(60, 'Z') + "\\ , files  *.* \nNo files found\n");
}

// The key is noticed before the first file, so the listing ends with the message for no files even
// though four would match. It is only looked at, not read, which leaves it in the queue for
// whatever asks for a key next.
TEST_F(DosDirTest, WaitingKeyStopsTheListingAndStaysWaiting) {
  con.keys = {' '};
  con.keys_wait = true;
  DOS_DIR("*.*");
  EXPECT_EQ(con.Take(), "\t  Directory   , files  *.* \nNo files found\n");
  EXPECT_EQ(con.keys.size(), 1u);
}

}  // namespace
}  // namespace quillon
