// The Files-11 ODS-1 on-disk layout (structure level 1.1).  Every offset into
// a volume block is named here; nothing else in the program reads a raw block
// by number.
//
// The structure's own limits: logical block numbers of 24 bits; a volume of at
// most 255 storage-bitmap blocks of 4096 bits (1,044,480 clusters); at most
// 65535 files, found through an index bitmap of h_ibsz blocks; a file's map
// continues from its first header through extension headers.  Everything
// the program reads is read by these rules.  It writes only volumes that one
// storage-bitmap block describes at one block per bit, and there uses only
// the first index-bitmap block and files of one header.
#ifndef QUILLON_VOLUME_LAYOUT_H_
#define QUILLON_VOLUME_LAYOUT_H_

#include <cstdint>

namespace quillon {

// A virtual block number (from 1), or a count of blocks: a file may be as
// large as the volume, so these are wider than a word.  The double-word
// fields that hold them on the volume keep the high word first.
using Vbn = uint32_t;

constexpr int kWordsPerBlock = 256;
constexpr int kHomeLbn = 1;             // the home block is always LBN 1
constexpr int kBitsPerBitmapBlock = 4096;
constexpr int kBitmapWords = 256;       // words of one bitmap block

// ---- Home block (LBN 1) --------------------------------------------------
namespace home {
constexpr int kIbsz = 0;    // word: index-bitmap size in blocks (at most 100)
constexpr int kIblbHi = 2;  // double word, high word first: LBN of the index bitmap
constexpr int kIblb = 4;    // word: its low word
constexpr int kFmax = 6;    // word: maximum number of files
constexpr int kSbcl = 8;    // word: storage-bitmap cluster factor
constexpr int kDvty = 10;   // word: disk device type
constexpr int kVlev = 12;   // word: volume structure level (0x0101)
constexpr int kVnam = 14;   // 12 bytes: volume name, NUL-padded
constexpr int kVown = 30;   // word: volume owner UIC
constexpr int kVpro = 32;   // word: volume protection
constexpr int kVcha = 34;   // word: volume characteristics
constexpr int kDfpr = 36;   // word: default file protection
constexpr int kWisz = 44;   // byte: default window size
constexpr int kFiex = 45;   // signed byte: default file extension in blocks
constexpr int kLruc = 46;   // byte: directory pre-access limit
constexpr int kChk1 = 58;   // word: sum of words 0..28
constexpr int kChk1Words = 29;
constexpr int kVdat = 60;   // 14 bytes: creation date and time, ASCII + NUL
constexpr int kVolNameText = 472;  // 12 bytes: volume name, blank-padded
constexpr int kOwnerText = 484;    // 12 bytes: owner UIC text
constexpr int kFormatText = 496;   // 12 bytes: "DECFILE11A  "
constexpr int kChk2 = 510;  // word: sum of words 0..254
constexpr int kChk2Words = 255;
constexpr int kMaxIbsz = 100;
}  // namespace home

// ---- File header ---------------------------------------------------------
namespace hdr {
constexpr int kIdof = 0;    // byte: identification area offset in words (23)
constexpr int kMpof = 1;    // byte: map area offset in words (46)
constexpr int kFnum = 2;    // word: file number (0 in a free header)
constexpr int kFseq = 4;    // word: file sequence number
constexpr int kFlev = 6;    // word: structure level (0x0101)
constexpr int kProg = 8;    // byte: owner UIC member
constexpr int kProj = 9;    // byte: owner UIC group
constexpr int kFpro = 10;   // word: file protection
constexpr int kUcha = 12;   // byte: user characteristics
constexpr int kScha = 13;   // byte: system characteristics
constexpr int kUfat = 14;   // 32 bytes: user file attributes (below)
constexpr int kUfatSize = 32;
// User file attributes, as header offsets.
constexpr int kRtyp = 14;   // byte: record type
constexpr int kRatt = 15;   // byte: record attributes
constexpr int kRsiz = 16;   // word: record size
constexpr int kHibkHi = 18; // double word, high word first: highest allocated VBN
constexpr int kHibk = 20;   // word: its low word
constexpr int kEfbkHi = 22; // double word, high word first: end-of-file VBN
constexpr int kEfbk = 24;   // word: its low word
constexpr int kFfby = 26;   // word: first free byte in block kEfbk (0..512)
constexpr int kVfcSize = 29; // byte: control bytes in front of a VFC record (0: 2),
                             // byte 15 of the attributes
// Identification area.
constexpr int kFnam = 46;   // 3 RAD-50 words: file name
constexpr int kFtyp = 52;   // RAD-50 word: file type
constexpr int kFver = 54;   // word: version
constexpr int kRvno = 56;   // word: revision count
constexpr int kRvdt = 58;   // 7 bytes: revision date
constexpr int kRvti = 65;   // 6 bytes: revision time
constexpr int kCrdt = 71;   // 7 bytes: creation date DDMMMYY
constexpr int kCrdtSize = 7;
constexpr int kCrti = 78;   // 6 bytes: creation time HHMMSS
constexpr int kCrtiSize = 6;
constexpr int kExdt = 84;   // 7 bytes: expiration date
constexpr int kRes0 = 91;   // byte
// Map area.
// A file's map continues in the header of file m_efnu, whose sequence number
// must be m_efsq and whose segment number is one more than this one's (the
// first header is segment 0); m_efnu 0 ends the chain.
constexpr int kEsqn = 92;   // byte: extension segment number
constexpr int kErvn = 93;   // byte: extension relative volume number
constexpr int kEfnu = 94;   // word: extension file number (0: none)
constexpr int kEfsq = 96;   // word: extension file sequence number
constexpr int kCtsz = 98;   // byte: retrieval-pointer count size (1)
constexpr int kLbsz = 99;   // byte: retrieval-pointer LBN size (3)
constexpr int kUse = 100;   // byte: map words in use (2 per pointer)
constexpr int kMax = 101;   // byte: map words available (204)
constexpr int kMap = 102;   // 204 words: retrieval pointers
constexpr int kCksm = 510;  // word: sum of words 0..254
constexpr int kCksmWords = 255;

constexpr int kIdofValue = 23;
constexpr int kMpofValue = 46;
constexpr uint16_t kLevel = 0x0101;
constexpr int kMapWords = 204;
constexpr int kMaxPointers = 102;  // in one header
constexpr int kPointerBytes = 4;
// The one retrieval-pointer format: a 1-byte count and a 3-byte LBN.  The
// structure's other formats (2 and 2, 2 and 4) are no map this program reads.
constexpr uint8_t kCountBytes = 1;
constexpr uint8_t kLbnBytes = 3;
// Retrieval pointer, offsets within the 4 bytes.
constexpr int kPtrLbnHigh = 0;  // byte: LBN bits 16-23
constexpr int kPtrCount = 1;    // byte: block count - 1
constexpr int kPtrLbn = 2;      // word: LBN bits 0-15
constexpr int kMaxPointerBlocks = 256;
// A chain of headers is at most 256 long: the segment number is a byte.
constexpr int kMaxSegments = 256;

constexpr uint8_t kContiguous = 0x80;  // h_ucha: contiguous file
constexpr uint8_t kLocked = 0x40;      // h_ucha: locked file
}  // namespace hdr

// The record attributes of a file (header bytes hdr::kRtyp and hdr::kRatt).
namespace rec {
constexpr uint8_t kTypeMask = 0x0F;  // record type, low bits of kRtyp
constexpr uint8_t kUndefined = 0;
constexpr uint8_t kFixed = 1;
constexpr uint8_t kVariable = 2;
constexpr uint8_t kVfc = 3;          // variable with fixed control
constexpr uint8_t kStream = 4;
constexpr int kOrgShift = 4;         // organisation, high bits of kRtyp
constexpr uint8_t kSequential = 0;   // (1 relative, 2 indexed)
constexpr uint8_t kFortranCc = 0x01; // kRatt: FORTRAN carriage control
constexpr uint8_t kImpliedCc = 0x02; // implied carriage control
constexpr uint8_t kPrintCc = 0x04;   // print-file carriage control
constexpr uint8_t kNoSpan = 0x08;    // records do not cross block boundaries
constexpr int kDefaultVfcSize = 2;   // kVfcSize 0
constexpr int kPrintControlSize = 2; // print-file control: a byte before, a byte after
}  // namespace rec

// Record types and attributes.
constexpr uint8_t kRecFixed = 1;
constexpr uint8_t kRecVariable = 2;
constexpr uint8_t kAttNone = 0;
constexpr uint8_t kAttImpliedCc = 2;

// ---- Directory entry (16 bytes, 32 per block) ----------------------------
namespace dirent {
constexpr int kSize = 16;
constexpr int kPerBlock = 32;
constexpr int kFnum = 0;    // word: file number, 0 = free entry
constexpr int kFseq = 2;    // word: file sequence number
constexpr int kFrvn = 4;    // word: relative volume number (0)
constexpr int kFnam = 6;    // 3 RAD-50 words
constexpr int kFtyp = 12;   // RAD-50 word
constexpr int kFver = 14;   // word: version
}  // namespace dirent

// ---- Storage bitmap file (file 2) ----------------------------------------
// VBN 1 is the storage control block, VBNs 2 .. n + 1 the n bitmap blocks.
// Bit j of the whole bit string (bit j mod 16 of word j / 16, counting the
// blocks' words in a row) is cluster j, that is blocks j * c .. j * c + c - 1
// for the home block's cluster factor c; a set bit means free.  Bits past
// the volume are clear.
//
// The storage control block: byte 3 holds n.  For n below 127, n pairs of
// words follow from offset 4 (free count and free pointer of each bitmap
// block, which RSX does not keep up to date and nothing here reads), then
// the volume size as a double word, high word first; from 127 on the pairs
// are left out and the size stands at offset 4.  With n = 1 that puts the
// size at offsets 8 and 10.
namespace scb {
constexpr int kVbn = 1;
constexpr int kBitmapVbn = 2;     // the first bitmap block
constexpr int kBitmapBlocks = 3;  // byte: number of bitmap blocks n
constexpr int kFreeCount = 4;     // word: free blocks of the first bitmap block
constexpr int kPairs = 4;         // the pairs of words, 4 bytes each
constexpr int kPairBytes = 4;
constexpr int kNoPairs = 127;     // from this many bitmap blocks on, no pairs
constexpr int kMaxBitmapBlocks = 255;  // the count is one byte
constexpr int kSizeHi = 8;        // with one bitmap block: volume size, high word
constexpr int kSize = 10;         // with one bitmap block: volume size, low word
// Offset of the volume size (a double word, high word first) in a storage
// control block of n bitmap blocks.
constexpr int SizeOffset(int n) { return n < kNoPairs ? kPairs + kPairBytes * n : kPairs; }
}  // namespace scb

// The index bitmap is index-file VBNs 3 .. h_ibsz + 2: file number n is bit
// n - 1 of the bit string, counted as in the storage bitmap; a set bit means
// the header is in use.  The headers of files 1 to 16 follow it on the
// volume at fixed places: file n at LBN h_iblb + h_ibsz + n - 1.
constexpr int kIndexBitmapVbn = 3;
constexpr int kFixedHeaders = 16;

// ---- Reserved files ------------------------------------------------------
constexpr int kIndexFileNumber = 1;   // INDEXF.SYS
constexpr int kBitmapFileNumber = 2;  // BITMAP.SYS
constexpr int kBadblkFileNumber = 3;  // BADBLK.SYS
constexpr int kMfdFileNumber = 4;     // 000000.DIR
constexpr int kCorimgFileNumber = 5;  // CORIMG.SYS
constexpr int kLastReservedFile = 5;

}  // namespace quillon

#endif  // QUILLON_VOLUME_LAYOUT_H_
