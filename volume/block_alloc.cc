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
#include "volume/header_code.h"
#include "volume/mount.h"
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

struct Run {
  Lbn first;
  Vbn count;
};

// Finds the runs that k blocks take, first fit from block 0: with cont one
// run of k, the first long enough; otherwise free runs in order until k are
// found.  At most `slots` runs.  0 with the runs in *runs; -14 when the
// volume has too few free blocks (or no run long enough), -15 when more
// runs than `slots` are needed; or a read code.  Nothing is marked.
int FindRuns(Vbn k, bool cont, int slots, std::vector<Run>* runs) {
  Vbn n = k;  // blocks still wanted
  Lbn pos = 0;
  while (n > 0) {
    if (static_cast<int>(runs->size()) == slots) return kHeaderFull;
    Lbn start = 0;
    int j = NextFreeBlock(pos, &start);
    if (j != kOk) return j;
    // No further than the n blocks wanted: a longer run takes no more.
    Lbn used = 0;
    const uint64_t want_end = uint64_t{start} + n;
    const Lbn limit = want_end < StorageEnd() ? static_cast<Lbn>(want_end) : StorageEnd();
    if ((j = NextUsedBlock(start, limit, &used)) != kOk) return j;
    const Vbn length = used - start;
    // A free run that reaches the end of the volume before the request is
    // met leaves nothing more to find.
    if (length < n && used == StorageEnd()) return kDeviceFull;
    pos = used;
    if (cont && length < n) continue;  // too short: passed over
    const Vbn take = length < n ? length : n;
    runs->push_back(Run{start, take});
    n -= take;
  }
  return kOk;
}

}  // namespace

int RSXEXTF(RSXFILE* fil, Vbn k, word cont) {
  fil->stat = static_cast<word>(fil->stat & ~kStRewrite);
  if (k == 0) k = rsxd.fiex != 0 ? rsxd.fiex : 1;
  if (fil->nexth != 0) return kExtensionHeaders;
  int j = ReadHeader(fil);
  if (j != kOk) return j;
  if (fil->nrpt < 0 || fil->nrpt > hdr::kMaxPointers) return kHeaderFull;

  std::vector<Run> runs;
  if ((j = FindRuns(k, cont != 0, hdr::kMaxPointers - fil->nrpt, &runs)) != kOk) return Refuse(j);
  // Every run is a pointer of its own, never merged with the one before.
  int p = fil->nrpt;
  for (const Run& r : runs) {
    fil->rptc[p] = r.count;
    fil->rptb[p] = r.first;
    ++p;
  }
  // The header must be able to hold the new pointers before any block is
  // taken on the volume.
  if (MapWordsNeeded(fil, p) > hdr::kMapWords) return Refuse(kHeaderFull);
  for (const Run& r : runs)
    for (Lbn b = r.first; b < r.first + r.count; ++b)
      if ((j = MarkBlock(b, false)) != kOk) return Refuse(j);
  if ((j = WriteStorageBitmap()) != kOk) return j;
  fil->hibk += k;
  fil->nrpt = p;
  if ((j = RSXSETHD(fil, rsxd.index.block)) != kOk) return j;
  return RSXWVB(&rsxd.index, 0, nullptr);
}

int GrowIndexFile(Vbn need) {
  RSXFILE* ix = &rsxd.index;
  int j = VolumeWriteRefusal();
  if (j != kOk) return j;
  if (ix->nexth != 0) return kIndexFull;
  const Vbn old = ix->hibk;
  const Vbn last = rsxd.header0 + static_cast<Vbn>(rsxd.fmax);  // the last header's VBN
  if (need <= old) return kOk;
  if (need > last) return kIndexFull;
  Vbn target = old + kIndexStep;
  if (target < need) target = need;
  if (target > last) target = last;

  // The headers of files 1 to 16 lie right after the index bitmap: the
  // index file reaches them only there.
  std::vector<Run> runs;
  const Vbn fixed_end = rsxd.header0 + static_cast<Vbn>(kFixedHeaders);
  if (old < fixed_end) {
    const Vbn count = (target < fixed_end ? target : fixed_end) - old;
    const Lbn first = rsxd.iblb + rsxd.ibsz + (old - rsxd.header0);
    for (Lbn b = first; b < first + count; ++b) {
      bool free = false;
      if (b >= StorageEnd()) return Refuse(kIndexFull);
      if ((j = BlockIsFree(b, &free)) != kOk) return Refuse(j);
      if (!free) return Refuse(kIndexFull);
      if ((j = MarkBlock(b, false)) != kOk) return Refuse(j);
    }
    runs.push_back(Run{first, count});
  }
  const Vbn placed = runs.empty() ? 0 : runs[0].count;
  if (old + placed < target) {
    // (FindRuns passes over the fixed blocks just marked.)
    j = FindRuns(target - old - placed, false, hdr::kMaxPointers + static_cast<int>(runs.size()), &runs);
    if (j == kHeaderFull) j = kIndexFull;
    if (j != kOk) return Refuse(j);
  }
  // The map must still fit the index file's one header.
  if (ix->nrpt + static_cast<int>(runs.size()) > hdr::kMaxPointers) return Refuse(kIndexFull);
  int p = ix->nrpt;
  for (const Run& r : runs) {
    ix->rptc[p] = r.count;
    ix->rptb[p] = r.first;
    ++p;
  }
  if (MapWordsNeeded(ix, p) > hdr::kMapWords) return Refuse(kIndexFull);
  for (const Run& r : runs)
    for (Lbn b = r.first; b < r.first + r.count; ++b)
      if ((j = MarkBlock(b, false)) != kOk) return Refuse(j);
  if ((j = WriteStorageBitmap()) != kOk) return j;

  // The new blocks are free header slots before the index file maps them.
  const int old_nrpt = ix->nrpt;
  ix->nrpt = p;
  ix->hibk = target;
  // (Should a write fail, rsxd.index goes back to the map on the volume.)
  auto undo = [&](int code) {
    ix->nrpt = old_nrpt;
    ix->hibk = old;
    ix->vbn = 0;
    return code;
  };
  uint8_t zero[kBlockSize] = {};
  for (Vbn v = old + 1; v <= target; ++v)
    if ((j = RSXWVB(ix, v, zero)) != kOk) return undo(j);

  // Then the index file's own header takes the new pointers.  Its record
  // attributes and end of file stay as they are (RSX keeps them 0), but a
  // highest-block field it keeps is kept up to date.
  ix->vbn = 0;
  if ((j = RSXRVB(ix, rsxd.header0 + static_cast<Vbn>(kIndexFileNumber))) != kOk) return undo(j);
  uint8_t* h = ix->block;
  if (GetDouble(h, hdr::kHibkHi) != 0) PutDouble(h, hdr::kHibkHi, target);
  if (GetDouble(h, hdr::kEfbkHi) != 0) PutDouble(h, hdr::kEfbkHi, target + 1);
  bool adjacent = true;
  for (int i = 1; i < p; ++i) adjacent = adjacent && ix->rptb[i - 1] + ix->rptc[i - 1] == ix->rptb[i];
  if (!adjacent) h[hdr::kUcha] = static_cast<uint8_t>(h[hdr::kUcha] & ~hdr::kContiguous);
  if ((j = PutMap(h, ix->rptc, ix->rptb, p)) != kOk) return undo(j);
  PutChecksum(h);
  if ((j = RSXWVB(ix, 0, nullptr)) != kOk) return undo(j);
  return kOk;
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
    const uint64_t limit = StorageEnd();
    int64_t n = d;
    int p = fil->nrpt;
    while (p > 0 && n > 0) {
      const Vbn m = fil->rptc[p - 1] < n ? fil->rptc[p - 1] : static_cast<Vbn>(n);
      const uint64_t first = uint64_t{fil->rptb[p - 1]} + fil->rptc[p - 1] - m;
      for (uint64_t b = first; b < first + m; ++b) {
        // A block outside the volume or already free: the map is wrong.
        bool free = false;
        if (b >= limit) return Refuse(kBadFileStructure);
        if ((j = BlockIsFree(static_cast<Lbn>(b), &free)) != kOk) return Refuse(j);
        if (free) return Refuse(kBadFileStructure);
        if ((j = MarkBlock(static_cast<Lbn>(b), true)) != kOk) return Refuse(j);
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
  return WriteStorageBitmap();
}

}  // namespace quillon
