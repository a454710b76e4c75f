// Block allocation through the storage bitmap, which the mount leaves in the
// buffer of rsxd.bitmap (bitmap-file VBN 2).  Block L is bit L mod 16 of word
// L / 16; a set bit means free.  One bitmap block covers blocks 0..4095 and
// nothing past it is ever read or written, whatever size the volume declares:
// a volume of more bitmap blocks, or of more than one block per bit, is not
// written at all (VolumeWriteRefusal).
//
// Each completed operation leaves the volume consistent: RSXEXTF writes the
// bitmap, then the header; RSXTRKF the header, then the bitmap.  A refused
// request writes nothing and leaves the cached bitmap as it is on the volume.
#include "volume/block_alloc.h"

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/header_alloc.h"
#include "volume/layout.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

uint8_t* Bitmap() { return rsxd.bitmap.block; }

bool IsFree(Lbn lbn) { return TestBit(Bitmap(), lbn); }

void SetFree(Lbn lbn, bool free) { SetBit(Bitmap(), lbn, free); }

// One past the last block that may be taken or given back: the volume's
// blocks, within the one bitmap block.  (On every volume of this design the
// volume ends on a bitmap word, so this is the whole words 0 .. mlbn / 16.)
// A size of 0 counts as 2^32 blocks, as the highest LBN wraps round.
Lbn SearchEnd() {
  const uint64_t blocks = uint64_t{rsxd.mlbn} + 1;
  return blocks < kBitsPerBitmapBlock ? static_cast<Lbn>(blocks) : kBitsPerBitmapBlock;
}

// Forgets the cached bitmap block and reads it again from the volume, undoing
// every change not written.
int ReloadBitmap() {
  rsxd.bitmap.vbn = 0;
  return RSXRVB(&rsxd.bitmap, scb::kBitmapVbn);
}

// A refused request: the cached bitmap goes back to the volume's state, the
// request's own code is returned.
int Refuse(int code) {
  ReloadBitmap();
  return code;
}

// Brings the header of fil into rsxd.index.block (no read when it is held).
// A number that names no header is refused before anything is read or
// written; the sum is taken wide, so that no number wraps round to the boot
// or home block.
int ReadHeader(RSXFILE* fil) {
  const word fnum = fil->fhid[0];
  if (fnum == 0 || fnum > rsxd.fmax) return kBadHeaderNumber;
  return RSXRVB(&rsxd.index, rsxd.header0 + static_cast<Vbn>(fnum));
}

// Map words the first `count` extents of fil take when written (counted
// wide: an extent may be as long as the volume).
uint64_t MapWordsNeeded(const RSXFILE* fil, int count) {
  uint64_t words = 0;
  for (int i = 0; i < count; ++i)
    words += 2 * ((uint64_t{fil->rptc[i]} + hdr::kMaxPointerBlocks - 1) / hdr::kMaxPointerBlocks);
  return words;
}

}  // namespace

int RSXEXTF(RSXFILE* fil, Vbn k, word cont) {
  fil->stat = static_cast<word>(fil->stat & ~kStRewrite);
  if (k == 0) k = rsxd.fiex != 0 ? rsxd.fiex : 1;
  if (fil->nexth != 0) return kExtensionHeaders;
  int j = ReadHeader(fil);
  if (j != kOk) return j;
  if (fil->nrpt < 0 || fil->nrpt > hdr::kMaxPointers) return kHeaderFull;

  const Lbn end = SearchEnd();
  Vbn n = k;            // blocks still wanted
  int p = fil->nrpt;    // next pointer slot
  Lbn pos = 0;          // scan position
  while (n > 0) {
    if (p == hdr::kMaxPointers) return Refuse(kHeaderFull);
    while (pos < end && !IsFree(pos)) ++pos;
    if (pos == end) return Refuse(kDeviceFull);
    const Lbn start = pos;
    Vbn count = 0;
    for (;;) {
      if (pos == end) return Refuse(kDeviceFull);
      if (!IsFree(pos)) break;  // the run ends on this block
      SetFree(pos, false);
      if (++count == n) break;  // the scan stays on the last block taken
      ++pos;
    }
    // A run too short for a contiguous request is passed over; its bits are
    // undone below.
    if (cont && count < n) continue;
    // Every run is a pointer of its own, never merged with the one before.
    fil->rptc[p] = count;
    fil->rptb[p] = start;
    ++p;
    n -= count;
  }
  // The header must be able to hold the new pointers before any block is
  // taken on the volume.
  if (MapWordsNeeded(fil, p) > hdr::kMapWords) return Refuse(kHeaderFull);
  if (cont) {
    if ((j = ReloadBitmap()) != kOk) return j;
    for (Lbn b = fil->rptb[p - 1]; b < fil->rptb[p - 1] + fil->rptc[p - 1]; ++b) SetFree(b, false);
  }
  if ((j = RSXWVB(&rsxd.bitmap, 0, nullptr)) != kOk) return j;
  fil->hibk += k;
  fil->nrpt = p;
  if ((j = RSXSETHD(fil, rsxd.index.block)) != kOk) return j;
  return RSXWVB(&rsxd.index, 0, nullptr);
}

int RSXEXTD(RSXFILE* fil, Vbn k) {
  if (k == 0) k = 1;
  const Vbn old = fil->hibk;
  int j = RSXEXTF(fil, old + k, 1);
  if (j != kOk) return j;
  // The new run holds VBNs old + 1 .. 2 * old + k: copy the file into it.
  for (Vbn i = 1; i <= old; ++i) {
    if ((j = RSXRVB(fil, i)) != kOk) return j;
    fil->vbn = old + i;
    if ((j = RSXWVB(fil, 0, nullptr)) != kOk) return j;
  }
  // The new run becomes the first pointer; the old blocks end the map.
  const int last = fil->nrpt - 1;
  const Vbn count = fil->rptc[last];
  const Lbn lbn = fil->rptb[last];
  for (int i = last; i > 0; --i) {
    fil->rptc[i] = fil->rptc[i - 1];
    fil->rptb[i] = fil->rptb[i - 1];
  }
  fil->rptc[0] = count;
  fil->rptb[0] = lbn;
  fil->vbn = 0;  // the buffer's block number belonged to the old mapping
  fil->ltbk = old + k;
  if ((j = RSXTRKF(fil)) != kOk) return j;
  // The k new blocks are zero, written from the last down.
  for (int i = 0; i < kBlockSize; ++i) fil->block[i] = 0;
  for (Vbn v = old + k; v > old; --v) {
    fil->vbn = v;
    if ((j = RSXWVB(fil, 0, nullptr)) != kOk) return j;
  }
  return kOk;
}

int RSXTRKF(RSXFILE* fil) {
  const int64_t d = int64_t{fil->hibk} - int64_t{fil->ltbk};
  if (fil->nexth != 0) return kExtensionHeaders;
  fil->stat = static_cast<word>(fil->stat & ~kStRewrite);
  // A last block in use beyond the allocation gives nothing back and never
  // makes the header claim blocks its map does not hold.
  if (d >= 0) fil->hibk = fil->ltbk;
  int j = ReadHeader(fil);
  if (j != kOk) return j;
  if (d > 0) {
    if (fil->nrpt < 0 || fil->nrpt > hdr::kMaxPointers) return kBadFileStructure;
    const uint64_t limit = SearchEnd();
    int64_t n = d;
    int p = fil->nrpt;
    while (p > 0 && n > 0) {
      const Vbn m = fil->rptc[p - 1] < n ? fil->rptc[p - 1] : static_cast<Vbn>(n);
      const uint64_t first = uint64_t{fil->rptb[p - 1]} + fil->rptc[p - 1] - m;
      for (uint64_t b = first; b < first + m; ++b) {
        // A block outside the volume or already free: the map is wrong.
        if (b >= limit || IsFree(static_cast<Lbn>(b))) return Refuse(kBadFileStructure);
        SetFree(static_cast<Lbn>(b), true);
      }
      n -= m;
      fil->rptc[p - 1] -= m;
      if (fil->rptc[p - 1] != 0) break;
      --p;
    }
    fil->nrpt = p;
    if (n != 0) return Refuse(kBadFileStructure);
  }
  if ((j = RSXSETHD(fil, rsxd.index.block)) != kOk) return j;
  if ((j = RSXWVB(&rsxd.index, 0, nullptr)) != kOk) return j;
  return RSXWVB(&rsxd.bitmap, 0, nullptr);
}

}  // namespace quillon
