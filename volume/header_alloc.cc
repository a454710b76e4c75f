// File-header allocation.  The index bitmap (index VBN 3) and the headers
// share the one buffer of rsxd.index: it holds either the bitmap block or one
// header at a time.  Only the first index-bitmap block is used, so file
// numbers above 4096 are never taken or freed, whatever the home block
// declares.
#include "volume/header_alloc.h"

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/header_code.h"
#include "volume/layout.h"
#include "volume/rad50.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// File numbers this design can represent on a volume declaring fmax.
int UsableFiles() {
  return rsxd.fmax < kBitsPerBitmapBlock ? rsxd.fmax : kBitsPerBitmapBlock;
}

}  // namespace

int RSXGTHD(word* fid) {
  RSXFILE* ix = &rsxd.index;
  int j = RSXRVB(ix, kIndexBitmapVbn);
  if (j != kOk) return j;
  const int words = (UsableFiles() + 15) / 16;
  int w = 0;
  while (w < words && Word(ix->block, w) == 0xFFFF) ++w;
  if (w == words) return kIndexFull;
  const uint16_t bits = Word(ix->block, w);
  int bit = 0;
  while (bits & (1u << bit)) ++bit;
  const int fnum = 16 * w + bit + 1;
  if (fnum > UsableFiles()) return kIndexFull;  // a clear bit past the last file
  const int vbn = rsxd.header0 + fnum;
  if (static_cast<Vbn>(vbn) > ix->hibk) return kIndexFull;  // the index file is never extended
  SetBit(ix->block, static_cast<unsigned>(fnum - 1), true);
  if ((j = RSXWVB(ix, 0, nullptr)) != kOk) return j;
  // From here on a failure leaves the number marked in use.
  if ((j = RSXRVB(ix, static_cast<Vbn>(vbn))) != kOk) return j;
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
  int j = RSXRVB(ix, kIndexBitmapVbn);
  if (j != kOk) return j;
  if (!TestBit(ix->block, fid - 1u)) return kHeaderNotFree;
  SetBit(ix->block, fid - 1u, false);
  if ((j = RSXWVB(ix, 0, nullptr)) != kOk) return j;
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
  const int j = PutMap(headb, fil->rptc, fil->rptb, fil->nrpt);
  if (j != kOk) return j;
  PutChecksum(headb);
  return kOk;
}

}  // namespace quillon
