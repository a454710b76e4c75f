/*
 * Encoding adds each character's code, times the weight of its place, into the word it falls in;
 * decoding divides the word apart again. Both directions share one numbering, so the encoder's
 * branches and the decoder's table must change together. The two block readers fetch words through
 * Get16 and take at most three.
 */
#include "volume/rad50.h"

#include <cctype>

#include "volume/bytes.h"

namespace quillon {
namespace {

constexpr uint16_t kWeights[3] = {1600, 40, 1};

// Code of one character; anything outside the set encodes as 1 ("A").
uint16_t Code(char ch) {
  unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(ch)));
  if (c == ' ') return 0;
  if (c >= 'A' && c <= 'Z') return static_cast<uint16_t>(c - 'A' + 1);
  if (c == '$') return 27;
  if (c == '.') return 28;
  if (c >= '0' && c <= '9') return static_cast<uint16_t>(c - '0' + 30);
  return 1;
}

// Character of each code; 29 decodes as a blank, 40 (high words only) as ":".
constexpr char kChars[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$. 0123456789:";
static_assert(sizeof kChars == 42, "codes 0 to 40 and the NUL");
// No bounds check is needed: a 16-bit word over 1600 gives at most 40, and the other two places at
// most 39.
char Char(unsigned code) { return kChars[code]; }

}  // namespace

void ascr50(uint16_t n, const char* buff, uint16_t* r5vec) {
  unsigned words = (n + 2u) / 3u;
  for (unsigned i = 0; i < words; ++i) r5vec[i] = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (buff[i] == '\0') return;  // the rest stays blank
    // "AB" gives 1 * 1600 + 2 * 40 = 1680; the largest sum, 63999, still fits the word.
    r5vec[i / 3] = static_cast<uint16_t>(r5vec[i / 3] + Code(buff[i]) * kWeights[i % 3]);
  }
}

void r50toa(char* buff, const uint16_t* r5vec, uint16_t r5cnt) {
  for (unsigned i = 0; i < r5cnt; ++i) {
    unsigned w = r5vec[i];
    *buff++ = Char(w / 1600);
    *buff++ = Char((w % 1600) / 40);
    *buff++ = Char(w % 40);
  }
}

void DecodeName(const uint8_t* block, int offset, int words, char* out) {
  uint16_t w[3] = {0, 0, 0};
  if (words > 3) words = 3;
  for (int i = 0; i < words; ++i) w[i] = Get16(block, static_cast<size_t>(offset + 2 * i));
  r50toa(out, w, static_cast<uint16_t>(words));
  int n = 3 * words;
  // out must have room for 3 * words + 1 characters, 10 at most.
  out[n] = '\0';
  for (int i = 0; i < n; ++i) {
    if (out[i] == ' ' || out[i] == '\0') {
      out[i] = '\0';
      break;
    }
  }
}

bool DecodesAs(const uint8_t* block, int offset, int words, const char* want) {
  if (words > 3) words = 3;
  int n = 0;
  for (int i = 0; i < words; ++i) {
    const unsigned w = Get16(block, static_cast<size_t>(offset + 2 * i));
    const char text[3] = {Char(w / 1600), Char((w % 1600) / 40), Char(w % 40)};
    for (char c : text) {
      if (c == ' ') return want[n] == '\0';  // the name ends at its first blank
      // No decoded character is NUL, so a shorter want fails here at its terminator and is not
      // read beyond it.
      if (want[n] != c) return false;
      ++n;
    }
  }
  return want[n] == '\0';
}

}  // namespace quillon
