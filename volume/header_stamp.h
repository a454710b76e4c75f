// What a restore carries over from a file's earlier life onto the header of
// the file it has just made: owner, protection, the user attribute area and
// the dates.  The map, the end of file and the blocks stay as the restore
// wrote them.
#ifndef QUILLON_VOLUME_HEADER_STAMP_H_
#define QUILLON_VOLUME_HEADER_STAMP_H_

#include <cstdint>

#include "device/blockdev.h"
#include "volume/layout.h"

namespace quillon {

struct HeaderStamp {
  uint8_t group = 1, member = 1;  // owner UIC
  word protection = 0;
  // The user attribute area; its highest block, end-of-file block and first
  // free byte are not taken (they belong to the data as restored).
  bool has_ufat = false;
  uint8_t ufat[hdr::kUfatSize] = {};
  // Dates and times as headers hold them ("05JUL92", "080841"); a revision
  // date of NULs or blanks leaves the file unrevised.
  bool has_dates = false;
  char crdt[hdr::kCrdtSize] = {}, crti[hdr::kCrtiSize] = {};
  char rvdt[hdr::kCrdtSize] = {}, rvti[hdr::kCrtiSize] = {};
  word rvno = 0;
  // The file was not contiguous: a map of one run does not make it so.
  bool not_contiguous = false;
  // The end of file of `ufat` is taken too: it names the same length as the
  // data restored, in the form the file had (block n, byte 512 rather than
  // block n + 1, byte 0).
  bool keep_end = false;
};

// Stamps the header of file number fnum (a file without extension headers
// is assumed only for the first header: the stamp goes there) and writes
// it.  0 or a read or write code.
int RSXSTAMP(word fnum, const HeaderStamp& s);

// The length in bytes the end of file of `s.ufat` names.
uint64_t StampedLength(const HeaderStamp& s);

// The stamp a header h carries (the inverse of RSXSTAMP).
HeaderStamp StampOf(const uint8_t* h);

}  // namespace quillon

#endif  // QUILLON_VOLUME_HEADER_STAMP_H_
