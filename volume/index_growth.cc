// The index file's growth: new header blocks, zeroed, mapped by the index
// file's header.
#include "volume/index_growth.h"

#include <vector>

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/free_runs.h"
#include "volume/header_code.h"
#include "volume/layout.h"
#include "volume/mount.h"
#include "volume/storage_bitmap.h"
#include "volume/vblock.h"

namespace quillon {

int GrowIndexFile(Vbn need) {
  RSXFILE* ix = &rsxd.index;
  int j = VolumeWriteRefusal();
  if (j != kOk) return j;
  if (ix->nexth != 0) return kIndexFull;
  const Vbn old = ix->hibk;
  // The last header's VBN: that of the last file number the index bitmap
  // can give out.
  const Vbn room = static_cast<Vbn>(rsxd.ibsz) * kBitsPerBitmapBlock;
  const Vbn last = rsxd.header0 + (rsxd.fmax < room ? rsxd.fmax : room);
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
      if (b >= StorageEnd()) return RefuseRequest(kIndexFull);
      if ((j = BlockIsFree(b, &free)) != kOk) return RefuseRequest(j);
      if (!free) return RefuseRequest(kIndexFull);
      if ((j = MarkBlock(b, false)) != kOk) return RefuseRequest(j);
    }
    runs.push_back(Run{first, count});
  }
  const Vbn placed = runs.empty() ? 0 : runs[0].count;
  if (old + placed < target) {
    // (FindRuns passes over the fixed blocks just marked.)
    j = FindRuns(target - old - placed, false, hdr::kMaxPointers + static_cast<int>(runs.size()), &runs);
    if (j == kHeaderFull) j = kIndexFull;
    if (j != kOk) return RefuseRequest(j);
  }
  // The map must still fit the index file's one header.
  if (ix->nrpt + static_cast<int>(runs.size()) > hdr::kMaxPointers) return RefuseRequest(kIndexFull);
  int p = ix->nrpt;
  for (const Run& r : runs) {
    ix->rptc[p] = r.count;
    ix->rptb[p] = r.first;
    ++p;
  }
  if (MapWordsNeeded(ix, p) > hdr::kMapWords) return RefuseRequest(kIndexFull);
  if ((j = MarkRuns(runs, false)) != kOk) return RefuseRequest(j);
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

}  // namespace quillon
