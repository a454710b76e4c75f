// File-header allocation.  The index bitmap (index VBNs 3 .. h_ibsz + 2)
// and the headers share the one buffer of rsxd.index: it holds either an
// index-bitmap block or one header at a time.  File numbers run up to the
// home block's maximum, as far as the index bitmap reaches.
//
// For the command that works, the lowest index-bitmap block that may still
// hold a free number is remembered, so that creating many files does not
// read the full blocks before it again and again; the mount forgets it.
#include "volume/header_alloc.h"

#include "device/codes.h"
#include "volume/index_growth.h"
#include "volume/bytes.h"
#include "volume/header_code.h"
#include "volume/layout.h"
#include "volume/rad50.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// Index-bitmap blocks before this one hold no free number (this command).
int g_first_free_block = 0;

// File numbers the volume can have: its maximum, within its index bitmap.
uint32_t UsableFiles() {
  const uint32_t room = static_cast<uint32_t>(rsxd.ibsz) * kBitsPerBitmapBlock;
  return rsxd.fmax < room ? rsxd.fmax : room;
}

Vbn BitmapVbn(int block) { return static_cast<Vbn>(kIndexBitmapVbn + block); }

// The lowest free file number from index-bitmap block g_first_free_block
// on, its bitmap block in rsxd.index.block: 0 with *fnum and *block set,
// -13 when none is free up to the maximum, or a read code.
int FindFreeNumber(uint32_t* fnum, int* block) {
  RSXFILE* ix = &rsxd.index;
  const uint32_t usable = UsableFiles();
  const int blocks = static_cast<int>((usable + kBitsPerBitmapBlock - 1) / kBitsPerBitmapBlock);
  for (int i = g_first_free_block; i < blocks; ++i) {
    int j = RSXRVB(ix, BitmapVbn(i));
    if (j != kOk) return j;
    const uint32_t base = static_cast<uint32_t>(i) * kBitsPerBitmapBlock;
    const uint32_t here = usable - base < kBitsPerBitmapBlock ? usable - base : kBitsPerBitmapBlock;
    const int words = static_cast<int>((here + 15) / 16);
    int w = 0;
    while (w < words && Word(ix->block, static_cast<size_t>(w)) == 0xFFFF) ++w;
    if (w == words) {
      g_first_free_block = i + 1;
      continue;
    }
    const uint16_t bits = Word(ix->block, static_cast<size_t>(w));
    int bit = 0;
    while (bits & (1u << bit)) ++bit;
    const uint32_t f = base + 16u * static_cast<uint32_t>(w) + static_cast<uint32_t>(bit) + 1;
    if (f > usable) return kIndexFull;  // a clear bit past the last file
    g_first_free_block = i;
    *fnum = f;
    *block = i;
    return kOk;
  }
  return kIndexFull;
}

}  // namespace

void ForgetFreeHeaders() { g_first_free_block = 0; }

int RSXGTHD(word* fid) {
  RSXFILE* ix = &rsxd.index;
  uint32_t fnum = 0;
  int block = 0;
  int j = FindFreeNumber(&fnum, &block);
  if (j != kOk) return j;
  const Vbn vbn = rsxd.header0 + fnum;
  if (vbn > ix->hibk) {
    // The number has no header block yet: the index file grows first, and
    // the number is taken only once it has one.
    if ((j = GrowIndexFile(vbn)) != kOk) return j;
  }
  // The last header the index file maps, when its map is full, becomes an
  // extension header of the index file that maps the next ones; the file
  // takes the next number.
  const bool extend = IndexNeedsExtension(vbn, &j);
  if (j != kOk) return j;
  if ((j = RSXRVB(ix, BitmapVbn(block))) != kOk) return j;
  const unsigned bit = (fnum - 1) % kBitsPerBitmapBlock;
  SetBit(ix->block, bit, true);
  if ((j = RSXWVB(ix, 0, nullptr)) != kOk) return j;
  if (extend) {
    if ((j = ExtendIndexFile(static_cast<word>(fnum))) != kOk) return j;
    return RSXGTHD(fid);
  }
  // From here on a failure leaves the number marked in use.
  if ((j = RSXRVB(ix, vbn)) != kOk) return j;
  Put16(ix->block, hdr::kFnum, static_cast<uint16_t>(fnum));
  const uint16_t seq = static_cast<uint16_t>(Get16(ix->block, hdr::kFseq) + 1);
  Put16(ix->block, hdr::kFseq, seq);
  fid[0] = static_cast<word>(fnum);
  fid[1] = seq;
  return kOk;
}

int RSXFRHD(word fid) {
  if (fid == 0 || fid > UsableFiles()) return kBadHeaderNumber;
  RSXFILE* ix = &rsxd.index;
  const int block = static_cast<int>((fid - 1u) / kBitsPerBitmapBlock);
  const unsigned bit = (fid - 1u) % kBitsPerBitmapBlock;
  int j = RSXRVB(ix, BitmapVbn(block));
  if (j != kOk) return j;
  if (!TestBit(ix->block, bit)) return kHeaderNotFree;
  SetBit(ix->block, bit, false);
  if ((j = RSXWVB(ix, 0, nullptr)) != kOk) return j;
  if (block < g_first_free_block) g_first_free_block = block;
  // From here on a failure leaves the number free but the header marked.
  if ((j = RSXRVB(ix, static_cast<Vbn>(rsxd.header0 + fid))) != kOk) return j;
  // The sequence number stays for the next user of the header; the checksum
  // is left as it was (a free header is never read as a file's).
  Put16(ix->block, hdr::kFnum, 0);
  return RSXWVB(ix, 0, nullptr);
}

void RSXINIHD(RSXFILE* f, uint8_t* h, const LocalTime& created) {
  NewHeader n{f->fhid[0], {}, 0, f->fvern, 0};
  ascr50(9, f->fnam, n.name);
  ascr50(3, f->ftyp, &n.type);
  PutNewHeader(h, n, created);
}

int RSXSETHD(RSXFILE* fil, uint8_t* headb) {
  // One header is all this writes: a map that continues elsewhere would be
  // cut off from its extension headers.
  if (fil->nexth != 0) return kExtensionHeaders;
  PutAttributes(fil, headb);
  const int j = PutMap(headb, fil->rptc, fil->rptb, fil->nrpt);
  if (j != kOk) return j;
  PutChecksum(headb);
  return kOk;
}

void PutAttributes(RSXFILE* fil, uint8_t* headb) {
  headb[hdr::kRtyp] = fil->rtyp;
  headb[hdr::kRatt] = fil->ratt;
  Put16(headb, hdr::kRsiz, fil->rsiz);
  PutDouble(headb, hdr::kHibkHi, fil->hibk);
  PutDouble(headb, hdr::kEfbkHi, fil->efbk);
  Put16(headb, hdr::kFfby, fil->ffby);
  if (fil->nrpt == 1)
    fil->ucha = static_cast<uint8_t>(fil->ucha | hdr::kContiguous);
  else
    fil->ucha = static_cast<uint8_t>(fil->ucha & ~hdr::kContiguous);
  headb[hdr::kUcha] = fil->ucha;
  fil->stat = static_cast<word>(fil->stat & ~kStRewrite);
}

}  // namespace quillon
