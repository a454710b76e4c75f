// Block allocation through the storage bitmap, which volume/storage_bitmap.h
// keeps for the command: every bitmap block the volume has, read when first
// needed.  Block L is bit L mod 4096 of bitmap block L / 4096; a set bit
// means free.
//
// Each completed operation leaves the volume consistent: RSXEXTF writes the
// bitmap, then the header; RSXTRKF the header, then the bitmap.  A refused
// request writes nothing and leaves the bitmap held as it is on the volume.
#include "volume/block_alloc.h"

#include <algorithm>
#include <cstring>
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
    // The run is looked at no further than the request needs.
    const uint64_t enough = uint64_t{start} + n;
    Lbn used = 0;
    if ((j = NextUsedBlock(start, enough > StorageEnd() ? StorageEnd() : static_cast<Lbn>(enough), &used)) != kOk)
      return j;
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


// ---- Headers along a chain -------------------------------------------------
//
// A file's map may continue from its first header in extension headers: each
// names the next by file and sequence number, segment numbers count up from
// 0 in the first.  Files that have such a chain are truncated and deleted
// with every segment.  New extension headers are added only on volumes past
// one storage-bitmap block: on the smaller ones a file keeps to one header
// of 102 pointers, and more is "File header full".
//
// An extension header carries the header and identification areas of the
// first header (owner, protection, characteristics, record attributes, end
// of file, name, dates), its own file and sequence number, and a map area of
// its own.  It is written before the header that names it, so that a chain
// never names a header not yet written; headers no longer needed are freed
// after the header before them stops naming them.

bool MayAddExtensions() { return rsxd.nbitmap > 1; }

struct Link {
  word fnum = 0;
  word fseq = 0;
};

// The extension headers the first header h names, in chain order: 0, -4
// for a chain that breaks off or loops, or a read code.
int ReadChain(const uint8_t* h, std::vector<Link>* chain) {
  uint8_t ext[kBlockSize];
  Link next{Get16(h, hdr::kEfnu), Get16(h, hdr::kEfsq)};
  while (next.fnum != 0) {
    if (chain->size() + 1 >= static_cast<size_t>(hdr::kMaxSegments)) return kBadHeaderStructure;
    int j = ReadHeaderInto(next.fnum, ext);
    if (j == kBadDiskStructure) return kBadHeaderStructure;
    if (j != kOk) return j;
    if (SumWords(ext, hdr::kCksmWords) != Get16(ext, hdr::kCksm) || Get16(ext, hdr::kFnum) != next.fnum ||
        Get16(ext, hdr::kFseq) != next.fseq || ext[hdr::kEsqn] != chain->size() + 1)
      return kBadHeaderStructure;
    chain->push_back(next);
    next = Link{Get16(ext, hdr::kEfnu), Get16(ext, hdr::kEfsq)};
  }
  return kOk;
}

// fil's extents as map entries of at most 256 blocks each.
void Entries(const RSXFILE* fil, std::vector<Vbn>* counts, std::vector<Lbn>* lbns) {
  for (int i = 0; i < fil->nrpt; ++i) {
    Vbn left = fil->rptc[i];
    Lbn lbn = fil->rptb[i];
    while (left > 0) {
      const Vbn piece = left > hdr::kMaxPointerBlocks ? hdr::kMaxPointerBlocks : left;
      counts->push_back(piece);
      lbns->push_back(lbn);
      left -= piece;
      lbn += piece;
    }
  }
}

// Fills the map area of h: segment number, link to the next header, entries
// [from, to) of the map; then its checksum.
void PutSegment(uint8_t* h, int segment, Link next, const std::vector<Vbn>& counts, const std::vector<Lbn>& lbns,
                size_t from, size_t to) {
  h[hdr::kEsqn] = static_cast<uint8_t>(segment);
  h[hdr::kErvn] = 0;
  Put16(h, hdr::kEfnu, next.fnum);
  Put16(h, hdr::kEfsq, next.fseq);
  h[hdr::kCtsz] = hdr::kCountBytes;
  h[hdr::kLbsz] = hdr::kLbnBytes;
  h[hdr::kMax] = hdr::kMapWords;
  PutMap(h, counts.data() + from, lbns.data() + from, static_cast<int>(to - from));
  PutChecksum(h);
}

// Writes fil's header, whose block rsxd.index.block holds, with its map and
// attributes, and as many extension headers as its map needs: those it has,
// then new ones, taken as new files take headers; those it no longer needs
// are freed last.  *first_written tells whether the first header has been
// written.  0; -15 when the map needs more headers than this volume may
// give a file (nothing written); the codes of header allocation when no new
// header can be had (the ones taken for this call freed again); a read or
// write code.
int WriteHeaders(RSXFILE* fil, bool* first_written) {
  *first_written = false;
  RSXFILE* ix = &rsxd.index;
  uint8_t first[kBlockSize];
  std::memcpy(first, ix->block, kBlockSize);
  const Vbn first_vbn = ix->vbn;
  std::vector<Link> chain;
  int j = ReadChain(first, &chain);
  if (j != kOk) return j;
  std::vector<Vbn> counts;
  std::vector<Lbn> lbns;
  Entries(fil, &counts, &lbns);
  const size_t per = hdr::kMaxPointers;
  const size_t segments = counts.empty() ? 1 : (counts.size() + per - 1) / per;
  if (segments > static_cast<size_t>(hdr::kMaxSegments)) return kHeaderFull;
  if (segments > chain.size() + 1 && !MayAddExtensions()) return kHeaderFull;
  PutAttributes(fil, first);

  // The extension headers from the last back, each before the one that
  // names it.
  std::vector<word> taken;
  auto give_back = [&](int code) {
    for (word f : taken) RSXFRHD(f);
    return code;
  };
  Link next;
  for (size_t seg = segments - 1; seg >= 1; --seg) {
    Link self;
    if (seg - 1 < chain.size()) {
      self = chain[seg - 1];
    } else {
      word fid[2];
      if ((j = RSXGTHD(fid)) != kOk) return give_back(j);
      self = Link{fid[0], fid[1]};
      taken.push_back(fid[0]);
    }
    uint8_t h[kBlockSize] = {};
    std::memcpy(h, first, hdr::kEsqn);
    Put16(h, hdr::kFnum, self.fnum);
    Put16(h, hdr::kFseq, self.fseq);
    PutSegment(h, static_cast<int>(seg), next, counts, lbns, seg * per, std::min(counts.size(), (seg + 1) * per));
    if ((j = RSXWVB(ix, rsxd.header0 + static_cast<Vbn>(self.fnum), h)) != kOk) return give_back(j);
    next = self;
  }
  PutSegment(first, 0, next, counts, lbns, 0, std::min(counts.size(), per));
  if ((j = RSXWVB(ix, first_vbn, first)) != kOk) return give_back(j);
  *first_written = true;
  fil->nexth = static_cast<int>(segments - 1);
  for (size_t k = segments - 1; k < chain.size(); ++k)
    if ((j = RSXFRHD(chain[k].fnum)) != kOk) return j;
  // The first header stays in the buffer, as a single header's write leaves it.
  return RSXRVB(ix, first_vbn);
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
  if ((j = FindRuns(k, cont != 0, most - fil->nrpt, &runs)) != kOk) return Refuse(j);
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
  if (MapWordsNeeded(fil, p) > segments * hdr::kMapWords) return Refuse(kHeaderFull);
  for (const Run& r : runs)
    for (Lbn b = r.first; b < r.first + r.count; ++b)
      if ((j = MarkBlock(b, false)) != kOk) return Refuse(j);
  if ((j = WriteStorageBitmap()) != kOk) return j;
  fil->hibk += k;
  fil->nrpt = p;
  bool written = false;
  if ((j = WriteHeaders(fil, &written)) != kOk && !written) {
    // No header names the new blocks: they go back.
    fil->hibk -= k;
    fil->nrpt = old;
    for (const Run& r : runs)
      for (Lbn b = r.first; b < r.first + r.count; ++b) MarkBlock(b, true);
    WriteStorageBitmap();
  }
  return j;
}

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
  // The headers first, then the blocks they no longer hold are free.
  bool written = false;
  if ((j = WriteHeaders(fil, &written)) != kOk) {
    if (!written) UndoStorageBitmap();
    return j;
  }
  return WriteStorageBitmap();
}

}  // namespace quillon
