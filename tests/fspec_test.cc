// Splitting RSX file specifications and matching wildcards.
#include <gtest/gtest.h>

#include <string>

#include "device/codes.h"
#include "files/fspec.h"

namespace quillon {
namespace {

// Each row pairs a specification with the four strings and two flags RSX_FSPEC must produce.
// Numeric directory parts are padded to three digits and joined, so [1,54] gives 001054 and [%,1%]
// gives 00%01%, while a lone * in a pair becomes %%%. A wildcard in the directory sets only wdir;
// one in the name, type or version sets only wfile.
TEST(FspecTest, SplitsAndNormalises) {
  struct Case {
    const char* spec;
    const char *dir, *name, *type, *vers;
    int wdir, wfile;
  } cases[] = {
      {"[1,54]FOO.TXT;2", "001054", "FOO", "TXT", "2", 0, 0},
      {"[*,*]*.*", "%%%%%%", "*", "*", "", 1, 1},
      {"[MYDIR]A%.B", "MYDIR", "A%", "B", "", 0, 1},
      {"FOO", "", "FOO", "", "", 0, 0},
      {"", "", "", "", "", 0, 0},
      {"[**,1]A", "%%%001", "A", "", "", 1, 0},
      {"[%,1%]X", "00%01%", "X", "", "", 1, 0},
      {"[?7,777]", "0?7777", "", "", "", 1, 0},
      {"[ABCDEFGHIJKLMNO]X", "ABCDEFGHIJKLMNO", "X", "", "", 0, 0},
      {"[*]", "*", "", "", "", 1, 0},
      {"[abc]foo.txt", "abc", "foo", "txt", "", 0, 0},   // case kept
      {"FOO.TXT;*", "", "FOO", "TXT", "*", 0, 1},
      {".TXT", "", "", "TXT", "", 0, 0},
      {"FOO.TXT;1%  ", "", "FOO", "TXT", "1%", 0, 1},    // trailing blanks
      {"ABCDEFGHIJKLMNO.ABCDEFGHIJKLMNO;123456789012345", "", "ABCDEFGHIJKLMNO",
       "ABCDEFGHIJKLMNO", "123456789012345", 0, 0},
  };
  for (const Case& c : cases) {
    // Sixteen bytes hold the longest accepted part, 15 characters, and its terminator.
    char dir[16], name[16], type[16], vers[16];
    // Starting at -1 makes a flag the call leaves unwritten fail against the expected 0 or 1.
    int wdir = -1, wfile = -1;
    // ASSERT ends the test here on failure, since the uninitialised buffers may then hold no
    // strings to compare.
    ASSERT_EQ(RSX_FSPEC(c.spec, dir, name, type, vers, &wdir, &wfile), kOk) << c.spec;
    EXPECT_STREQ(dir, c.dir) << c.spec;
    EXPECT_STREQ(name, c.name) << c.spec;
    EXPECT_STREQ(type, c.type) << c.spec;
    EXPECT_STREQ(vers, c.vers) << c.spec;
    EXPECT_EQ(wdir, c.wdir) << c.spec;
    EXPECT_EQ(wfile, c.wfile) << c.spec;
  }
}

TEST(FspecTest, RefusesMalformedSpecifications) {
  const char* bad[] = {
      "[1,2,3]A", "[1234,1]A", "[1,1234]A", "[1,]A", "[,1]A", "[]A", "[1,54",
      "[8,1]A", "[A,1]A", "[1*,1]A", "[ABCDEFGHIJKLMNOP]X", "[A B]X", "[A.B]X", "[[A]X",
      "ABCDEFGHIJKLMNOP", "A.ABCDEFGHIJKLMNOP", "A.B;1234567890123456",
      "FOO.TXT;A", " FOO", "FOO BAR", "A$B", "A.B.C", "A;1;2", "[1,1]]",
  };
  for (const char* spec : bad) {
    char dir[16], name[16], type[16], vers[16];
    int wdir, wfile;
    // Only the code is checked; the outputs are not read after a refusal.
    EXPECT_EQ(RSX_FSPEC(spec, dir, name, type, vers, &wdir, &wfile), kBadSpec) << spec;
  }
}

TEST(TwcdTest, MatchesWildcards) {
  struct Case {
    const char *name, *patn;
    int want;
  } cases[] = {
      {"foo", "FOO", 1},     {"FOO", "F%O", 1},    {"FOO", "F?O", 1},     {"FOO", "F%", 0},
      {"FOO.TXT", "*.*", 1}, {"FOO.TXT", "*", 1},  {"", "*", 1},          {"", "%", 0},
      {"", "", 1},           {"A", "", 0},         {"FO", "FO", 1},       {"FOO", "FO", 0},
      {"F", "F*", 1},        {"FOO", "F*", 1},     {"FOO", "*O", 1},      {"FOX", "*O", 0},
      {"ABCABD", "*AB?", 1}, {"ABCABD", "*ABC", 0}, {"AXBXC", "A*B*C", 1}, {"AXBXC", "A*C*B", 0},
      {"10", "1%", 1},       {"1", "1%", 0},       {"A B", "A%B", 1},     {"2", "*", 1},
  };
  // The whole name must match: *AB? takes ABCABD only when the star covers ABC, not at the first
  // AB.
  for (const Case& c : cases) EXPECT_EQ(RSX_TWCD(c.name, c.patn), c.want) << c.name << " ~ " << c.patn;

  // A pathological pattern finishes at once.
  std::string name(4000, 'A');
  // The name has no B, so a matcher trying every placement of the seven A's would face over 10^21
  // of them and hang here.
  EXPECT_EQ(RSX_TWCD(name.c_str(), "*A*A*A*A*A*A*A*B"), 0);
}

}  // namespace
}  // namespace quillon
