// Record writing: variable-length records appended to a file being written.
//
// While a file is written, efbk is the block being filled (held in the
// record's buffer) and ffby the bytes used in it, always even between calls.
// Only full blocks are written here; the writer finishes the file: when ffby
// is not 0 it writes the last block (ltbk = efbk), else ltbk = efbk - 1, and
// then RSXTRKF gives back what lies beyond and writes the header.
//
// Blocks are taken only when data must go into them, fiex blocks at a time.
// Pad bytes and the bytes of a block past the end of the data are zero.
#include "device/codes.h"
#include "files/records.h"
#include "volume/block_alloc.h"
#include "volume/bytes.h"
#include "volume/vblock.h"

#include <cstring>

namespace quillon {
namespace {

// Storage for block efbk, taken when it has none yet.
int Extend(RSXFILE* f) {
  int j = RSXEXTF(f, 0, 0);
  if (j != kOk) return j;
  return f->efbk > f->hibk ? kDeviceFull : kOk;
}

}  // namespace

int RSXWRITE(RSXFILE* f, const uint8_t* buffer, word len) {
  // The count word must fit the block: a position past 510 or odd is no
  // position this writer leaves.
  if (f->ffby > kBlockSize - 2 || (f->ffby & 1)) return kBadFileStructure;
  int j;
  if (f->efbk > f->hibk && (j = Extend(f)) != kOk) return j;
  Put16(f->block, f->ffby, len);
  f->ffby = static_cast<word>(f->ffby + 2);
  if (f->rsiz < len) f->rsiz = len;
  int left = len;
  for (;;) {
    const int room = kBlockSize - f->ffby;
    if (room == 0) {
      f->vbn = f->efbk;
      if ((j = RSXWVB(f, 0, nullptr)) != kOk) return j;
      ++f->efbk;
      f->ffby = 0;
      std::memset(f->block, 0, kBlockSize);
      if (f->efbk > f->hibk && left > 0 && (j = Extend(f)) != kOk) return j;
      continue;
    }
    if (left == 0) {
      if (room & 1) {  // the pad byte after an odd record
        f->ffby = static_cast<word>(f->ffby + 1);
        continue;
      }
      return kOk;
    }
    const int n = room < left ? room : left;
    std::memcpy(f->block + f->ffby, buffer, static_cast<size_t>(n));
    buffer += n;
    left -= n;
    f->ffby = static_cast<word>(f->ffby + n);
  }
}

}  // namespace quillon
