#include "files/entries.h"

#include <cstdio>

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/mount.h"
#include "volume/rad50.h"
#include "volume/vblock.h"

namespace quillon {

int EntryCursor::Next() {
  if (started_) ++j_;
  started_ = true;
  if (j_ >= static_cast<unsigned>(dirent::kPerBlock)) {
    ++k_;
    j_ = 0;
  }
  if (k_ > d_->efbk || (d_->ffby == 0 && k_ == d_->efbk)) return kEndOfFile;
  if (k_ == d_->efbk && (j_ + 1) * dirent::kSize > d_->ffby) return kEndOfFile;
  return RSXRVB(d_, static_cast<Vbn>(k_));
}

EntryText DecodeEntry(const uint8_t* e) {
  EntryText t;
  DecodeName(e, dirent::kFnam, 3, t.name);
  DecodeName(e, dirent::kFtyp, 1, t.type);
  std::snprintf(t.vers, sizeof t.vers, "%u", static_cast<unsigned>(Get16(e, dirent::kFver)));
  return t;
}

int EntryHeader(const uint8_t* e, bool* live) {
  *live = false;
  const word fnum = Get16(e, dirent::kFnum);
  // File number 0, or one above the volume's highest, names no header: a
  // read by it would land on some other block of the index file.
  if (fnum == 0 || fnum > rsxd.fmax) return kBadHeaderStructure;
  const int j = ReadHeaderBlock(fnum);
  if (j != kOk) return j;
  // A freed header holds file number 0 (and a checksum it no longer
  // matches); a header taken again holds the next sequence number.
  *live = Get16(rsxd.block, hdr::kFnum) == fnum &&
          Get16(rsxd.block, hdr::kFseq) == Get16(e, dirent::kFseq);
  return kOk;
}

}  // namespace quillon
