// The block device: logical blocks of 512 bytes on a diskette of one of four
// formats or on the connected image file ("virtual" device).
#ifndef QUILLON_DEVICE_BLOCKDEV_H_
#define QUILLON_DEVICE_BLOCKDEV_H_

#include <cstdint>
#include <memory>
#include <string>

#include "device/disktype.h"
#include "device/sector_order.h"
#include "platform/hostfs.h"

namespace quillon {

using word = uint16_t;
// A logical block number: 24 bits on the volume (retrieval pointers and the
// index-bitmap address hold that many), held in 32.
using Lbn = uint32_t;

constexpr int kBlockSize = 512;

// The image-file connection, set by the V command and read here.
// `virlun` null means no connection (never confused with a real handle).
struct VirtualDevice {
  std::unique_ptr<HostFile> virlun;
  int virsiz = 0;       // size in blocks (at most kImageMaxBlocks)
  // Where the blocks lie in the file: in logical order, or scattered over
  // the sectors of a diskette kept in physical order.
  SectorOrder order = SectorOrder::kLogical;
  std::string virfil;   // the name typed with V, upper case
  // What holds the image when it is not a plain file ("gzip", "zip",
  // "Teledisk", ...; device/container.h); empty for a plain one.
  std::string container;
  // Opened for reading only: every write is refused as a write-protected
  // diskette refuses it, and the file stays as it is.
  bool read_only = false;
};
VirtualDevice& Virtual();

// Whether a 512-byte block is a volume's home block.  The device knows
// nothing of the structure on it; the layers above pass their test down.
using HomeBlockTest = bool (*)(const uint8_t* block);

// The sector order of image file `f` of `bytes` bytes (CheckImageSize has
// accepted it).  RX01 and RX02 images are known by their size.  An image of
// an RX-50's 800 blocks is a physical dump of the diskette when its block 1
// holds no home block in logical order but does through the RX-50 mapping;
// one that holds a home block both ways, or neither, is logical.
SectorOrder ImageOrder(HostFile& f, int64_t bytes, HomeBlockTest holds_home_block);

// The number of blocks the type addresses (the image file's size for
// kVirtual; 800 for a type without mapping, whose blocks all fail).
int DeviceBlocks(int dtype);

// Maps block n of disk type dtype to cylinder, sector and head.
// 0; -1 beyond the highest LBN; -2 no mapping for the type; -9 no buffer.
int RSXIO(int dtype, Lbn n, int* cyl, int* sect, int* head);
// Read or write logical block n: 0, -1, -2, -9 or a BIOS status 1..255.
int RSXRLBN(word ndrive, int dtype, Lbn n, uint8_t* buf);
int RSXWLBN(word ndrive, int dtype, Lbn n, const uint8_t* buf);
// The status RSXWLBN would give every write to the device, known before any
// is tried: that of a write-protected diskette for an image file connected
// read-only; 0 when writes may be tried.
int DeviceWriteRefusal(int dtype);

// Reads or writes blocks n .. n + count - 1 through buf (count x 512
// bytes): on an image file in logical order in one transfer, otherwise
// block by block through RSXRLBN and RSXWLBN.  0 with *done = count; or the
// code of the first block that failed, *done the blocks before it, which
// were transferred (a transfer that fails is gone over again block by
// block to find that one).
int RSXRBLOCKS(word ndrive, int dtype, Lbn n, int count, uint8_t* buf, int* done);
int RSXWBLOCKS(word ndrive, int dtype, Lbn n, int count, const uint8_t* buf, int* done);
// Whether blocks n .. n + count - 1 of disk type dtype move in one transfer:
// an image file in logical order that holds them all.
bool BlocksInOneTransfer(int dtype, Lbn n, int count);

// Makes the connected image file exactly `blocks` blocks long, its blocks
// in logical order: false (nothing changed) when the file cannot be
// resized or is read only.
bool ResizeImage(int blocks);
// Whether the connected image can take another size (a regular file, not a
// device or a capture).
bool ImageResizable();

}  // namespace quillon

#endif  // QUILLON_DEVICE_BLOCKDEV_H_
