// The index file's growth: new header blocks, zeroed, mapped by the last
// header of the index file's chain, or by a new extension header when that
// one's map is full.
//
// The order of writes: the blocks are marked in the storage bitmap, then
// written as free header slots, then the header that maps them is written
// (an extension header before the header that names it), so that a failure
// at any write leaves a volume that mounts: at worst with blocks taken that
// no file holds, or an extension header that no chain reaches yet.
#include "volume/index_growth.h"

#include <cstring>
#include <vector>

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/extension_chain.h"
#include "volume/free_runs.h"
#include "volume/header_code.h"
#include "volume/layout.h"
#include "volume/mount.h"
#include "volume/storage_bitmap.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// The last header of the index file's chain: its link (the first header's
// is file 1), its segment number and its block.
struct LastHeader {
  Link self;
  int segment = 0;
  uint8_t block[kBlockSize];
};

int ReadLastHeader(LastHeader* last) {
  int j = ReadHeaderInto(kIndexFileNumber, last->block);
  if (j != kOk) return j;
  last->self = Link{kIndexFileNumber, Get16(last->block, hdr::kFseq)};
  std::vector<Link> chain;
  if ((j = ReadChain(last->block, &chain)) != kOk) return j;
  if (chain.empty()) return kOk;
  last->self = chain.back();
  last->segment = static_cast<int>(chain.size());
  return ReadHeaderInto(last->self.fnum, last->block);
}

// Retrieval pointers the map area of h takes still: none in a map of
// another format.
int MapRoom(const uint8_t* h) {
  if (h[hdr::kCtsz] != hdr::kCountBytes || h[hdr::kLbsz] != hdr::kLbnBytes) return 0;
  const int most = h[hdr::kMax] < hdr::kMapWords ? h[hdr::kMax] : hdr::kMapWords;
  return h[hdr::kUse] >= most ? 0 : (most - h[hdr::kUse]) / 2;
}

// Pointers `runs` take: one per 256 blocks.
int PointersOf(const std::vector<Run>& runs) {
  int n = 0;
  for (const Run& r : runs) n += static_cast<int>((r.count + hdr::kMaxPointerBlocks - 1) / hdr::kMaxPointerBlocks);
  return n;
}

// Appends the pointers of `runs` to the map of h (MapRoom has room), then
// its checksum.
void AppendRuns(uint8_t* h, const std::vector<Run>& runs) {
  int used = h[hdr::kUse];
  for (const Run& r : runs) {
    for (Vbn left = r.count, lbn = r.first; left > 0;) {
      const Vbn piece = left > hdr::kMaxPointerBlocks ? hdr::kMaxPointerBlocks : left;
      PutPointer(h, used, lbn, piece);
      used += 2;
      left -= piece;
      lbn += piece;
    }
  }
  h[hdr::kUse] = static_cast<uint8_t>(used);
  PutChecksum(h);
}

// The VBN past which the index file need not grow: that of the header of
// the last file number the index bitmap can give out.
Vbn LastHeaderVbn() {
  const Vbn room = static_cast<Vbn>(rsxd.ibsz) * kBitsPerBitmapBlock;
  return rsxd.header0 + (rsxd.fmax < room ? rsxd.fmax : room);
}

// Takes blocks for VBNs old + 1 .. target (at least up to need) in at most
// `slots` pointers, the headers of files 1 to 16 only at their fixed places,
// right after the index bitmap; marks them and writes the storage bitmap.
int TakeBlocks(Vbn old, Vbn need, Vbn* target, int slots, std::vector<Run>* runs) {
  int j;
  const Vbn fixed_end = rsxd.header0 + static_cast<Vbn>(kFixedHeaders);
  if (old < fixed_end) {
    const Vbn count = (*target < fixed_end ? *target : fixed_end) - old;
    const Lbn first = rsxd.iblb + rsxd.ibsz + (old - rsxd.header0);
    for (Lbn b = first; b < first + count; ++b) {
      bool free = false;
      if (b >= StorageEnd()) return RefuseRequest(kIndexFull);
      if ((j = BlockIsFree(b, &free)) != kOk) return RefuseRequest(j);
      if (!free) return RefuseRequest(kIndexFull);
      if ((j = MarkBlock(b, false)) != kOk) return RefuseRequest(j);
    }
    runs->push_back(Run{first, count});
  }
  const Vbn placed = runs->empty() ? 0 : (*runs)[0].count;
  if (old + placed < *target) {
    // (FindRuns passes over the fixed blocks just marked.)  A map with
    // little room left takes fewer blocks, as few as `need` asks for.
    const std::vector<Run> kept = *runs;
    j = FindRuns(*target - old - placed, false, slots, runs);
    if (j == kHeaderFull && need < *target) {
      *runs = kept;
      *target = need > old + placed ? need : old + placed;
      j = *target > old + placed ? FindRuns(*target - old - placed, false, slots, runs) : kOk;
    }
    if (j == kHeaderFull) j = kIndexFull;
    if (j != kOk) return RefuseRequest(j);
  }
  if (PointersOf(*runs) > slots) return RefuseRequest(kIndexFull);
  if ((j = MarkRuns(*runs, false)) != kOk) return RefuseRequest(j);
  return WriteStorageBitmap();
}

// VBNs old + 1 .. target written as free header slots.
int WriteFreeSlots(Vbn old, Vbn target, const std::vector<Run>& runs) {
  RSXFILE* ix = &rsxd.index;
  const int old_nrpt = ix->nrpt;
  for (const Run& r : runs) {
    ix->rptc[ix->nrpt] = r.count;
    ix->rptb[ix->nrpt] = r.first;
    ++ix->nrpt;
  }
  ix->hibk = target;
  uint8_t zero[kBlockSize] = {};
  int j = kOk;
  for (Vbn v = old + 1; v <= target && j == kOk; ++v) j = RSXWVB(ix, v, zero);
  if (j != kOk) ForgetRuns(old, old_nrpt);
  return j;
}

// The first header's fields that follow its map, once the map has grown:
// the highest block where it is kept (RSX keeps it 0), and the contiguous
// bit, which a map of runs apart loses.  Written when anything changed, or
// when it is `h` itself.
int UpdateFirstHeader(uint8_t* h, bool always) {
  RSXFILE* ix = &rsxd.index;
  bool changed = false;
  if (GetDouble(h, hdr::kHibkHi) != 0 && GetDouble(h, hdr::kHibkHi) != ix->hibk) {
    PutDouble(h, hdr::kHibkHi, ix->hibk);
    PutDouble(h, hdr::kEfbkHi, ix->hibk + 1);
    changed = true;
  }
  bool adjacent = true;
  for (int i = 1; i < ix->nrpt; ++i) adjacent = adjacent && ix->rptb[i - 1] + ix->rptc[i - 1] == ix->rptb[i];
  if (!adjacent && (h[hdr::kUcha] & hdr::kContiguous)) {
    h[hdr::kUcha] = static_cast<uint8_t>(h[hdr::kUcha] & ~hdr::kContiguous);
    changed = true;
  }
  if (!changed && !always) return kOk;
  PutChecksum(h);
  return RSXWVB(ix, rsxd.header0 + static_cast<Vbn>(kIndexFileNumber), h);
}

}  // namespace

void ForgetRuns(Vbn old, int old_nrpt) {
  RSXFILE* ix = &rsxd.index;
  ix->nrpt = old_nrpt;
  ix->hibk = old;
  ix->vbn = 0;
}

bool IndexNeedsExtension(Vbn vbn, int* code) {
  *code = kOk;
  if (vbn != rsxd.index.hibk || vbn >= LastHeaderVbn() || !MayAddExtensions()) return false;
  LastHeader last;
  if ((*code = ReadLastHeader(&last)) != kOk) return false;
  return MapRoom(last.block) == 0 && last.segment + 1 < hdr::kMaxSegments;
}

int GrowIndexFile(Vbn need) {
  RSXFILE* ix = &rsxd.index;
  int j = VolumeWriteRefusal();
  if (j != kOk) return j;
  const Vbn old = ix->hibk, last_vbn = LastHeaderVbn();
  if (need <= old) return kOk;
  if (need > last_vbn) return kIndexFull;
  Vbn target = old + kIndexStep;
  if (target < need) target = need;
  if (target > last_vbn) target = last_vbn;

  LastHeader last;
  if ((j = ReadLastHeader(&last)) != kOk) return j;
  const int room = MapRoom(last.block);
  if (room == 0) return kIndexFull;
  std::vector<Run> runs;
  if ((j = TakeBlocks(old, need, &target, room, &runs)) != kOk) return j;
  const int old_nrpt = ix->nrpt;
  if ((j = WriteFreeSlots(old, target, runs)) != kOk) return j;

  // Then the header that maps them takes the new pointers; its record
  // attributes and end of file stay as they are (RSX keeps them 0).
  AppendRuns(last.block, runs);
  if (last.segment == 0) {
    j = UpdateFirstHeader(last.block, true);
  } else {
    j = RSXWVB(ix, rsxd.header0 + static_cast<Vbn>(last.self.fnum), last.block);
    uint8_t first[kBlockSize];
    if (j == kOk) j = ReadHeaderInto(kIndexFileNumber, first);
    if (j == kOk) j = UpdateFirstHeader(first, false);
  }
  if (j != kOk) ForgetRuns(old, old_nrpt);
  return j;
}

int ExtendIndexFile(word fnum) {
  RSXFILE* ix = &rsxd.index;
  int j = VolumeWriteRefusal();
  if (j != kOk) return j;
  const Vbn old = ix->hibk, last_vbn = LastHeaderVbn();
  Vbn target = old + kIndexStep > last_vbn ? last_vbn : old + kIndexStep;
  LastHeader last;
  if ((j = ReadLastHeader(&last)) != kOk) return j;
  uint8_t ext[kBlockSize];
  if ((j = ReadHeaderInto(fnum, ext)) != kOk) return j;
  const Link self{fnum, static_cast<word>(Get16(ext, hdr::kFseq) + 1)};
  std::vector<Run> runs;
  if ((j = TakeBlocks(old, old + 1, &target, hdr::kMaxPointers, &runs)) != kOk) return j;
  const int old_nrpt = ix->nrpt;
  if ((j = WriteFreeSlots(old, target, runs)) != kOk) return j;

  // The extension header, with the first header's header and identification
  // areas, in its own block (mapped already); then the header before it
  // names it.
  uint8_t first[kBlockSize];
  if ((j = ReadHeaderInto(kIndexFileNumber, first)) != kOk) return j;
  std::memset(ext, 0, kBlockSize);
  std::memcpy(ext, first, hdr::kEsqn);
  Put16(ext, hdr::kFnum, self.fnum);
  Put16(ext, hdr::kFseq, self.fseq);
  PutSegment(ext, last.segment + 1, Link{}, {}, {}, 0, 0);
  AppendRuns(ext, runs);
  j = RSXWVB(ix, rsxd.header0 + static_cast<Vbn>(fnum), ext);
  if (j == kOk) {
    Put16(last.block, hdr::kEfnu, self.fnum);
    Put16(last.block, hdr::kEfsq, self.fseq);
    PutChecksum(last.block);
    if (last.segment == 0) {
      j = UpdateFirstHeader(last.block, true);
    } else {
      j = RSXWVB(ix, rsxd.header0 + static_cast<Vbn>(last.self.fnum), last.block);
      if (j == kOk) j = UpdateFirstHeader(first, false);
    }
  }
  if (j != kOk) {
    ForgetRuns(old, old_nrpt);
    return j;
  }
  ++ix->nexth;
  return kOk;
}

}  // namespace quillon
