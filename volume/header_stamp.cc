#include "volume/header_stamp.h"

#include <cstring>

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/header_code.h"
#include "volume/rsxfile.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// The part of the user attribute area that describes the data as stored:
// highest block, end-of-file block and first free byte.
constexpr int kDataFirst = hdr::kHibkHi - hdr::kUfat;
constexpr int kEndFirst = hdr::kEfbkHi - hdr::kUfat;
constexpr int kDataEnd = hdr::kFfby + 2 - hdr::kUfat;

}  // namespace

int RSXSTAMP(word fnum, const HeaderStamp& s) {
  if (fnum == 0 || fnum > rsxd.fmax) return kBadHeaderNumber;
  RSXFILE* ix = &rsxd.index;
  int j = RSXRVB(ix, rsxd.header0 + static_cast<Vbn>(fnum));
  if (j != kOk) return j;
  uint8_t* h = ix->block;
  h[hdr::kProg] = s.member;
  h[hdr::kProj] = s.group;
  Put16(h, hdr::kFpro, s.protection);
  if (s.has_ufat) {
    for (int i = 0; i < hdr::kUfatSize; ++i)
      if (i < kDataFirst || i >= kDataEnd || (s.keep_end && i >= kEndFirst))
        h[hdr::kUfat + i] = s.ufat[i];
  }
  if (s.has_dates) {
    std::memcpy(h + hdr::kCrdt, s.crdt, sizeof s.crdt);
    std::memcpy(h + hdr::kCrti, s.crti, sizeof s.crti);
    std::memcpy(h + hdr::kRvdt, s.rvdt, sizeof s.rvdt);
    std::memcpy(h + hdr::kRvti, s.rvti, sizeof s.rvti);
    Put16(h, hdr::kRvno, s.rvno);
  }
  if (s.not_contiguous) h[hdr::kUcha] = static_cast<uint8_t>(h[hdr::kUcha] & ~hdr::kContiguous);
  PutChecksum(h);
  return RSXWVB(ix, 0, nullptr);
}

uint64_t StampedLength(const HeaderStamp& s) {
  const uint64_t efbk = GetDouble(s.ufat, hdr::kEfbkHi - hdr::kUfat);
  const uint64_t ffby = Get16(s.ufat, hdr::kFfby - hdr::kUfat);
  return efbk == 0 ? 0 : (efbk - 1) * kBlockSize + ffby;
}

HeaderStamp StampOf(const uint8_t* h) {
  HeaderStamp s;
  s.member = h[hdr::kProg];
  s.group = h[hdr::kProj];
  s.protection = Get16(h, hdr::kFpro);
  s.has_ufat = true;
  std::memcpy(s.ufat, h + hdr::kUfat, sizeof s.ufat);
  s.has_dates = true;
  std::memcpy(s.crdt, h + hdr::kCrdt, sizeof s.crdt);
  std::memcpy(s.crti, h + hdr::kCrti, sizeof s.crti);
  std::memcpy(s.rvdt, h + hdr::kRvdt, sizeof s.rvdt);
  std::memcpy(s.rvti, h + hdr::kRvti, sizeof s.rvti);
  s.rvno = Get16(h, hdr::kRvno);
  return s;
}

}  // namespace quillon
