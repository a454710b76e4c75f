#include "mount/file_info.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "device/codes.h"
#include "platform/file_stamp.h"
#include "volume/bytes.h"
#include "volume/header_code.h"
#include "volume/mount.h"

namespace quillon {
namespace {

// The record the headers are decoded into: one, reused, since it is large
// (the extent tables of the longest chain) and only its head is read back.
RSXFILE* Scratch() {
  static RSXFILE* f = [] {
    RSXFILE* r = new RSXFILE;
    ClearRecord(r);
    return r;
  }();
  return f;
}

// The binary copy's size: every block up to the end of file, the last cut
// at its first free byte.
uint64_t BinarySize(const RSXFILE& f) {
  if (f.efbk == 0) return 0;
  return uint64_t{f.efbk - 1} * kBlockSize + f.ffby;
}

int64_t ModifiedSeconds(const RSXFILE& f) {
  LocalTime t;
  int64_t s = 0;
  if (!ParseRsxDateTime(f.rvdt, f.rvti, &t) && !ParseRsxDateTime(f.crdt, f.crti, &t)) return 0;
  return EpochSeconds(t, &s) ? s : 0;
}

}  // namespace

int LoadHeader(word fid, word seq, RSXFILE* f) {
  if (fid == 0 || fid > rsxd.fmax) return EIO;
  if (ReadHeaderBlock(fid) != kOk) return EIO;
  const uint8_t* h = rsxd.block;
  if (Get16(h, hdr::kFnum) != fid || Get16(h, hdr::kFseq) != seq) return ESTALE;
  ClearRecord(f);
  f->ufd = &rsxd.mfd;
  // The binary copy refuses a first free byte past the block.
  if (DecodeHeader(fid, f) != kOk || f->ffby > kBlockSize) return EIO;
  return 0;
}

int ReadFileInfo(word fid, word seq, FileInfo* out, std::vector<Extent>* extents) {
  RSXFILE* f = Scratch();
  if (int err = LoadHeader(fid, seq, f)) return err;
  const uint8_t* h = rsxd.block;
  out->fid = fid;
  out->seq = seq;
  std::memcpy(out->name, f->fnam, sizeof out->name);
  std::memcpy(out->type, f->ftyp, sizeof out->type);
  out->version = f->fvern;
  out->ucha = f->ucha;
  std::memcpy(out->ufat, h + hdr::kUfat, sizeof out->ufat);
  out->rtyp = f->rtyp;
  out->ratt = f->ratt;
  out->rsiz = f->rsiz;
  out->owner_group = h[hdr::kProj];
  out->owner_member = h[hdr::kProg];
  out->protection = Get16(h, hdr::kFpro);
  std::memcpy(out->crdt, f->crdt, 8);
  std::memcpy(out->crti, f->crti, 8);
  std::memcpy(out->rvdt, f->rvdt, 8);
  std::memcpy(out->rvti, f->rvti, 8);
  out->hibk = f->hibk;
  out->efbk = f->efbk;
  out->ltbk = f->ltbk;
  out->ffby = f->ffby;
  out->size = BinarySize(*f);
  out->mtime = ModifiedSeconds(*f);
  if (extents != nullptr) {
    extents->clear();
    extents->reserve(static_cast<size_t>(f->nrpt));
    for (int i = 0; i < f->nrpt; ++i) extents->push_back({f->rptb[i], f->rptc[i]});
  }
  return 0;
}

}  // namespace quillon
