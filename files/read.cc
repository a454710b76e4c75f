// Reading variable-length records.  A record is a count word at an even
// offset, the data, and a pad byte after an odd count; records run on across
// block boundaries, and a count of 0xFFFF sends the reader to the next block.
// The data end at block efbk, byte ffby.
#include <cstring>

#include "device/codes.h"
#include "files/records.h"
#include "volume/bytes.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

constexpr uint16_t kSkipRestOfBlock = 0xFFFF;

// The end of the data as a position the reader can stand on: an end at byte
// 512 of block efbk, which RSX leaves on files whose data fill their last
// block, is the start of the block after.
struct End {
  uint64_t vbn;
  unsigned byte;
};
End EndOf(const RSXFILE* f) {
  if (f->ffby == kBlockSize) return {uint64_t{f->efbk} + 1, 0};
  return {f->efbk, f->ffby};
}

// Where the next count word may be read: 1 at the end of file, -1 for a
// position past it, 0 otherwise.
int AtEnd(const RSXFILE* f) {
  // An end-of-file block of 0 marks an empty file too (RSX leaves it so on
  // CORIMG.SYS, for one): its end is where its first record would begin.
  if (f->efbk == 0) return f->rdvbn == 1 && f->rdbyt == 0 ? 1 : -1;
  const End e = EndOf(f);
  if (f->rdvbn > e.vbn) return -1;
  if (f->rdvbn == e.vbn) {
    if (f->rdbyt > e.byte) return -1;
    if (f->rdbyt == e.byte) return 1;
  }
  return 0;
}

}  // namespace

int RSXREAD(RSXFILE* f, uint8_t* buffer, word lmax, word* len) {
  uint16_t k;
  // Find the next count word, following the skip marks.  Each mark moves on
  // by one block, and RSXRVB refuses blocks past the allocation, so this ends.
  for (;;) {
    int end = AtEnd(f);
    if (end < 0) return kBadFileStructure;
    if (end > 0) return kEndOfFile;
    int j = RSXRVB(f, f->rdvbn);
    if (j != kOk) return j;
    // rdbyt is even and below 512 whenever the reader set it; a damaged
    // position is refused rather than read past the block.
    if (f->rdbyt > kBlockSize - 2) return kBadFileStructure;
    k = Get16(f->block, f->rdbyt);
    if (k != kSkipRestOfBlock) break;
    f->rdbyt = 0;
    ++f->rdvbn;
  }
  if (k & 0x8000) return kBadFileStructure;
  if (k >= lmax) return kRecordTooLong;
  *len = k;

  const End e = EndOf(f);
  uint64_t b = f->rdvbn;
  unsigned p = f->rdbyt + 2u;
  for (unsigned i = 0; i < k; ++i) {
    if (p == kBlockSize) {
      p = 0;
      ++b;
      int j = RSXRVB(f, static_cast<Vbn>(b));
      if (j != kOk) return j;
    }
    if (b > e.vbn || (b == e.vbn && p >= e.byte)) return kBadFileStructure;
    buffer[i] = f->block[p++];
  }
  if (k & 1) ++p;  // the pad byte
  if (p == kBlockSize) {
    p = 0;
    ++b;  // read when the next record needs it
  }
  f->rdbyt = static_cast<word>(p);
  f->rdvbn = static_cast<Vbn>(b);
  buffer[k] = 0;
  return kOk;
}

}  // namespace quillon
