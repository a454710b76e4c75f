/*
 * Checks the help screen as printed text: it captures the console output, splits it at line ends
 * and compares the line count, the blank lines and some chosen lines.
 */
#include "shell/help.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fake_console.h"

namespace quillon {
namespace {

TEST(Help, ScreenHasFortyEightLinesWithItsBlankLines) {
  FakeConsole con;
  RSX_HELP();
  // Splitting with getline gives the same 48 lines without a final newline, so that is checked
  // separately.
  ASSERT_EQ(con.out.back(), '\n');
  std::vector<std::string> lines;
  std::istringstream in(con.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 48u);
  for (int n : {2, 7, 25, 32, 34, 38, 41, 46}) EXPECT_EQ(lines[n - 1], " ") << n;
  EXPECT_EQ(lines[0], "      === QUILLON - RSX-11M to MS DOS File Copy Utility v.1.0 ===");
  EXPECT_EQ(lines[15], "          Examples:  C A:[2,2]*.txt prn, c/b b:[*] c:\\mydir");
  EXPECT_EQ(lines[18], "           Any field may be ommitted or may contain wildcards *,%,?");
  EXPECT_EQ(lines[47], "H         - Type help information ");
}

}  // namespace
}  // namespace quillon
