// Volume initialisation: writes an empty Files-11 volume, block by block
// from LBN 0, from the templates below.
//
// Layout of a new volume of m blocks with n file headers, of which p are
// written into the index file, an index bitmap of i blocks and a storage
// bitmap of s blocks (i = ceil(n / 4096), s = ceil(m / 4096)):
//   0              boot block                       index VBN 1
//   1              home block                       index VBN 2
//   2 .. i+1       index bitmap (files 1-5 in use)  index VBN 3 .. i+2
//   i+2 .. i+6     headers of the reserved files    index VBN i+3 .. i+7
//   i+7 .. i+p+1   free headers (zero blocks)       index VBN i+8 .. i+p+2
//   i+p+2          master directory, one block
//   i+p+3          storage control block            bitmap VBN 1
//   i+p+4 ..       storage bitmap                   bitmap VBN 2 .. s+1
//   i+p+s+4 .. m-1 free, never written
// Up to 4096 blocks i = s = 1 and p = n: the master directory at n + 3, the
// storage control block at n + 4, the bitmap at n + 5, n + 6 blocks in use.
//
// Every size keeps the structure at the start of the volume.  RSX's own
// initialiser puts the index file in the middle, to halve the seeks of a
// moving head; an image has no head, and the start leaves the free space
// one run from the structure to the end, the longest a contiguous file can
// get, and the structure below LBN 65536, where every reader finds it.
#include "volume/init.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "device/blockdev.h"
#include "device/codes.h"
#include "device/disktype.h"
#include "volume/bytes.h"
#include "volume/dir_entry.h"
#include "volume/header_code.h"
#include "volume/layout.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

using Block = std::array<uint8_t, kBlockSize>;

// ---- Boot block ------------------------------------------------------------
// A PDP-11 bootstrap loads block 0 at address 0 and starts it there.  The
// routine prints the message at bytes 40..110 on the console terminal by
// polling the transmitter (status 177564, bit 7 ready; data 177566) and
// halts.  It is position independent: it finds the message relative to PC.
// Words and the byte addresses they sit at are octal (the message starts at
// 050, byte 40).
constexpr uint16_t kBootStart[] = {
    0000240,  // 000: NOP            (the first word a boot block must hold)
    0000466,  // 002: BR   160       branch over the message to the code
};
constexpr int kBootCodeAt = 0160;  // byte 112, right after the message's NUL
constexpr uint16_t kBootCode[] = {
    0010701,  // 160: MOV  PC,R1     R1 = 162
    0162701,  // 162: SUB  #112,R1   R1 = 162 - 112 = 050, the message
    0000112,  // 164:
    0112100,  // 166: MOVB (R1)+,R0  next character
    0001406,  // 170: BEQ  206       NUL ends the message
    0105737,  // 172: TSTB @#177564  transmitter ready?
    0177564,  // 174:
    0100375,  // 176: BPL  172       not yet: poll again
    0110037,  // 200: MOVB R0,@#177566
    0177566,  // 202:
    0000770,  // 204: BR   166
    0000000,  // 206: HALT
    0000776,  // 210: BR   206       CONTINUE at the console halts again
};
constexpr int kBootTextAt = 40;
constexpr char kBootText[] =
    "\r\n\n   ***THIS VOLUME DOES NOT CONTAIN A HARDWARE BOOTABLE SYSTEM ***\r\n\n";
static_assert(sizeof kBootText - 1 == 71, "the message fills bytes 40..110");
static_assert(kBootTextAt + sizeof kBootText == kBootCodeAt, "code follows the NUL");
// Label strings in the manner of tape labels; nothing reads them.
constexpr int kBootLabelsAt = 0400;
constexpr char kBootLabels[] = "VOL1IBM\0HDR1INDEXF.SYS\0EOF1";

Block MakeBootBlock() {
  Block b{};
  for (size_t i = 0; i < std::size(kBootStart); ++i) SetWord(b.data(), i, kBootStart[i]);
  std::memcpy(&b[kBootTextAt], kBootText, sizeof kBootText);  // NUL at byte 111
  for (size_t i = 0; i < std::size(kBootCode); ++i)
    Put16(b.data(), kBootCodeAt + 2 * i, kBootCode[i]);
  std::memcpy(&b[kBootLabelsAt], kBootLabels, sizeof kBootLabels);
  return b;
}

// ---- Home block --------------------------------------------------------------
constexpr uint16_t kTemplateFmax = 55;  // patched with the real count

Block MakeHomeBlock() {
  Block b{};
  uint8_t* p = b.data();
  Put16(p, home::kIbsz, 1);
  Put16(p, home::kIblbHi, 0);
  Put16(p, home::kIblb, 2);
  Put16(p, home::kFmax, kTemplateFmax);
  Put16(p, home::kSbcl, 1);
  Put16(p, home::kDvty, 0);
  Put16(p, home::kVlev, 0x0101);
  std::memcpy(p + home::kVnam, "IBM", 3);  // NUL-padded to 12
  Put16(p, home::kVown, 0x0101);           // [1,1]
  Put16(p, home::kVpro, 0);
  Put16(p, home::kVcha, 0x0018);
  Put16(p, home::kDfpr, 0xE000);
  p[home::kWisz] = 7;
  p[home::kFiex] = 5;
  p[home::kLruc] = 3;
  // A fixed volume date; the headers carry the real one.
  std::memcpy(p + home::kVdat, "15JUL92080841", 14);
  std::memcpy(p + home::kVolNameText, "IBM         ", 12);
  std::memcpy(p + home::kOwnerText, "[001,001]   ", 12);
  std::memcpy(p + home::kFormatText, "DECFILE11A  ", 12);
  return b;
}

// ---- Reserved-file headers and the master directory -------------------------
struct Reserved {
  uint16_t fnum;     // also its sequence number
  uint16_t name[3];  // RAD-50
  uint16_t type;     // RAD-50
};
constexpr uint16_t kSys = 0x7ABB;  // "SYS"
constexpr uint16_t kDir = 0x1A7A;  // "DIR"
constexpr Reserved kReserved[5] = {
    {kIndexFileNumber, {0x3A74, 0x2306, 0}, kSys},   // INDEXF.SYS
    {kBitmapFileNumber, {0x0DFC, 0x5178, 0}, kSys},  // BITMAP.SYS
    {kBadblkFileNumber, {0x0CAC, 0x0E6B, 0}, kSys},  // BADBLK.SYS
    {kMfdFileNumber, {0xC04E, 0xC04E, 0}, kDir},     // 000000.DIR
    {kCorimgFileNumber, {0x152A, 0x3A4F, 0}, kSys},  // CORIMG.SYS
};
constexpr uint16_t kReservedProtection = 0xE000;
constexpr int kDirEntriesSize = 5 * dirent::kSize;  // the master directory's data

// The master directory's block: the entries of the five reserved files.
Block MakeDirBlock() {
  Block d{};
  for (int i = 0; i < 5; ++i) {
    const Reserved& r = kReserved[i];
    PutEntry(EntryAt(d.data(), i),
             DirEntry{r.fnum, r.fnum, {r.name[0], r.name[1], r.name[2]}, r.type, 1});
  }
  return d;
}

const Block b0 = MakeBootBlock();
const Block b1 = MakeHomeBlock();
const Block dir00 = MakeDirBlock();

// The work buffer every block passes through before it is written.
Block b;

constexpr int kIndexBitmapLbn = 2;  // right after the home block
// Blocks the index file's one header maps after the boot and home blocks.
constexpr int kIndexRunBlocks = (hdr::kMaxPointers - 2) * hdr::kMaxPointerBlocks;
// Blocks a volume needs besides the headers and both bitmaps: boot, home,
// master directory, storage control block.
constexpr int kFixedBlocks = 4;
// The whole structure lies below LBN 65536 (see the layout).
static_assert(kFixedBlocks + kIndexRunBlocks + scb::kMaxBitmapBlocks <= 0x10000);
// Free blocks beyond one per header that the largest count leaves: the
// small volumes' rule (m - 10) / 2 is n + 6 blocks of structure and n + 4
// free.
constexpr int kSpareBlocks = 4;

// An RL01 or RL02 keeps its bad-sector table on its last track, whose 20
// blocks BADBLK.SYS holds, as RSX's initialiser gives them to it.
constexpr int kRlTrackBlocks = 20;
int BadTrackBlocks(int m) { return m == 10240 || m == 20480 ? kRlTrackBlocks : 0; }

// Where the parts of a new volume lie (see the layout above).
struct Shape {
  int m;        // blocks
  int ibsz;     // index-bitmap blocks
  int headers;  // headers written into the index file
  int sbsz;     // storage-bitmap blocks
  int bad;      // blocks at the end held by BADBLK.SYS
  int n;        // file headers (h_fmax)

  int FreeEnd() const { return m - bad; }  // the free blocks end here

  int IndexBitmap() const { return kIndexBitmapLbn; }
  int Header(int f) const { return kIndexBitmapLbn + ibsz + f - 1; }
  int Mfd() const { return Header(headers + 1); }
  int Scb() const { return Mfd() + 1; }
  int StorageBitmap() const { return Scb() + 1; }
  int Used() const { return StorageBitmap() + sbsz; }  // blocks 0 .. Used() - 1
};

int BlocksFor(int bits) { return (bits + kBitsPerBitmapBlock - 1) / kBitsPerBitmapBlock; }

Shape ShapeOf(int m, int n) {
  return Shape{m, BlocksFor(n), PreallocatedHeaders(n), BlocksFor(m), BadTrackBlocks(m), n};
}

// The header of reserved file `fnum` (1..5) into `b`: version 1, created at
// `t`, its blocks placed by `s`, checksummed.
void BuildReservedHeader(int fnum, const Shape& s, const LocalTime& t) {
  const Reserved& r = kReserved[fnum - 1];
  uint8_t* h = b.data();
  b.fill(0);
  Put16(h, hdr::kFseq, r.fnum);
  PutNewHeader(h, NewHeader{r.fnum, {r.name[0], r.name[1], r.name[2]}, r.type, 1,
                            kReservedProtection}, t);
  // At most 102 pointers (kIndexRunBlocks): the map cannot overflow.  All
  // block numbers lie below 65536.
  if (fnum == kIndexFileNumber) {
    // The boot and home blocks, then the index bitmap and the headers.
    const word counts[] = {1, 1, static_cast<word>(s.ibsz + s.headers)};
    const word lbns[] = {0, kHomeLbn, static_cast<word>(s.IndexBitmap())};
    PutMap(h, counts, lbns, 3);
  } else if (fnum == kBitmapFileNumber) {
    // The storage control block and the storage bitmap.
    const word counts[] = {1, static_cast<word>(s.sbsz)};
    const word lbns[] = {static_cast<word>(s.Scb()), static_cast<word>(s.StorageBitmap())};
    PutMap(h, counts, lbns, 2);
  } else if (fnum == kBadblkFileNumber && s.bad > 0) {
    Put16(h, hdr::kHibk, static_cast<uint16_t>(s.bad));
    Put16(h, hdr::kEfbk, static_cast<uint16_t>(s.bad + 1));
    const word count = static_cast<word>(s.bad), lbn = static_cast<word>(s.FreeEnd());
    PutMap(h, &count, &lbn, 1);
  } else if (fnum == kMfdFileNumber) {
    h[hdr::kRtyp] = kRecFixed;
    h[hdr::kRatt] = kAttNone;
    Put16(h, hdr::kRsiz, dirent::kSize);
    Put16(h, hdr::kHibk, 1);
    Put16(h, hdr::kEfbk, 1);
    Put16(h, hdr::kFfby, kDirEntriesSize);
    const word count = 1, lbn = static_cast<word>(s.Mfd());
    PutMap(h, &count, &lbn, 1);
  }
  PutChecksum(h);
}

// The blocks bitmap block `k` marks free: those of 4096 k .. 4096 k + 4095
// that lie on the volume above the structure.
int FreeIn(const Shape& s, int k) {
  const int first = std::max(k * kBitsPerBitmapBlock, s.Used());
  const int end = std::min((k + 1) * kBitsPerBitmapBlock, s.FreeEnd());
  return end > first ? end - first : 0;
}

// The storage control block into `b`: the count of bitmap blocks, the free
// count and free pointer of each (the pointer 0, as RSX's initialiser
// leaves it), the volume size.
void BuildScb(const Shape& s) {
  uint8_t* p = b.data();
  b.fill(0);
  p[scb::kBitmapBlocks] = static_cast<uint8_t>(s.sbsz < scb::kWideCount ? s.sbsz : 0);
  if (s.sbsz >= scb::kWideCount) Put16(p, scb::kCountWord, static_cast<uint16_t>(s.sbsz));
  int size_at = scb::kPairs;
  if (s.sbsz < scb::kNoPairs) {
    for (int k = 0; k < s.sbsz; ++k)
      Put16(p, scb::kPairs + scb::kPairBytes * k, static_cast<uint16_t>(FreeIn(s, k)));
    size_at = scb::kPairs + scb::kPairBytes * s.sbsz;
  }
  Put16(p, size_at, static_cast<uint16_t>(s.m >> 16));
  Put16(p, size_at + 2, static_cast<uint16_t>(s.m & 0xFFFF));
}

// Storage-bitmap block `k` into `b`: set (free) the bits of the blocks
// from the end of the structure to the end of the volume, none past it.
void BuildBitmapBlock(const Shape& s, int k) {
  b.fill(0);
  const int base = k * kBitsPerBitmapBlock;
  for (int w = 0; w < kBitmapWords; ++w) {
    const int lo = base + 16 * w;  // the block of bit 0 of word w
    const int from = std::clamp(s.Used() - lo, 0, 16), to = std::clamp(s.FreeEnd() - lo, 0, 16);
    if (from < to) SetWord(b.data(), w, static_cast<uint16_t>(((1u << to) - 1) & ~((1u << from) - 1)));
  }
}

// Block `lbn` of the structure (below s.Used()) into `b`.
void BuildBlock(const Shape& s, int lbn, const LocalTime& t) {
  if (lbn == 0) {
    b = b0;
  } else if (lbn == kHomeLbn) {
    b = b1;
    Put16(b.data(), home::kIbsz, static_cast<uint16_t>(s.ibsz));
    Put16(b.data(), home::kIblbHi, static_cast<uint16_t>(s.IndexBitmap() >> 16));
    Put16(b.data(), home::kIblb, static_cast<uint16_t>(s.IndexBitmap() & 0xFFFF));
    Put16(b.data(), home::kFmax, static_cast<uint16_t>(s.n));
    Put16(b.data(), home::kChk1, SumWords(b.data(), home::kChk1Words));
    Put16(b.data(), home::kChk2, SumWords(b.data(), home::kChk2Words));
  } else if (lbn < s.Header(1)) {
    // Index bitmap: files 1 to 5 in use.
    b.fill(0);
    if (lbn == s.IndexBitmap()) SetWord(b.data(), 0, 0x001F);
  } else if (lbn < s.Header(kLastReservedFile + 1)) {
    BuildReservedHeader(lbn - s.Header(1) + 1, s, t);
  } else if (lbn < s.Mfd()) {
    b.fill(0);  // a free header
  } else if (lbn == s.Mfd()) {
    b = dir00;
  } else if (lbn == s.Scb()) {
    BuildScb(s);
  } else {
    BuildBitmapBlock(s, lbn - s.StorageBitmap());
  }
}

}  // namespace

// An image file of 0 blocks is a volume of size 0, too small for any count
// of headers, and is refused as such.
int VolumeBlocks(int dtype) {
  if (const DiskType* t = DisketteType(dtype)) return t->blocks;
  if (dtype != kVirtual) return -1;
  const int size = Virtual().virsiz;
  return size >= 0 && size <= kMaxVolumeBlocks ? size : -1;
}

int DefaultHeaders(int m) {
  if (m <= kBitsPerBitmapBlock) return m / 8;
  return std::min(std::max(kBitsPerBitmapBlock / 8, m / 16), kMaxFileHeaders);
}

int MaxHeaders(int m) {
  if (m <= kBitsPerBitmapBlock) return (m - 10) / 2;
  // The structure with every header counted, then one free block per
  // header and the spare ones.  Starting from one index-bitmap block, n
  // comes down by at most 8 more.
  const int sbsz = BlocksFor(m), room = m - BadTrackBlocks(m);
  int n = (room - kFixedBlocks - sbsz - kSpareBlocks - 1) / 2;
  while (n > 0 && 2 * n + BlocksFor(n) + sbsz + kFixedBlocks + kSpareBlocks > room) --n;
  return std::min(n, kMaxFileHeaders);
}

int PreallocatedHeaders(int n) { return std::min(n, kIndexRunBlocks - BlocksFor(n)); }

int WriteEmptyVolume(int dev, int dtype, int m, int n, const LocalTime& t) {
  // Beyond these the structure would not fit the volume, or the volume its
  // storage bitmap.
  if (m < 0 || m > kMaxVolumeBlocks || n < kMinHeaders || n > MaxHeaders(m)) return kBadCommand;
  const Shape s = ShapeOf(m, n);
  // Blocks 0 .. Used() - 1 in order, 64 KiB per transfer.
  constexpr int kChunk = 128;
  std::vector<uint8_t> chunk(static_cast<size_t>(kChunk) * kBlockSize);
  NewVolumeEpoch();  // blocks read ahead before are no longer the volume's
  for (int lbn = 0; lbn < s.Used(); lbn += kChunk) {
    const int count = std::min(kChunk, s.Used() - lbn);
    for (int k = 0; k < count; ++k) {
      BuildBlock(s, lbn + k, t);
      std::memcpy(&chunk[static_cast<size_t>(k) * kBlockSize], b.data(), kBlockSize);
    }
    int done = 0;
    const int j = RSXWBLOCKS(static_cast<word>(dev), dtype, static_cast<Lbn>(lbn), count, chunk.data(), &done);
    if (j != kOk) return j;
  }
  return kOk;
}

}  // namespace quillon
