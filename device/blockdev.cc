#include "device/blockdev.h"

#include <cstring>
#include <new>

#include "device/codes.h"
#include "platform/diskette.h"

namespace quillon {
namespace {

// Physical sector of RX-50 block n, indexed by n mod 50: a 2:1 interleave
// shifted by two sectors from each logical track to the next.
const int kRx50Sectors[50] = {
    1, 3, 5, 7, 9, 2, 4, 6, 8, 10,  //
    3, 5, 7, 9, 1, 4, 6, 8, 10, 2,  //
    5, 7, 9, 1, 3, 6, 8, 10, 2, 4,  //
    7, 9, 1, 3, 5, 8, 10, 2, 4, 6,  //
    9, 1, 3, 5, 7, 10, 2, 4, 6, 8,  //
};

constexpr int kAttempts = 4;  // three resets between them

// The diskette transfer buffer, allocated at the first block access and
// kept.  (The original platform needed it not to cross a 64 KB physical
// boundary for DMA; here it is aligned for the direct transfers of the host
// drives instead.)
uint8_t* g_pbuf = nullptr;

Geometry GeometryOf(int dtype) {
  switch (dtype) {
    case kDsdd: return {2, 10};
    case kDshd: return {2, 15};
    default: return {1, 10};  // RX-50 and SSDD
  }
}

word HighestLbn(int dtype) {
  switch (dtype) {
    case kDsdd: return 1599;
    case kDshd: return 2399;
    case kVirtual: return static_cast<word>(Virtual().virsiz - 1);
    default: return 799;
  }
}

// Up to four attempts, with a reset of the drive after each of the first
// three failures.  0, or the status of the last attempt (1..255).
template <typename Transfer>
int WithRetries(word ndrive, Transfer transfer) {
  Diskette& d = Floppy();
  int status = kBiosOk;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    status = transfer(d);
    if (status == kBiosOk) return kOk;
    if (attempt < kAttempts) d.Reset(ndrive);
  }
  return (status & 0xFF) != 0 ? status & 0xFF : kBiosSectorNotFound;
}

// A transfer of one block on the image file (block n is bytes n * 512 to
// n * 512 + 511): any failure or short transfer is -1.
template <typename Transfer>
int ImageTransfer(Transfer transfer) {
  HostFile* f = Virtual().virlun.get();
  if (f == nullptr) return kInvalidLbn;
  return transfer(*f) == kBlockSize ? kOk : kInvalidLbn;
}

}  // namespace

VirtualDevice& Virtual() {
  static VirtualDevice* v = new VirtualDevice;
  return *v;
}

int DeviceBlocks(int dtype) {
  if (dtype == kVirtual) return Virtual().virsiz > 0 ? Virtual().virsiz : 0;
  return HighestLbn(dtype) + 1;
}

int RSXIO(int dtype, word n, int* cyl, int* sect, int* head) {
  if (g_pbuf == nullptr) {
    g_pbuf = static_cast<uint8_t*>(
        ::operator new(kBlockSize, std::align_val_t{kDiskBufferAlign}, std::nothrow));
    if (g_pbuf == nullptr) return kNoMemory;
  }
  // An image file of 0 blocks has no valid block.
  if (dtype == kVirtual && Virtual().virsiz <= 0) return kInvalidLbn;
  if (n > HighestLbn(dtype)) return kInvalidLbn;
  switch (dtype) {
    case kRx50:
      *head = 0;
      *cyl = (n / 10 + 1) % 80;  // logical track t on cylinder t + 1, the last on 0
      *sect = kRx50Sectors[n % 50];
      return kOk;
    case kSsdd:
      *head = 0;
      *cyl = n / 10;
      *sect = n % 10 + 1;
      return kOk;
    case kDsdd:
      *cyl = n / 20;
      *head = (n % 20) / 10;
      *sect = (n % 20) % 10 + 1;
      return kOk;
    case kDshd:
      *cyl = n / 30;
      *head = (n % 30) / 15;
      *sect = (n % 30) % 15 + 1;
      return kOk;
    case kVirtual:
      *cyl = 0;
      *head = 0;
      *sect = n;
      return kOk;
    default:
      return kInvalidDrive;
  }
}

int RSXRLBN(word ndrive, int dtype, word n, uint8_t* buf) {
  int cyl, sect, head;
  int j = RSXIO(dtype, n, &cyl, &sect, &head);
  if (j != kOk) return j;
  if (dtype == kVirtual) {
    return ImageTransfer([&](HostFile& f) {
      return f.ReadAt(static_cast<uint64_t>(n) * kBlockSize, buf, kBlockSize);
    });
  }
  Geometry g = GeometryOf(dtype);
  int status = WithRetries(ndrive, [&](Diskette& d) {
    return d.ReadSector(ndrive, g, cyl, head, sect, g_pbuf);
  });
  if (status == kOk) std::memcpy(buf, g_pbuf, kBlockSize);  // only a good read reaches buf
  return status;
}

int RSXWLBN(word ndrive, int dtype, word n, const uint8_t* buf) {
  int cyl, sect, head;
  int j = RSXIO(dtype, n, &cyl, &sect, &head);
  if (j != kOk) return j;
  if (dtype == kVirtual) {
    if (Virtual().read_only) return kBiosWriteProtected;
    return ImageTransfer([&](HostFile& f) {
      return f.WriteAt(static_cast<uint64_t>(n) * kBlockSize, buf, kBlockSize);
    });
  }
  std::memcpy(g_pbuf, buf, kBlockSize);
  Geometry g = GeometryOf(dtype);
  return WithRetries(ndrive, [&](Diskette& d) {
    return d.WriteSector(ndrive, g, cyl, head, sect, g_pbuf);
  });
}

}  // namespace quillon
