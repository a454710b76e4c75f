// Block allocation through the storage bitmap, which volume/storage_bitmap.h
// keeps for the command: every bitmap block the volume has, read when first
// needed.  Block L is bit L mod 4096 of bitmap block L / 4096; a set bit
// means free.
//
// Each completed operation leaves the volume consistent: RSXEXTF writes the
// bitmap, then the header; RSXTRKF the header, then the bitmap.  A refused
// request writes nothing and leaves the bitmap held as it is on the volume.
#include "volume/block_alloc.h"

#include <vector>

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/extension_chain.h"
#include "volume/free_runs.h"
#include "volume/mount.h"
#include "volume/layout.h"
#include "volume/storage_bitmap.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// Brings the header of fil into rsxd.index.block (no read when it is held).
// A number that names no header is refused before anything is read or
// written; the sum is taken wide, so that no number wraps round to the boot
// or home block.
int ReadHeader(RSXFILE* fil) {
  const word fnum = fil->fhid[0];
  if (fnum == 0 || fnum > rsxd.fmax) return kBadHeaderNumber;
  return RSXRVB(&rsxd.index, rsxd.header0 + static_cast<Vbn>(fnum));
}

}  // namespace

int RSXEXTF(RSXFILE* fil, Vbn k, word cont) {
  fil->stat = static_cast<word>(fil->stat & ~kStRewrite);
  if (k == 0) k = rsxd.fiex != 0 ? rsxd.fiex : 1;
  int j = ReadHeader(fil);
  if (j != kOk) return j;
  // One header's pointers, unless the map may continue in extension headers.
  const bool chain = MayAddExtensions() || fil->nexth != 0;
  const int most = chain ? kMaxExtents : hdr::kMaxPointers;
  if (fil->nrpt < 0 || fil->nrpt > most) return kHeaderFull;

  std::vector<Run> runs;
  if ((j = FindRuns(k, cont != 0, most - fil->nrpt, &runs)) != kOk) return RefuseRequest(j);
  // Every run is a pointer of its own, never merged with the one before.
  const int old = fil->nrpt;
  int p = old;
  for (const Run& r : runs) {
    fil->rptc[p] = r.count;
    fil->rptb[p] = r.first;
    ++p;
  }
  // The headers must be able to hold the new pointers before any block is
  // taken on the volume.
  const uint64_t segments = MayAddExtensions() ? hdr::kMaxSegments : uint64_t(fil->nexth) + 1;
  if (MapWordsNeeded(fil, p) > segments * hdr::kMapWords) return RefuseRequest(kHeaderFull);
  if ((j = MarkRuns(runs, false)) != kOk) return RefuseRequest(j);
  if ((j = WriteStorageBitmap()) != kOk) return j;
  fil->hibk += k;
  fil->nrpt = p;
  bool written = false;
  if ((j = WriteHeaders(fil, &written)) != kOk && !written) {
    // No header names the new blocks: they go back.
    fil->hibk -= k;
    fil->nrpt = old;
    MarkRuns(runs, true);
    WriteStorageBitmap();
  }
  return j;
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
  fil->stat = static_cast<word>(fil->stat & ~kStRewrite);
  // A last block in use beyond the allocation gives nothing back and never
  // makes the header claim blocks its map does not hold.
  if (d >= 0) fil->hibk = fil->ltbk;
  int j = ReadHeader(fil);
  if (j != kOk) return j;
  if (d > 0) {
    if (fil->nrpt < 0 || fil->nrpt > kMaxExtents) return kBadFileStructure;
    const uint64_t limit = StorageEnd();
    int64_t n = d;
    int p = fil->nrpt;
    while (p > 0 && n > 0) {
      const Vbn m = fil->rptc[p - 1] < n ? fil->rptc[p - 1] : static_cast<Vbn>(n);
      const uint64_t first = uint64_t{fil->rptb[p - 1]} + fil->rptc[p - 1] - m;
      for (uint64_t b = first; b < first + m; ++b) {
        // A block outside the volume or already free: the map is wrong.
        bool free = false;
        if (b >= limit) return RefuseRequest(kBadFileStructure);
        if ((j = BlockIsFree(static_cast<Lbn>(b), &free)) != kOk) return RefuseRequest(j);
        if (free) return RefuseRequest(kBadFileStructure);
        if ((j = MarkBlock(static_cast<Lbn>(b), true)) != kOk) return RefuseRequest(j);
      }
      n -= m;
      fil->rptc[p - 1] -= m;
      if (fil->rptc[p - 1] != 0) break;
      --p;
    }
    fil->nrpt = p;
    if (n != 0) return RefuseRequest(kBadFileStructure);
  }
  // The headers first, then the blocks they no longer hold are free.
  bool written = false;
  if ((j = WriteHeaders(fil, &written)) != kOk) {
    if (!written) UndoStorageBitmap();
    return j;
  }
  return WriteStorageBitmap();
}

}  // namespace quillon
