// The common case of reading a variable-length record: one that lies whole
// in the block the file holds, before the end of its data, is taken there
// with a few comparisons.  Everything else (a record across blocks, a skip
// mark, the end, damage) is left to the general reader (files/read.cc).
#ifndef QUILLON_FILES_HELD_RECORD_H_
#define QUILLON_FILES_HELD_RECORD_H_

#include <cstddef>
#include <cstdint>

#include "device/blockdev.h"
#include "volume/bytes.h"
#include "volume/rsxfile.h"

namespace quillon {

// The end of a file's data: block vbn, byte `byte` (below 512, unless a
// damaged header says more).  An end at byte 512 of block efbk, which RSX
// leaves on files whose data fill their last block, is the start of the
// block after.
struct DataEnd {
  uint64_t vbn;
  unsigned byte;
};
// The records from the reading position of a file whose end e (EndOf) lies
// past block 0, for as long as each lies whole in the block f holds, before
// e, and lay(data, len) (data pointing at it in the block; len below lmax)
// returns true: the number taken, the position past the last of them.  It
// stops, with the position at the record, where ReadVariable's general path
// has to decide.
template <class Lay>
size_t TakeHeldRecords(RSXFILE* f, const DataEnd& e, size_t lmax, Lay&& lay) {
  constexpr unsigned kBlock = kBlockSize;
  constexpr unsigned kCount = 2;          // the count word
  constexpr uint16_t kNegative = 0x8000;  // no length: damage or a skip mark
  if (f->vbn != f->rdvbn || f->vbn == 0 || f->vbn > f->hibk || f->rdvbn > e.vbn) return 0;
  const unsigned limit = f->rdvbn == e.vbn && e.byte < kBlock ? e.byte : kBlock;
  const uint8_t* const block = f->block;
  unsigned p = f->rdbyt;
  size_t taken = 0;
  while (p <= kBlock - kCount) {
    const uint16_t k = Get16(block, p);
    const unsigned end = p + kCount + k;
    if ((k & kNegative) != 0 || k >= lmax || end > limit) break;
    ++taken;
    p = end + (k & 1u);  // past the pad byte
    if (!lay(block + end - k, size_t{k})) break;
  }
  if (taken == 0) return 0;
  if (p == kBlock) {
    f->rdbyt = 0;
    ++f->rdvbn;
  } else {
    f->rdbyt = static_cast<word>(p);
  }
  return taken;
}

// One record as TakeHeldRecords takes it: true with *data and *len.
inline bool HeldRecord(RSXFILE* f, const DataEnd& e, size_t lmax, const uint8_t** data,
                       size_t* len) {
  return TakeHeldRecords(f, e, lmax, [&](const uint8_t* d, size_t n) {
           *data = d;
           *len = n;
           return false;
         }) != 0;
}

}  // namespace quillon

#endif  // QUILLON_FILES_HELD_RECORD_H_
