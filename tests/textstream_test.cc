#include "platform/textstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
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

// A host file that hands its text out `step` bytes per read.
class TrickleFile : public HostFile {
 public:
  TrickleFile(std::string text, size_t step) : text_(std::move(text)), step_(step) {}
  long Read(void* buf, size_t n) override {
    const size_t k = std::min({n, step_, text_.size() - pos_});
    std::memcpy(buf, text_.data() + pos_, k);
    pos_ += k;
    return static_cast<long>(k);
  }
  long Write(const void*, size_t) override { return -1; }
  long ReadAt(uint64_t, void*, size_t) override { return -1; }
  long WriteAt(uint64_t, const void*, size_t) override { return -1; }
  bool Seek(uint64_t) override { return false; }
  int64_t Size() override { return static_cast<int64_t>(text_.size()); }

 private:
  std::string text_;
  size_t step_, pos_ = 0;
};

// Every line whole, in pieces of any size, with how it ended; "!" for a line
// too long, "?" for a read error.
std::string Lines(const std::string& text, size_t step, size_t max) {
  TextReader r(std::make_unique<TrickleFile>(text, step));
  std::string out;
  std::string_view line;
  bool ended = false;
  for (int k = 0; k < 100; ++k) {
    const int got = r.ReadLine(&line, max, &ended);
    if (got == 0) return out;
    if (got == TextReader::kLineTooLong) return out + "!";
    if (got != 1) return out + "?";
    out += std::string(line) + (ended ? "|" : "$");
  }
  return out + "endless";
}

TEST_F(TextStreamTest, WholeLinesInAnyPieces) {
  for (size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{1} << 16}) {
    EXPECT_EQ(Lines("a\r\nb\nc\rd\r\n\r\nlast\x1Ahidden\n", step, 10), "a|b|c\rd||last$") << step;
    EXPECT_EQ(Lines("one\r\ntwo", step, 10), "one|two$") << step;
    EXPECT_EQ(Lines("x\r", step, 10), "x\r$") << step;
    // The longest line fits with its CR LF; one more character does not.
    EXPECT_EQ(Lines("0123456789\r\n", step, 10), "0123456789|") << step;
    EXPECT_EQ(Lines("ok\n0123456789A\n", step, 10), "ok|!") << step;
    EXPECT_EQ(Lines("ok\n0123456789AB", step, 10), "ok|!") << step;
  }
}

}  // namespace
}  // namespace quillon
