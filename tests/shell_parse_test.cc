#include "shell/parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/fake_console.h"

namespace quillon {
namespace {

// One typed line with its expected results. In the table stat adds up 1 for a drive on the RSX
// side, 2 for /B and 4 for a device as output: T B:X.TXT expects 5, the drive plus the console.
// For R the from text is the second word typed, because that word names the RSX side.
struct ParseCase {
  const char* line;
  int code;
  int dev;
  const char* from;
  const char* to;
  int stat;
};

TEST(Parser, SplitsEveryCommandForm) {
  const ParseCase cases[] = {
      {"  d  a:[2,2]*.txt   prn ", 3, 0, "[2,2]*.TXT", "PRN", 5},
      {"D", 3, 0, "", "", 0},
      {"d b:[*] rsxdir.tmp", 3, 1, "[*]", "RSXDIR.TMP", 1},
      {"D x y z", -11, 0, "X", "Y", 0},
      {"C A:[2,2]*.txt prn", 4, 0, "[2,2]*.TXT", "PRN", 5},
      {"c/b b:[*] c:\\mydir", 4, 1, "[*]", "C:\\MYDIR\\", 3},
      {"C *.*", 4, 0, "*.*", "", 0},
      {"C *.* A:", 4, 0, "*.*", "A:\\", 0},
      {"C *.* c:\\out\\", 4, 0, "*.*", "C:\\OUT\\", 0},
      {"C *.* nul:", 4, 0, "*.*", "NUL:", 4},
      {"C *.* Lpt2", 4, 0, "*.*", "LPT2", 4},
      {"C *.* NULL", 4, 0, "*.*", "NULL\\", 0},
      {"Cx", -11, 0, "", "", 0},
      {"T", 4, 0, "", "CON", 4},
      {"T B:X.TXT", 4, 1, "X.TXT", "CON", 5},
      {"T/B X", -11, 0, "", "CON", 4},
      {"T a b", -11, 0, "A", "CON", 4},
      {"H:", 1, 7, "", "", 1},
      {"HELP", 2, 0, "", "", 0},
      {"h anything [ at : all", 2, 0, "", "", 0},
      {"b:", 1, 1, "", "", 1},
      {"b:[1,2]", 1, 1, "[1,2]", "", 1},
      {"[1,2]", 1, 0, "[1,2]", "", 0},
      {"[1,2", -11, 0, "[1,2", "", 0},
      {"[1,2]x", -11, 0, "[1,2]", "", 0},
      {"b:x", -11, 1, "", "", 1},
      {"1:", -11, 0, "", "", 1},
      {"E", -11, 0, "", "", 0},
      {"E ", 9, 0, "", "", 0},
      {"E B:*.TMP;*", 9, 1, "*.TMP;*", "", 1},
      {"E a b", -11, 0, "A", "", 0},
      {"V", 10, 0, "", "", 0},
      {"Vdisk.img", 10, 0, "", "DISK.IMG", 0},
      {"V a b", -11, 0, "", "A", 0},
      {"R/D backup.dsk", 15, 0, "BACKUP.DSK", "", 0},
      {"C/Dbackup.dsk", 14, 0, "", "BACKUP.DSK", 0},
      {"c/d", 14, 0, "", "", 0},
      {"R/B *.txt b:[2,2]", 12, 1, "[2,2]", "*.TXT", 3},
      {"R *.txt b:", 12, 1, "", "*.TXT", 1},
      {"R *.txt [2,2]x", 12, 0, "[2,2]X", "*.TXT", 0},
      {"R a-b.txt [2,2]ab.txt;3", 12, 0, "[2,2]AB.TXT;3", "A-B.TXT", 0},
      {"R *.txt [2,2", -11, 0, "[2,2", "*.TXT", 0},
      {"R/S/B tree b:", 12, 1, "", "TREE", 11},
      {"r/b/s tree", 12, 0, "", "TREE", 10},
      {"C/S [*]*.* out", 4, 0, "[*]*.*", "OUT\\", 8},
      {"c/b/s [*] out/", 4, 0, "[*]", "OUT/\\", 10},
      {"C/S/S x", -11, 0, "", "", 8},
      {"R *.txt foo", -11, 0, "", "*.TXT", 0},
      {"R", 12, 0, "", "", 0},
      {"R/Bx", -11, 0, "", "", 2},
      {"L", 13, 0, "", "", 0},
      {"L c:\\dos\\*.*", 13, 0, "", "C:\\DOS\\*.*", 0},
      {"Lx", -11, 0, "", "", 0},
      {"I 100", 16, 0, "", "100", 0},
      {"I100", 16, 0, "", "100", 0},
      {"I", 16, 0, "", "", 0},
      {"I 1O", -11, 0, "", "1", 0},
      {"U[3,4]", 11, 0, "[3,4]", "", 0},
      {"U b:[3,4]", 11, 1, "[3,4]", "", 1},
      {"U b:", -11, 1, "", "", 1},
      {"U [3,4", -11, 0, "[3,4", "", 0},
      {"x", 5, 0, "", "", 0},
      {"S  ", 6, 0, "", "", 0},
      {"y", 7, 0, "", "", 0},
      {"Z", 18, 0, "", "", 0},
      {"F", 8, 0, "", "", 0},
      {"X 1", -11, 0, "", "", 0},
      {"?", 17, 0, "", "", 0},
      {"b:?", -11, 1, "", "", 1},
      {"M", 20, 0, "", "", 0},
      {"M q", 20, 0, "", "Q", 0},
      {"Mq", 20, 0, "", "Q", 0},
      {"Q", -11, 0, "", "", 0},
      // Only the blank separates words; a tab is an ordinary character.
      {"D\t[1,1]", -11, 0, "", "", 0},
      {"v a\tb", 10, 0, "", "A\tB", 0},
  };
  FakeConsole con;
  for (const ParseCase& c : cases) {
    char from[80], to[80];
    std::memset(from, 'x', sizeof from);
    std::memset(to, 'x', sizeof to);
    int dev = -1, stat = -1;
    int code = RSX_PARSE(c.line, &dev, from, sizeof from, to, sizeof to, &stat);
    EXPECT_EQ(code, c.code) << c.line;
    EXPECT_EQ(dev, c.dev) << c.line;
    EXPECT_STREQ(from, c.from) << c.line;
    EXPECT_STREQ(to, c.to) << c.line;
    EXPECT_EQ(stat, c.stat) << c.line;
  }
  EXPECT_EQ(con.out, "");  // only an empty line prints anything
}

// An empty line or blanks print the six start-up lines.
TEST(Parser, EmptyLinePrintsTheStartUpLines) {
  for (const char* line : {"", "    "}) {
    FakeConsole con;
    char from[80], to[80];
    int dev, stat;
    EXPECT_EQ(RSX_PARSE(line, &dev, from, sizeof from, to, sizeof to, &stat), 0);
    EXPECT_STREQ(from, "");
    EXPECT_STREQ(to, "");
    const std::string& out = con.out;
    int lines = 0;
    // Counts line ends and accepts only printable ASCII between them, so a tab or another control
    // character in the text fails.
    for (char ch : out) {
      if (ch == '\n') ++lines;
      else EXPECT_TRUE(ch >= ' ' && ch <= '~') << static_cast<int>(ch);
    }
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_NE(out.find("V DISK.DSK"), std::string::npos);
    EXPECT_NE(out.find("Ctrl-C"), std::string::npos);
  }
}

// A text that would not fit its buffer refuses the line; nothing is written
// beyond the buffer, and what was copied is terminated.
TEST(Parser, RefusesTextsThatDoNotFit) {
  // The sizes include the terminator: eight bytes hold the seven characters of [1,2]AB but not the
  // eight of [1,2]ABC.
  const struct {
    const char* line;
    size_t from_size, to_size;
    int code;
    const char* from;
    const char* to;
  } cases[] = {
      {"D [1,2]ABC", 8, 80, -11, "[1,2]AB", ""},
      {"D [1,2]AB", 8, 80, 3, "[1,2]AB", ""},  // exactly fits
      {"C X ABCD", 80, 5, -11, "X", "ABCD"},   // no room for the backslash
      {"C X ABC", 80, 5, 4, "X", "ABC\\"},
      {"[1,2]", 3, 80, -11, "[1", ""},
      {"T", 80, 3, -11, "", "CO"},
  };
  for (const auto& c : cases) {
    // One byte more than the largest size passed, 80, so that from[from_size] and to[to_size]
    // still lie inside the arrays and can act as guard bytes.
    char from[81], to[81];
    std::memset(from, '#', sizeof from);
    std::memset(to, '#', sizeof to);
    int dev, stat;
    EXPECT_EQ(RSX_PARSE(c.line, &dev, from, c.from_size, to, c.to_size, &stat), c.code) << c.line;
    EXPECT_STREQ(from, c.from) << c.line;
    EXPECT_STREQ(to, c.to) << c.line;
    EXPECT_EQ(from[c.from_size], '#') << c.line;
    EXPECT_EQ(to[c.to_size], '#') << c.line;
  }
}

}  // namespace
}  // namespace quillon
