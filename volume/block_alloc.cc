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
#include "volume/header_alloc.h"
#include "volume/layout.h"
#include "volume/storage_bitmap.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// A refused request: the bitmap held goes back to the volume's state, the
// request's own code is returned.
int Refuse(int code) {
  UndoStorageBitmap();
  return code;
}

// Brings the header of fil into rsxd.index.block (no read when it is held).
// A number that names no header is refused before anything is read or
// written; the sum is taken wide, so that no number wraps round to the boot
// or home block.
int ReadHeader(RSXFILE* fil) {
  const word fnum = fil->fhid[0];
  if (fnum == 0 || fnum > rsxd.fmax) return kBadHeaderNumber;
  const unsigned vbn = rsxd.header0 + static_cast<unsigned>(fnum);
  if (vbn > 0xFFFF) return kBadHeaderNumber;
  return RSXRVB(&rsxd.index, static_cast<word>(vbn));
}

// Map words the first `count` extents of fil take when written.
int MapWordsNeeded(const RSXFILE* fil, int count) {
  int words = 0;
  for (int i = 0; i < count; ++i)
    words += 2 * ((fil->rptc[i] + hdr::kMaxPointerBlocks - 1) / hdr::kMaxPointerBlocks);
  return words;
}

struct Run {
  uint32_t first;
  uint32_t count;
};

// Finds the runs that k blocks take, first fit from block 0: with cont one
// run of k, the first long enough; otherwise free runs in order until k are
// found.  At most `slots` runs.  0 with the runs in *runs; -14 when the
// volume has too few free blocks (or no run long enough), -15 when more
// runs than `slots` are needed; or a read code.  Nothing is marked.
int FindRuns(uint32_t k, bool cont, int slots, std::vector<Run>* runs) {
  uint32_t n = k;  // blocks still wanted
  uint32_t pos = 0;
  while (n > 0) {
    if (static_cast<int>(runs->size()) == slots) return kHeaderFull;
    uint32_t start = 0;
    int j = NextFreeBlock(pos, &start);
    if (j != kOk) return j;
    uint32_t used = 0;
    if ((j = NextUsedBlock(start, &used)) != kOk) return j;
    const uint32_t length = used - start;
    // A free run that reaches the end of the volume before the request is
    // met leaves nothing more to find.
    if (length < n && used == StorageEnd()) return kDeviceFull;
    pos = used;
    if (cont && length < n) continue;  // too short: passed over
    const uint32_t take = length < n ? length : n;
    runs->push_back(Run{start, take});
    n -= take;
  }
  return kOk;
}

}  // namespace

int RSXEXTF(RSXFILE* fil, word k, word cont) {
  fil->stat = static_cast<word>(fil->stat & ~kStRewrite);
  if (k == 0) k = rsxd.fiex != 0 ? rsxd.fiex : 1;
  int j = ReadHeader(fil);
  if (j != kOk) return j;
  if (fil->nrpt < 0 || fil->nrpt > hdr::kMaxPointers) return kHeaderFull;

  std::vector<Run> runs;
  if ((j = FindRuns(k, cont != 0, hdr::kMaxPointers - fil->nrpt, &runs)) != kOk) return Refuse(j);
  // Every run is a pointer of its own, never merged with the one before.
  int p = fil->nrpt;
  for (const Run& r : runs) {
    fil->rptc[p] = static_cast<word>(r.count);
    fil->rptb[p] = static_cast<word>(r.first);
    ++p;
  }
  // The header must be able to hold the new pointers before any block is
  // taken on the volume.
  if (MapWordsNeeded(fil, p) > hdr::kMapWords) return Refuse(kHeaderFull);
  for (const Run& r : runs)
    for (uint32_t b = r.first; b < r.first + r.count; ++b)
      if ((j = MarkBlock(b, false)) != kOk) return Refuse(j);
  if ((j = WriteStorageBitmap()) != kOk) return j;
  fil->hibk = static_cast<word>(fil->hibk + k);
  fil->nrpt = p;
  if ((j = RSXSETHD(fil, rsxd.index.block)) != kOk) return j;
  return RSXWVB(&rsxd.index, 0, nullptr);
}

int RSXEXTD(RSXFILE* fil, word k) {
  if (k == 0) k = 1;
  const word old = fil->hibk;
  int j = RSXEXTF(fil, static_cast<word>(old + k), 1);
  if (j != kOk) return j;
  // The new run holds VBNs old + 1 .. 2 * old + k: copy the file into it.
  for (int i = 1; i <= old; ++i) {  // int: never wraps, whatever old holds
    if ((j = RSXRVB(fil, static_cast<word>(i))) != kOk) return j;
    fil->vbn = static_cast<word>(old + i);
    if ((j = RSXWVB(fil, 0, nullptr)) != kOk) return j;
  }
  // The new run becomes the first pointer; the old blocks end the map.
  const int last = fil->nrpt - 1;
  const word count = fil->rptc[last], lbn = fil->rptb[last];
  for (int i = last; i > 0; --i) {
    fil->rptc[i] = fil->rptc[i - 1];
    fil->rptb[i] = fil->rptb[i - 1];
  }
  fil->rptc[0] = count;
  fil->rptb[0] = lbn;
  fil->vbn = 0;  // the buffer's block number belonged to the old mapping
  fil->ltbk = static_cast<word>(old + k);
  if ((j = RSXTRKF(fil)) != kOk) return j;
  // The k new blocks are zero, written from the last down.
  for (int i = 0; i < kBlockSize; ++i) fil->block[i] = 0;
  for (int v = old + k; v > old; --v) {
    fil->vbn = static_cast<word>(v);
    if ((j = RSXWVB(fil, 0, nullptr)) != kOk) return j;
  }
  return kOk;
}

int RSXTRKF(RSXFILE* fil) {
  const int d = static_cast<int16_t>(fil->hibk - fil->ltbk);
  fil->stat = static_cast<word>(fil->stat & ~kStRewrite);
  // A last block in use beyond the allocation gives nothing back and never
  // makes the header claim blocks its map does not hold.
  if (d >= 0) fil->hibk = fil->ltbk;
  int j = ReadHeader(fil);
  if (j != kOk) return j;
  if (d > 0) {
    if (fil->nrpt < 0 || fil->nrpt > hdr::kMaxPointers) return kBadFileStructure;
    const uint32_t limit = StorageEnd();
    int n = d;
    int p = fil->nrpt;
    while (p > 0 && n > 0) {
      const int m = fil->rptc[p - 1] < n ? fil->rptc[p - 1] : n;
      const uint32_t first = static_cast<uint32_t>(fil->rptb[p - 1]) + fil->rptc[p - 1] - static_cast<uint32_t>(m);
      for (uint32_t b = first; b < first + static_cast<uint32_t>(m); ++b) {
        // A block outside the volume or already free: the map is wrong.
        bool free = false;
        if (b >= limit) return Refuse(kBadFileStructure);
        if ((j = BlockIsFree(b, &free)) != kOk) return Refuse(j);
        if (free) return Refuse(kBadFileStructure);
        if ((j = MarkBlock(b, true)) != kOk) return Refuse(j);
      }
      n -= m;
      fil->rptc[p - 1] = static_cast<word>(fil->rptc[p - 1] - m);
      if (fil->rptc[p - 1] != 0) break;
      --p;
    }
    fil->nrpt = p;
    if (n != 0) return Refuse(kBadFileStructure);
  }
  if ((j = RSXSETHD(fil, rsxd.index.block)) != kOk) return j;
  if ((j = RSXWVB(&rsxd.index, 0, nullptr)) != kOk) return j;
  return WriteStorageBitmap();
}

}  // namespace quillon
