// Volume initialisation: writes an empty Files-11 volume, block by block
// from LBN 0, from the templates below.
//
// Layout of a new volume with n headers on m blocks:
//   0          boot block                       index VBN 1
//   1          home block                       index VBN 2
//   2          index bitmap (files 1-5 in use)  index VBN 3
//   3 .. 7     headers of the reserved files    index VBN 4 .. 8
//   8 .. n+2   free headers (zero blocks)       index VBN 9 .. n+3
//   n+3        master directory, one block
//   n+4        storage control block            bitmap VBN 1
//   n+5        storage bitmap                   bitmap VBN 2
//   n+6 .. m-1 free, never written
#include "volume/init.h"

#include <array>
#include <cstring>

#include "device/blockdev.h"
#include "device/codes.h"
#include "device/disktype.h"
#include "volume/bytes.h"
#include "volume/dir_entry.h"
#include "volume/header_code.h"
#include "volume/layout.h"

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

// The header of reserved file `fnum` (1..5) into `b`: version 1, created at
// `t`, its blocks placed for n headers, checksummed.
void BuildReservedHeader(int fnum, int n, const LocalTime& t) {
  const Reserved& r = kReserved[fnum - 1];
  uint8_t* h = b.data();
  b.fill(0);
  Put16(h, hdr::kFseq, r.fnum);
  PutNewHeader(h, NewHeader{r.fnum, {r.name[0], r.name[1], r.name[2]}, r.type, 1,
                            kReservedProtection}, t);
  // At most ten pointers: the map cannot overflow.
  if (fnum == kIndexFileNumber) {
    // The boot and home blocks, then the index bitmap and all n headers.
    const word counts[] = {1, 1, static_cast<word>(n + 1)};
    const word lbns[] = {0, kHomeLbn, 2};
    PutMap(h, counts, lbns, 3);
  } else if (fnum == kBitmapFileNumber) {
    // The storage control block and the storage bitmap.
    const word counts[] = {1, 1};
    const word lbns[] = {static_cast<word>(n + 4), static_cast<word>(n + 5)};
    PutMap(h, counts, lbns, 2);
  } else if (fnum == kMfdFileNumber) {
    h[hdr::kRtyp] = kRecFixed;
    h[hdr::kRatt] = kAttNone;
    Put16(h, hdr::kRsiz, dirent::kSize);
    Put16(h, hdr::kHibk, 1);
    Put16(h, hdr::kEfbk, 1);
    Put16(h, hdr::kFfby, kDirEntriesSize);
    const word count = 1, lbn = static_cast<word>(n + 3);
    PutMap(h, &count, &lbn, 1);
  }
  PutChecksum(h);
}

int WriteB(int dev, int dtype, int lbn) {
  return RSXWLBN(static_cast<word>(dev), dtype, static_cast<word>(lbn), b.data());
}

}  // namespace

// An image file of 0 blocks is a volume of size 0, too small for any count
// of headers, and is refused as such.
int VolumeBlocks(int dtype) {
  if (const DiskType* t = DisketteType(dtype)) return t->blocks;
  if (dtype != kVirtual) return -1;
  // The image must fit the one storage bitmap block.
  const int size = Virtual().virsiz;
  return size >= 0 && size <= kBitsPerBitmapBlock ? size : -1;
}

int DefaultHeaders(int m) { return m / 8; }
int MaxHeaders(int m) { return (m - 10) / 2; }

int WriteEmptyVolume(int dev, int dtype, int m, int n, const LocalTime& t) {
  // Beyond these the structure would not fit the volume, or its storage
  // bitmap one block.
  if (m < 0 || m > kBitsPerBitmapBlock || n < kMinHeaders || n > MaxHeaders(m)) return kBadCommand;
  int j;
  // Boot block.
  b = b0;
  if ((j = WriteB(dev, dtype, 0)) != kOk) return j;
  // Home block.
  b = b1;
  Put16(b.data(), home::kFmax, static_cast<uint16_t>(n));
  Put16(b.data(), home::kChk1, SumWords(b.data(), home::kChk1Words));
  Put16(b.data(), home::kChk2, SumWords(b.data(), home::kChk2Words));
  if ((j = WriteB(dev, dtype, kHomeLbn)) != kOk) return j;
  // Index bitmap: files 1 to 5 in use.
  b.fill(0);
  SetWord(b.data(), 0, 0x001F);
  if ((j = WriteB(dev, dtype, 2)) != kOk) return j;
  // Reserved headers, then free ones.
  for (int f = 1; f <= kLastReservedFile; ++f) {
    BuildReservedHeader(f, n, t);
    if ((j = WriteB(dev, dtype, 2 + f)) != kOk) return j;
  }
  b.fill(0);
  for (int lbn = 8; lbn <= n + 2; ++lbn)
    if ((j = WriteB(dev, dtype, lbn)) != kOk) return j;
  // Master directory.
  b = dir00;
  if ((j = WriteB(dev, dtype, n + 3)) != kOk) return j;
  // Storage control block.
  b.fill(0);
  b[scb::kBitmapBlocks] = 1;
  Put16(b.data(), scb::kFreeCount, static_cast<uint16_t>(m - (n + 6)));
  Put16(b.data(), scb::kSizeHi, 0);
  Put16(b.data(), scb::kSize, static_cast<uint16_t>(m));
  if ((j = WriteB(dev, dtype, n + 4)) != kOk) return j;
  // Storage bitmap: every block of the volume free but blocks 0 .. n + 5.
  b.fill(0);
  for (int w = 0; w < m / 16; ++w) SetWord(b.data(), w, 0xFFFF);
  for (int lbn = 0; lbn <= n + 5; ++lbn) SetBit(b.data(), static_cast<unsigned>(lbn), false);
  return WriteB(dev, dtype, n + 5);
}

}  // namespace quillon
