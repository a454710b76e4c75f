// RAD-50: encoding and decoding by the table, and names cut at the first
// blank.
#include "volume/rad50.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "volume/bytes.h"

namespace quillon {
namespace {

std::string Decode(std::initializer_list<uint16_t> words) {
  std::vector<uint16_t> w(words);
  std::string s(3 * w.size(), '?');
  r50toa(s.data(), w.data(), static_cast<uint16_t>(w.size()));
  return s;
}

TEST(Rad50Test, EncodesByTheTable) {
  struct Case {
    const char* text;
    uint16_t n;
    std::vector<uint16_t> words;
  } cases[] = {
      {"ABC", 3, {1 * 1600 + 2 * 40 + 3}},
      {"abc", 3, {1 * 1600 + 2 * 40 + 3}},        // lower case is raised
      {"A_B", 3, {1 * 1600 + 1 * 40 + 2}},        // outside the set: "A"
      {"X", 9, {24 * 1600, 0, 0}},                // NUL ends, the rest is blank
      {"$.0", 3, {27 * 1600 + 28 * 40 + 30}},
      {"Z9 ", 3, {26 * 1600 + 39 * 40 + 0}},
      // INDEXF.SYS as volumes store it: "IND" "EXF" "SYS".
      {"INDEXFSYS", 9, {9 * 1600 + 14 * 40 + 4, 5 * 1600 + 24 * 40 + 6, 19 * 1600 + 25 * 40 + 19}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> got(c.words.size(), 0xAAAA);
    ascr50(c.n, c.text, got.data());
    EXPECT_EQ(got, c.words) << c.text;
  }
}

TEST(Rad50Test, DecodesByTheTable) {
  EXPECT_EQ(Decode({0}), "   ");
  EXPECT_EQ(Decode({29 * 1600}), "   ");         // code 29 reads as a blank
  EXPECT_EQ(Decode({65535}), ":8O");             // codes 40, 38, 15
  EXPECT_EQ(Decode({1 * 1600 + 27 * 40 + 28, 30 * 1600 + 39 * 40 + 26}), "A$.09Z");
  char x[10];
  uint16_t w[3];
  ascr50(9, "X", w);
  r50toa(x, w, 3);
  EXPECT_EQ(std::string(x, 9), "X        ");

  // Names are cut at the first blank: AB, blank, CD reads as AB.
  uint8_t block[512] = {};
  ascr50(9, "AB CD", w);
  for (int i = 0; i < 3; ++i) Put16(block, 46 + 2 * i, w[i]);
  char name[10];
  DecodeName(block, 46, 3, name);
  EXPECT_STREQ(name, "AB");
  ascr50(9, "ABCDEFGHI", w);
  for (int i = 0; i < 3; ++i) Put16(block, 46 + 2 * i, w[i]);
  DecodeName(block, 46, 3, name);
  EXPECT_STREQ(name, "ABCDEFGHI");
}

// DecodesAs must agree with DecodeName for every word: blanks inside a word,
// code 29, the ":" of words past 63999, and names shorter, equal and longer.
TEST(Rad50Test, DecodesAsAgreesWithDecodeName) {
  const char* wants[] = {"", "A", "AB", "ABC", "ABCD", "A.", "$", "9", ":", ":AB", "ABCDEFGHI"};
  uint8_t block[8] = {};
  for (uint32_t w = 0; w <= 0xFFFF; w += 7) {
    for (uint16_t second : {uint16_t{0}, uint16_t{4 * 1600 + 5}, static_cast<uint16_t>(w ^ 0x5555)}) {
      Put16(block, 0, static_cast<uint16_t>(w));
      Put16(block, 2, second);
      Put16(block, 4, static_cast<uint16_t>(w / 3));
      for (int words = 1; words <= 3; ++words) {
        char name[10];
        DecodeName(block, 0, words, name);
        for (const char* want : wants)
          ASSERT_EQ(DecodesAs(block, 0, words, want), std::string(name) == want)
              << w << " " << words << " " << want;
        ASSERT_TRUE(DecodesAs(block, 0, words, name)) << w;
      }
    }
  }
}

}  // namespace
}  // namespace quillon
