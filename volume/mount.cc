#include "volume/mount.h"

#include <cstdio>
#include <cstring>

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/rad50.h"
#include "volume/storage_bitmap.h"
#include "volume/vblock.h"

namespace quillon {

QUILLON rsxd;

namespace {

// "[g,m]" for a directory named by six octal digits (leading zeros of each
// half dropped, its last digit always kept), otherwise "[name]".
void BuildDirnam(const char* dname, char* out) {
  size_t n = strnlen(dname, 9);
  bool octal = n == 6;
  for (size_t i = 0; octal && i < 6; ++i) octal = dname[i] >= '0' && dname[i] <= '7';
  if (!octal) {
    std::snprintf(out, sizeof(RSXFILE::dirnam), "[%.*s]", static_cast<int>(n), dname);
    return;
  }
  auto half = [](const char* p, char* q) {
    int k = 0;
    while (k < 2 && p[k] == '0') ++k;  // leading zeros go, the third digit stays
    for (; k < 3; ++k) *q++ = p[k];
    return q;
  };
  char* q = out;
  *q++ = '[';
  q = half(dname, q);
  *q++ = ',';
  q = half(dname + 3, q);
  *q++ = ']';
  *q = '\0';
}

}  // namespace

bool FindLbn(const RSXFILE& f, word v, word* lbn) {
  if (v < 1) return false;
  unsigned covered = 0;
  int n = f.nrpt < 0 ? 0 : (f.nrpt > hdr::kMaxPointers ? hdr::kMaxPointers : f.nrpt);
  for (int i = 0; i < n; ++i) {
    if (covered + f.rptc[i] >= v) {
      *lbn = static_cast<word>(f.rptb[i] + (v - covered) - 1);
      return true;
    }
    covered += f.rptc[i];
  }
  return false;
}

word MapVbn(const RSXFILE& f, word v) {
  word lbn = 0;
  return FindLbn(f, v, &lbn) ? lbn : 0;
}

int RSXINIT(word ndrive, int dtype) {
  rsxd.drive = static_cast<int16_t>(ndrive);
  rsxd.dtype = dtype;
  NewVolumeEpoch();  // the medium may have changed since the last command
  DropStorageBitmap();  // nothing held for the last command is trusted
  std::memset(&rsxd.index, 0, sizeof rsxd.index);
  std::memset(&rsxd.bitmap, 0, sizeof rsxd.bitmap);
  std::memset(&rsxd.mfd, 0, sizeof rsxd.mfd);

  uint8_t* hb = rsxd.block;
  int j = RSXRLBN(ndrive, dtype, kHomeLbn, hb);
  if (j != kOk) return j;

  // The assumed index map below spans ibsz + 5 blocks; a larger bitmap is
  // beyond any volume this program knows.
  rsxd.ibsz = Get16(hb, home::kIbsz);
  if (rsxd.ibsz > home::kMaxIbsz) return kBadDiskStructure;
  rsxd.fmax = Get16(hb, home::kFmax);
  rsxd.fiex = static_cast<word>(static_cast<int8_t>(hb[home::kFiex]));
  rsxd.iblb = Get16(hb, home::kIblb);
  rsxd.header0 = static_cast<word>(rsxd.ibsz + 2);
  // Both checksums must hold, or this is not a home block at all.
  if (SumWords(hb, home::kChk1Words) != Get16(hb, home::kChk1)) return kBadDiskStructure;
  if (SumWords(hb, home::kChk2Words) != Get16(hb, home::kChk2)) return kBadDiskStructure;

  RSXFILE& mfd = rsxd.mfd;
  mfd.ufd = &mfd;
  std::strcpy(mfd.wfnam, "000000");
  std::strcpy(mfd.fnam, "000000");  // the index file's dirnam is built from it
  std::strcpy(mfd.wftyp, "DIR");
  std::strcpy(mfd.wfver, "1");
  mfd.dirvbn = 1;
  mfd.dirrec = 0;
  mfd.stat = kStSingle;

  // Until the index file's own header is read, its first blocks are taken to
  // be the boot and home blocks, then the bitmap and headers 1 to 5 in a row.
  RSXFILE& ix = rsxd.index;
  ix.nrpt = 2;
  ix.rptc[0] = 2;
  ix.rptb[0] = 0;
  ix.rptc[1] = static_cast<word>(rsxd.ibsz + 5);
  ix.rptb[1] = rsxd.iblb;
  ix.hibk = static_cast<word>(rsxd.ibsz + 7);
  ix.ufd = &mfd;

  if ((j = RSX_RDHD(kIndexFileNumber, &ix)) != kOk) return j;
  ix.stat = kStFound;
  if ((j = RSX_RDHD(kMfdFileNumber, &mfd)) != kOk) return j;
  mfd.stat |= kStFound;
  RSXFILE& bm = rsxd.bitmap;
  bm.ufd = &mfd;
  if ((j = RSX_RDHD(kBitmapFileNumber, &bm)) != kOk) return j;
  bm.stat = kStFound;

  if ((j = RSXRVB(&bm, scb::kVbn)) != kOk) return j;
  rsxd.mlbn = static_cast<word>(Get16(bm.block, scb::kSize) - 1);
  return RSXRVB(&bm, scb::kBitmapVbn);
}

int ReadHeaderBlock(word fid) {
  // Counted wider than a word: a file number near 65535 must not wrap round
  // to the boot or home block.
  const unsigned v = rsxd.header0 + static_cast<unsigned>(fid);
  if (v < 1 || v > rsxd.index.hibk) return kBadDiskStructure;
  word lbn = 0;
  if (!FindLbn(rsxd.index, static_cast<word>(v), &lbn) || lbn == 0) return kBadDiskStructure;
  return RSXRLBN(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, rsxd.block);
}

int RSX_RDHD(word fid, RSXFILE* fil) {
  int j = ReadHeaderBlock(fid);
  if (j != kOk) return j;
  return DecodeHeader(fid, fil);
}

int DecodeHeader(word fid, RSXFILE* fil) {
  const uint8_t* h = rsxd.block;
  // Only the checksum is trusted; the stored file number is not compared
  // here (the directory scan compares it with the entry first).
  if (SumWords(h, hdr::kCksmWords) != Get16(h, hdr::kCksm)) return kBadHeaderStructure;

  fil->ucha = h[hdr::kUcha];
  fil->scha = h[hdr::kScha];
  fil->fhid[0] = fid;
  fil->fhid[1] = Get16(h, hdr::kFseq);
  DecodeName(h, hdr::kFnam, 3, fil->fnam);
  DecodeName(h, hdr::kFtyp, 1, fil->ftyp);
  fil->fvern = Get16(h, hdr::kFver);
  std::snprintf(fil->fver, sizeof fil->fver, "%u", static_cast<unsigned>(fil->fvern));
  std::memcpy(fil->crdt, h + hdr::kCrdt, 7);
  fil->crdt[7] = '\0';
  std::memcpy(fil->crti, h + hdr::kCrti, 6);
  fil->crti[6] = '\0';
  fil->crti[7] = '\0';
  std::memcpy(fil->rvdt, h + hdr::kRvdt, 7);
  fil->rvdt[7] = '\0';
  std::memcpy(fil->rvti, h + hdr::kRvti, 6);
  fil->rvti[6] = fil->rvti[7] = '\0';
  fil->rtyp = h[hdr::kRtyp];
  fil->ratt = h[hdr::kRatt];
  fil->rsiz = Get16(h, hdr::kRsiz);
  fil->efbk = Get16(h, hdr::kEfbk);
  fil->ffby = Get16(h, hdr::kFfby);

  int nrpt = h[hdr::kUse] / 2;
  if (nrpt > hdr::kMaxPointers) return kBadHeaderStructure;
  fil->nrpt = nrpt;
  fil->hibk = 0;
  for (int i = 0; i < nrpt; ++i) {
    const uint8_t* p = h + hdr::kMap + i * hdr::kPointerBytes;
    fil->rptc[i] = static_cast<word>(p[hdr::kPtrCount] + 1);
    fil->rptb[i] = Get16(p, hdr::kPtrLbn);
    fil->hibk = static_cast<word>(fil->hibk + fil->rptc[i]);
  }
  // The system files end after their last allocated block, whatever their
  // headers say.
  if (fid <= kBadblkFileNumber) {
    fil->efbk = static_cast<word>(fil->hibk + 1);
    fil->ffby = 0;
  }
  fil->ltbk = fil->efbk;
  if (fil->ffby == 0 && fil->ltbk != 0) --fil->ltbk;
  fil->vbn = 0;
  fil->rdvbn = 1;
  fil->rdbyt = 0;
  BuildDirnam(fil->ufd != nullptr ? fil->ufd->fnam : "", fil->dirnam);

  // A contiguous file is held as one extent; its pointers must join up.
  if (fil->ucha & hdr::kContiguous) {
    for (int i = 1; i < nrpt; ++i) {
      if (static_cast<unsigned>(fil->rptb[i - 1]) + fil->rptc[i - 1] != fil->rptb[i])
        return kBadHeaderStructure;
    }
    if (nrpt != 0) {
      fil->rptc[0] = fil->hibk;
      fil->nrpt = 1;
    }
  }
  return kOk;
}

}  // namespace quillon
