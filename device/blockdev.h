// The block device: logical blocks of 512 bytes on a diskette of one of four
// formats or on the connected image file ("virtual" device).
#ifndef QUILLON_DEVICE_BLOCKDEV_H_
#define QUILLON_DEVICE_BLOCKDEV_H_

#include <cstdint>
#include <memory>
#include <string>

#include "device/disktype.h"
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
  int virsiz = 0;       // size in blocks
  std::string virfil;   // the name typed with V, upper case
  // Opened for reading only: every write is refused as a write-protected
  // diskette refuses it, and the file stays as it is.
  bool read_only = false;
};
VirtualDevice& Virtual();

// The number of blocks the type addresses (the image file's size for
// kVirtual; 800 for a type without mapping, whose blocks all fail).
int DeviceBlocks(int dtype);

// Maps block n of disk type dtype to cylinder, sector and head.
// 0; -1 beyond the highest LBN; -2 no mapping for the type; -9 no buffer.
int RSXIO(int dtype, Lbn n, int* cyl, int* sect, int* head);
// Read or write logical block n: 0, -1, -2, -9 or a BIOS status 1..255.
int RSXRLBN(word ndrive, int dtype, Lbn n, uint8_t* buf);
int RSXWLBN(word ndrive, int dtype, Lbn n, const uint8_t* buf);

}  // namespace quillon

#endif  // QUILLON_DEVICE_BLOCKDEV_H_
