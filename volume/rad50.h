// RAD-50: three characters of a 40-character set packed into one word,
// word = c1 * 1600 + c2 * 40 + c3.
//   0 blank, 1-26 A-Z, 27 "$", 28 ".", 29 (decodes as blank), 30-39 0-9,
//   40 ":" (only as the first character of a word of 64000 or more).
// Encoding upper-cases letters; any character outside the set encodes as 1
// ("A"); a NUL ends the text, the rest stays blank.
#ifndef QUILLON_VOLUME_RAD50_H_
#define QUILLON_VOLUME_RAD50_H_

#include <cstdint>

namespace quillon {

// Encodes up to n characters of buff into (n + 2) / 3 words of r5vec.
void ascr50(uint16_t n, const char* buff, uint16_t* r5vec);
// Decodes r5cnt words into exactly 3 * r5cnt characters (no terminator).
void r50toa(char* buff, const uint16_t* r5vec, uint16_t r5cnt);

// Decodes `words` words at byte `offset` of a block and cuts the text at the
// first blank (or after 3 * words characters); out receives a terminated text.
void DecodeName(const uint8_t* block, int offset, int words, char* out);

// Whether DecodeName of the same words would give exactly `want`; stops at
// the first character that differs, which is what a scan of a large
// directory for one name needs.
bool DecodesAs(const uint8_t* block, int offset, int words, const char* want);

}  // namespace quillon

#endif  // QUILLON_VOLUME_RAD50_H_
