// File-header allocation.  The index bitmap (index VBN 3) and the headers
// share the one buffer of rsxd.index: it holds either the bitmap block or one
// header at a time.  Only the first index-bitmap block is used, so file
// numbers above 4096 are never taken or freed, whatever the home block
// declares.
#include "volume/header_alloc.h"

#include <cstring>

#include "device/codes.h"
#include "platform/clock.h"
#include "volume/bytes.h"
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
  if (vbn > ix->hibk) return kIndexFull;  // the index file is never extended
  SetBit(ix->block, static_cast<unsigned>(fnum - 1), true);
  if ((j = RSXWVB(ix, 0, nullptr)) != kOk) return j;
  // From here on a failure leaves the number marked in use.
  if ((j = RSXRVB(ix, static_cast<word>(vbn))) != kOk) return j;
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
  if ((j = RSXRVB(ix, static_cast<word>(rsxd.header0 + fid))) != kOk) return j;
  // The sequence number stays for the next user of the header; the checksum
  // is left as it was (a free header is never read as a file's).
  Put16(ix->block, hdr::kFnum, 0);
  return RSXWVB(ix, 0, nullptr);
}

void RSXINIHD(RSXFILE* f, uint8_t* h) {
  std::memset(h + hdr::kFlev, 0, kBlockSize - hdr::kFlev);  // h_fseq stays
  h[hdr::kIdof] = hdr::kIdofValue;
  h[hdr::kMpof] = hdr::kMpofValue;
  Put16(h, hdr::kFnum, f->fhid[0]);
  Put16(h, hdr::kFlev, hdr::kLevel);
  h[hdr::kProg] = 1;  // owner [1,1]
  h[hdr::kProj] = 1;
  Put16(h, hdr::kFpro, 0);  // no access denied
  uint16_t r50[3];
  ascr50(9, f->fnam, r50);
  for (int i = 0; i < 3; ++i) Put16(h, hdr::kFnam + 2 * i, r50[i]);
  ascr50(3, f->ftyp, r50);
  Put16(h, hdr::kFtyp, r50[0]);
  Put16(h, hdr::kFver, f->fvern);
  const LocalTime t = Now();
  char date[7], time[6];
  FormatRsxDate(t, date);
  FormatRsxTime(t, time);
  std::memcpy(h + hdr::kCrdt, date, sizeof date);
  std::memcpy(h + hdr::kCrti, time, sizeof time);
  h[hdr::kCtsz] = 1;
  h[hdr::kLbsz] = 3;
  h[hdr::kUse] = 0;
  h[hdr::kMax] = hdr::kMapWords;
}

int RSXSETHD(RSXFILE* fil, uint8_t* headb) {
  headb[hdr::kRtyp] = fil->rtyp;
  headb[hdr::kRatt] = fil->ratt;
  Put16(headb, hdr::kRsiz, fil->rsiz);
  Put16(headb, hdr::kHibk, fil->hibk);  // the high words stay as they are
  Put16(headb, hdr::kEfbk, fil->efbk);
  Put16(headb, hdr::kFfby, fil->ffby);
  if (fil->nrpt == 1)
    fil->ucha = static_cast<uint8_t>(fil->ucha | hdr::kContiguous);
  else
    fil->ucha = static_cast<uint8_t>(fil->ucha & ~hdr::kContiguous);
  headb[hdr::kUcha] = fil->ucha;
  fil->stat = static_cast<word>(fil->stat & ~kStRewrite);
  std::memset(headb + hdr::kMap, 0, 2 * hdr::kMapWords);
  if (fil->nrpt < 0 || fil->nrpt > hdr::kMaxPointers) return kHeaderFull;
  int used = 0;  // map words
  for (int i = 0; i < fil->nrpt; ++i) {
    // An extent of more than 256 blocks takes several pointers in a row.
    int left = fil->rptc[i];
    int lbn = fil->rptb[i];
    while (left > 0) {
      if (used == hdr::kMapWords) return kHeaderFull;
      const int piece = left > hdr::kMaxPointerBlocks ? hdr::kMaxPointerBlocks : left;
      uint8_t* p = headb + hdr::kMap + 2 * used;
      p[hdr::kPtrLbnHigh] = 0;
      p[hdr::kPtrCount] = static_cast<uint8_t>(piece - 1);
      Put16(p, hdr::kPtrLbn, static_cast<uint16_t>(lbn));
      used += 2;
      left -= piece;
      lbn += piece;
    }
  }
  headb[hdr::kUse] = static_cast<uint8_t>(used);
  Put16(headb, hdr::kCksm, SumWords(headb, hdr::kCksmWords));
  return kOk;
}

}  // namespace quillon
