// The Files-11 ODS-1 on-disk layout (structure level 1.1), in the subset this
// program reads and writes.  Every offset into a volume block is named here;
// nothing else in the program reads a raw block by number.
//
// Limits of this design: block numbers and counts are 16-bit (the double-word
// fields keep 0 in their high word), one storage-bitmap block and one
// index-bitmap block are used, so a volume has at most 4096 blocks and 4096
// file headers; a file has one header with at most 102 retrieval pointers.
#ifndef QUILLON_VOLUME_LAYOUT_H_
#define QUILLON_VOLUME_LAYOUT_H_

#include <cstdint>

namespace quillon {

constexpr int kWordsPerBlock = 256;
constexpr int kHomeLbn = 1;             // the home block is always LBN 1
constexpr int kBitsPerBitmapBlock = 4096;
constexpr int kBitmapWords = 256;       // words of one bitmap block

// ---- Home block (LBN 1) --------------------------------------------------
namespace home {
constexpr int kIbsz = 0;    // word: index-bitmap size in blocks (at most 100)
constexpr int kIblbHi = 2;  // word: high word of the index-bitmap LBN (0)
constexpr int kIblb = 4;    // word: low word of the index-bitmap LBN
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
constexpr int kHibkHi = 18; // word: high word of highest allocated VBN (0)
constexpr int kHibk = 20;   // word: highest allocated VBN
constexpr int kEfbkHi = 22; // word: high word of end-of-file VBN (0)
constexpr int kEfbk = 24;   // word: end-of-file VBN
constexpr int kFfby = 26;   // word: first free byte in block kEfbk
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
constexpr int kEsqn = 92;   // byte: extension segment number
constexpr int kErvn = 93;   // byte: extension relative volume number
constexpr int kEfnu = 94;   // word: extension file number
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
constexpr int kMaxPointers = 102;
constexpr int kPointerBytes = 4;
// Retrieval pointer, offsets within the 4 bytes.
constexpr int kPtrLbnHigh = 0;  // byte: LBN bits 16-23 (ignored, written 0)
constexpr int kPtrCount = 1;    // byte: block count - 1
constexpr int kPtrLbn = 2;      // word: LBN bits 0-15
constexpr int kMaxPointerBlocks = 256;

constexpr uint8_t kContiguous = 0x80;  // h_ucha: contiguous file
constexpr uint8_t kLocked = 0x40;      // h_ucha: locked file
}  // namespace hdr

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
// VBN 1 is the storage control block, VBN 2 the bitmap block.  Block b is bit
// (b mod 16) of word b / 16; a set bit means free.
namespace scb {
constexpr int kVbn = 1;
constexpr int kBitmapVbn = 2;
constexpr int kBitmapBlocks = 3;  // byte: number of bitmap blocks (1)
constexpr int kFreeCount = 4;     // word: free blocks at initialisation
constexpr int kSizeHi = 8;        // word: volume size, high word (0)
constexpr int kSize = 10;         // word: volume size in blocks
// The same block on a volume of n bitmap blocks: after the count at byte 3
// come n pairs of words, the free count and free pointer of each bitmap
// block, then the volume size as a double word, high word first, at
// kPairs + kPairBytes * n (so at 8 and 10 when n is 1).  From kNoPairs
// bitmap blocks on the pairs would not fit: they are left out and the size
// stands at kPairs.
constexpr int kPairs = 4;
constexpr int kPairBytes = 4;
constexpr int kNoPairs = 127;
constexpr int kMaxBitmapBlocks = 255;  // the count is one byte
}  // namespace scb

// The index bitmap is index-file VBN 3: file number n is bit (n-1) mod 16 of
// word (n-1) / 16; a set bit means the header is in use.
constexpr int kIndexBitmapVbn = 3;

// ---- Reserved files ------------------------------------------------------
constexpr int kIndexFileNumber = 1;   // INDEXF.SYS
constexpr int kBitmapFileNumber = 2;  // BITMAP.SYS
constexpr int kBadblkFileNumber = 3;  // BADBLK.SYS
constexpr int kMfdFileNumber = 4;     // 000000.DIR
constexpr int kCorimgFileNumber = 5;  // CORIMG.SYS
constexpr int kLastReservedFile = 5;

}  // namespace quillon

#endif  // QUILLON_VOLUME_LAYOUT_H_
