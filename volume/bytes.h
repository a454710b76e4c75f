// Byte order: every multi-byte quantity on the volume is little-endian.
// All access to words inside a block goes through these helpers.
#ifndef QUILLON_VOLUME_BYTES_H_
#define QUILLON_VOLUME_BYTES_H_

#include <cstddef>
#include <cstdint>

namespace quillon {

inline uint16_t Get16(const uint8_t* block, size_t offset) {
  return static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8));
}

inline void Put16(uint8_t* block, size_t offset, uint16_t value) {
  block[offset] = static_cast<uint8_t>(value & 0xFF);
  block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// A double word stored high word first, as the structure keeps its block
// numbers and sizes.
inline uint32_t GetDouble(const uint8_t* block, size_t offset) {
  return static_cast<uint32_t>(Get16(block, offset)) << 16 | Get16(block, offset + 2);
}
inline void PutDouble(uint8_t* block, size_t offset, uint32_t value) {
  Put16(block, offset, static_cast<uint16_t>(value >> 16));
  Put16(block, offset + 2, static_cast<uint16_t>(value & 0xFFFF));
}

// Word i (0..255) of a 512-byte block.
inline uint16_t Word(const uint8_t* block, size_t i) { return Get16(block, 2 * i); }
inline void SetWord(uint8_t* block, size_t i, uint16_t v) { Put16(block, 2 * i, v); }

// Bit i of a bitmap block: bit (i mod 16), least significant first, of the
// little-endian word i / 16.  Both the storage bitmap and the index bitmap
// are laid out this way.
inline bool TestBit(const uint8_t* block, unsigned i) {
  return (Word(block, i / 16) >> (i % 16)) & 1u;
}
inline void SetBit(uint8_t* block, unsigned i, bool on) {
  const uint16_t mask = static_cast<uint16_t>(1u << (i % 16));
  const uint16_t w = Word(block, i / 16);
  SetWord(block, i / 16, static_cast<uint16_t>(on ? (w | mask) : (w & ~mask)));
}

// 16-bit sum, carries discarded, of words [0, count).
inline uint16_t SumWords(const uint8_t* block, size_t count) {
  uint16_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + Word(block, i));
  return sum;
}

}  // namespace quillon

#endif  // QUILLON_VOLUME_BYTES_H_
