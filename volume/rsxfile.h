// The open-file record RSXFILE and the volume context QUILLON (global `rsxd`).
#ifndef QUILLON_VOLUME_RSXFILE_H_
#define QUILLON_VOLUME_RSXFILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "device/blockdev.h"
#include "volume/layout.h"

namespace quillon {

// Bits of RSXFILE::stat.
constexpr word kStSingle = 0x01;    // fixed pattern: report the end after one match
constexpr word kStWild = 0x02;      // the pattern holds a wildcard
constexpr word kStNoVer = 0x04;     // no version given: highest version only
constexpr word kStNewDir = 0x08;    // first file found in a (new) directory
constexpr word kStFound = 0x10;     // the record holds a found or created file
constexpr word kStRewrite = 0x20;   // header on the volume is out of date

// Extents a record holds: every retrieval pointer of the longest chain of
// headers the structure allows (256 headers, the segment number being a
// byte, of 102 pointers each), so that no file the structure can describe
// is refused for its map.  A record is then about 200 KiB, nearly all of it
// tables of which a file fills only what its map holds (ClearRecord leaves
// the rest untouched); a command holds at most seven records, the three of
// the volume context and two pairs of an open.
constexpr int kMaxExtents = hdr::kMaxSegments * hdr::kMaxPointers;

struct RSXFILE {
  char fnam[10];    // name, at most 9 characters, no trailing blanks
  char ftyp[4];     // type, at most 3 characters
  word fvern;       // version number
  char fver[8];     // version as unsigned decimal text
  uint8_t ucha;     // user characteristics (0x80 contiguous, 0x40 locked)
  uint8_t scha;     // system characteristics
  char crdt[8];     // creation date DDMMMYY + NUL
  char crti[8];     // creation time HHMMSS + NUL
  char rvdt[8];     // revision date DDMMMYY + NUL (NULs when never revised)
  char rvti[8];     // revision time HHMMSS + NUL
  Vbn hibk;         // blocks allocated (= highest VBN), sum of rptc
  Vbn ltbk;         // last VBN holding data
  Vbn efbk;         // end-of-file VBN
  word ffby;        // first free byte in efbk
  int nrpt;         // extents in rptc/rptb, 0..kMaxExtents
  int nexth;        // extension headers the map continued in when it was read
  Vbn vbn;          // VBN held in block, 0 = none
  Vbn rdvbn;        // record reader: VBN of the next count word
  word rdbyt;       // record reader: even byte offset of the next count word
  char dirnam[12];  // "[g,m]" or "[name]"
  alignas(2) uint8_t block[kBlockSize];  // the one-block buffer
  RSXFILE* ufd;     // record of the directory holding this file
  Vbn dirvbn;       // scan position: VBN of the next entry (from 1)
  word dirrec;      // scan position: entry 0..31 in that block
  char wfnam[16];   // name pattern (directory record: directory pattern)
  char wftyp[16];   // type pattern
  char wfver[16];   // version pattern
  word stat;        // kSt* bits
  word fhid[2];     // file number, sequence number
  uint8_t rtyp;     // record type
  uint8_t ratt;     // record attributes
  word rsiz;        // record size
  uint8_t vfcsz;    // VFC control size as the header holds it (0 means 2)
  // The extents, last: entries 0 .. nrpt - 1 hold the map; the rest are
  // never read (ClearRecord leaves them as they are).
  Vbn rptc[kMaxExtents];  // block count of each extent
  Lbn rptb[kMaxExtents];  // first LBN of each extent
};

// Empties f: every field 0, no extents.  Only the first entry of each
// extent table is cleared, so that emptying a record costs little next to
// its size, which is nearly all those tables.
inline void ClearRecord(RSXFILE* f) {
  std::memset(f, 0, offsetof(RSXFILE, rptc));
  f->rptc[0] = 0;
  f->rptb[0] = 0;
}

struct QUILLON {
  int16_t drive;    // drive handed to every block transfer
  int dtype;        // disk type handed to every block transfer
  word ibsz;        // index bitmap size in blocks
  Lbn iblb;         // LBN of the first index bitmap block
  word fmax;        // maximum number of files
  Lbn mlbn;         // highest LBN of the volume: its size - 1, modulo 2^32
  word fiex;        // default extension (sign-extended h_fiex)
  word header0;     // ibsz + 2: the header of file n is index VBN header0 + n
  int nbitmap;      // storage-bitmap blocks (storage control block byte 3)
  word cluster;     // blocks per storage-bitmap bit (h_sbcl)
  alignas(2) uint8_t block[kBlockSize];  // home block at mount, then the last header read
  RSXFILE index;    // file 1, open
  RSXFILE bitmap;   // file 2, open; block holds the bitmap block after mount
  RSXFILE mfd;      // file 4, open; parent of every directory record
};

extern QUILLON rsxd;

}  // namespace quillon

#endif  // QUILLON_VOLUME_RSXFILE_H_
