// Text typed to the console in pieces larger than the console's own buffer:
// the text goes out in order with what the console printed before and after
// it, whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/volume_builder.h"

namespace quillon {
namespace {

class ConsoleText : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // 150 KiB of text: two whole pieces of the copy and a part of a third.
    std::vector<std::string> lines;
    for (int i = 0; text.size() < 150 * 1024; ++i) {
      lines.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i % 70), '='));
      text += lines.back() + "\n";
      plain += lines.back() + "\r\n";
    }
    VolumeBuilder b;
    b.File(b.Dir("001002"), FileDesc("BIG", "TXT").Text(lines));
    b.Build();
    Put("S.DSK", b.bytes());
  }
  std::string text;   // with options: LF line ends
  std::string plain;  // without: CR LF
};

TEST_F(ConsoleText, LargePiecesKeepTheirPlaceAmongTheConsolesOwnText) {
  const Outcome listing = Quillon({"-i", "S.DSK", "D", "[1,2]"});
  ASSERT_EQ(listing.status, 0);
  ASSERT_FALSE(listing.out.empty());
  // With options T gives standard output the text alone; the listings
  // before and after it, the console's own text, keep their places.
  const Outcome r = Quillon({"-i", "S.DSK"}, "D [1,2]\nT [1,2]BIG.TXT\nD [1,2]\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == listing.out + text + listing.out)
      << r.out.size() << " bytes, " << (listing.out.size() * 2 + text.size()) << " expected";
  // Without options the heading and the file's line come before its text on
  // standard output, and the prompt after it.
  const Outcome s = Quillon({}, "V S.DSK\nT [1,2]BIG.TXT\n");
  const std::string tail = "\t    Text files copied: \n\n[1,2]       BIG      .TXT;1       to CON\n" + plain +
                           "QUILLON>";
  ASSERT_GE(s.out.size(), tail.size());
  EXPECT_TRUE(s.out.compare(s.out.size() - tail.size(), tail.size(), tail) == 0)
      << s.out.substr(0, 300);
}

}  // namespace
}  // namespace quillon
