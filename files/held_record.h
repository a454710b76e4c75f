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
// The record at the reading position of a file whose end e (EndOf) lies past
// block 0, when it lies whole in the block f holds, before e: true with *data pointing at it there, *len its length
// (below lmax), and the position past it; false, with nothing moved, when
// ReadVariable's general path has to decide.
inline bool HeldRecord(RSXFILE* f, const DataEnd& e, size_t lmax, const uint8_t** data,
                       size_t* len) {
  constexpr unsigned kBlock = kBlockSize;
  constexpr unsigned kCount = 2;          // the count word
  constexpr uint16_t kNegative = 0x8000;  // no length: damage or a skip mark
  const unsigned p = f->rdbyt;
  if (f->vbn != f->rdvbn || f->vbn == 0 || f->vbn > f->hibk || p > kBlock - kCount) {
    return false;
  }
  const uint16_t k = Get16(f->block, p);
  unsigned end = p + kCount + k;
  if ((k & kNegative) != 0 || k >= lmax || end > kBlock) return false;
  if (f->rdvbn > e.vbn || (f->rdvbn == e.vbn && end > e.byte)) return false;
  *data = f->block + p + kCount;
  *len = k;
  end += k & 1;  // the pad byte
  if (end == kBlock) {
    f->rdbyt = 0;
    ++f->rdvbn;
  } else {
    f->rdbyt = static_cast<word>(end);
  }
  return true;
}

}  // namespace quillon

#endif  // QUILLON_FILES_HELD_RECORD_H_
