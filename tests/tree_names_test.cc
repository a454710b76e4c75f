// Names in a host tree: folders of directories, host names of files, and
// the parse back with the reason a name cannot be held.
#include "commands/tree_names.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

TEST(TreeNamesTest, NamesFoldersAndHostFiles) {
  EXPECT_EQ(FolderName(1, 2), "001002");
  EXPECT_EQ(FolderName(0377, 0377), "377377");
  EXPECT_EQ(FolderName("USER"), "USER");
  EXPECT_EQ(HostFileName("DCLDEASSQ", "HLP", 3, false), "DCLDEASSQ.HLP");
  EXPECT_EQ(HostFileName("DCLDEASSQ", "HLP", 3, true), "DCLDEASSQ.HLP;3");
  EXPECT_EQ(HostFileName("README", "", 1, false), "README");
  EXPECT_EQ(HostFileName("README", "", 12, true), "README;12");
}

TEST(TreeNamesTest, ParsesFolderNames) {
  struct Case {
    const char* folder;
    const char* reason;  // empty: a directory
    const char* spec;
    bool numbered;
  } cases[] = {
      {"001002", "", "[1,2]", true},
      {"377377", "", "[377,377]", true},
      {"000000", "", "[0,0]", true},
      {"user", "", "[USER]", false},
      {"400000", "", "[400000]", false},  // no group above 377: a name
      {"00102", "", "[00102]", false},
      {"", "empty name", "", false},
      {"LONGERNAME", "name longer than 9 characters", "", false},
      {"USER.DIR", "\".\" is not a letter or digit", "", false},
      {"my dir", "character 0x20 is not a letter or digit", "", false},
  };
  for (const Case& c : cases) {
    TreeDirectory dir;
    EXPECT_EQ(ParseFolderName(c.folder, &dir), c.reason) << c.folder;
    if (*c.reason != '\0') continue;
    EXPECT_EQ(dir.spec, c.spec) << c.folder;
    EXPECT_EQ(dir.numbered, c.numbered) << c.folder;
  }
  TreeDirectory dir;
  ASSERT_EQ(ParseFolderName("017040", &dir), "");
  EXPECT_EQ(dir.file, "017040");
  EXPECT_EQ(dir.group, 017u);
  EXPECT_EQ(dir.member, 040u);
}

TEST(TreeNamesTest, ParsesHostNamesOrSaysWhy) {
  struct Case {
    const char* host;
    const char* reason;  // empty: an RSX name, spec below
    const char* spec;
  } cases[] = {
      {"DCLDEASSQ.HLP", "", "DCLDEASSQ.HLP"},
      {"startup.cmd", "", "STARTUP.CMD"},
      {"README", "", "README."},
      {"A.", "", "A."},
      {"LOG.TXT;7", "", "LOG.TXT;7"},
      {"X;32767", "", "X.;32767"},
      {"TOOLONGNAM.TXT", "name longer than 9 characters", ""},
      {"A.TEXT", "type longer than 3 characters", ""},
      {"a-b.txt", "\"-\" is not a letter or digit", ""},
      {"my file.txt", "character 0x20 is not a letter or digit", ""},
      {"A$B.TXT", "\"$\" is not a letter or digit", ""},
      {"caf\xc3\xa9.txt", "character 0xC3 is not a letter or digit", ""},
      {".profile", "it begins with a point", ""},
      {"A.B.C", "more than one point", ""},
      {".TXT", "it begins with a point", ""},
      {"", "empty name", ""},
      {";3", "empty name", ""},
      {"A.TXT;0", "the version after \";\" is not a number from 1 to 32767", ""},
      {"A.TXT;32768", "the version after \";\" is not a number from 1 to 32767", ""},
      {"A.TXT;", "the version after \";\" is not a number from 1 to 32767", ""},
      {"A.TXT;x", "the version after \";\" is not a number from 1 to 32767", ""},
      {"A;1.TXT;2", "\";\" is not a letter or digit", ""},
  };
  for (const Case& c : cases) {
    RsxName name;
    EXPECT_EQ(ParseHostName(c.host, &name), c.reason) << c.host;
    if (*c.reason == '\0') {
      EXPECT_EQ(name.Spec(), c.spec) << c.host;
    }
  }
}

}  // namespace
}  // namespace quillon
