/*
 * Checks text streams against files on disk: the bytes that Printf leaves there and the lines that
 * Gets hands back. Put and Get convert between strings and the base class's Bytes, so that
 * expectations read as plain text.
 */
#include "platform/textstream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

// Each test works in a fresh temporary directory, which is also the current
// directory while it runs.
class TextStreamTest : public TempDirTest {
 protected:
  static void Put(const std::string& path, const std::string& text) {
    TempDirTest::Put(path, Bytes(text.begin(), text.end()));
  }
  static std::string Get(const std::string& path) {
    Bytes b = TempDirTest::Get(path);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(TextStreamTest, TextStreamsTranslateLineEnds) {
  {
    auto w = OpenTextWrite("OUT.TXT");
    ASSERT_TRUE(w);
    w->Printf("%s\n\n%d\n", "one", 2);
  }
  EXPECT_EQ(Get("OUT.TXT"), "one\r\n\r\n2\r\n");

  // CR LF and bare LF both end a line, a lone CR stays in the text, and 0x1A ends the input, so
  // "hidden" must not appear.
  Put("in.txt", "a\r\nb\nc\rd\r\n\r\nlast\x1Ahidden\n");
  FoundFile found{"IN.TXT", 0, "in.txt"};
  auto r = OpenTextRead(found);
  ASSERT_TRUE(r);
  char buf[8];
  std::vector<std::string> lines;
  int got;
  while ((got = r->Gets(buf, sizeof buf)) == 1) lines.push_back(buf);
  EXPECT_EQ(got, 0);
  std::vector<std::string> want = {"a\n", "b\n", "c\rd\n", "\n", "last"};
  EXPECT_EQ(lines, want);

  // A long line comes in pieces of at most size - 1 characters.
  Put("long.txt", "0123456789\n");
  auto l = OpenTextRead(FoundFile{"LONG.TXT", 0, "long.txt"});
  ASSERT_EQ(l->Gets(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "0123456");
  ASSERT_EQ(l->Gets(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "789\n");
}

TEST_F(TextStreamTest, CarriageReturnAtAChunkBoundaryStillPairs) {
  // The CR lands at offset 65535, the last byte of the first 64 KiB, and its LF at 65536.
  std::string text(65535, 'x');
  text += "\r\nnext\n";
  Put("big.txt", text);
  auto r = OpenTextRead(FoundFile{"BIG.TXT", 0, "big.txt"});
  // Room for the 65535 characters, the newline and the terminator in one call.
  std::vector<char> buf(70000);
  ASSERT_EQ(r->Gets(buf.data(), static_cast<int>(buf.size())), 1);
  EXPECT_EQ(std::string(buf.data()), std::string(65535, 'x') + "\n");
  ASSERT_EQ(r->Gets(buf.data(), static_cast<int>(buf.size())), 1);
  EXPECT_STREQ(buf.data(), "next\n");
}

}  // namespace
}  // namespace quillon
