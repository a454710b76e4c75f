#include "device/blockdev.h"

#include <cstring>
#include <iterator>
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

// An image may hold more blocks than a 16-bit number counts: the highest
// LBN is kept whole, or a volume of more than 65536 blocks would seem to
// end early.
int HighestLbn(int dtype) {
  if (const DiskType* t = DisketteType(dtype)) return t->blocks - 1;
  if (dtype == kVirtual) return Virtual().virsiz - 1;
  return kUnmappedBlocks - 1;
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
  if (dtype == kVirtual) {
    *cyl = 0;
    *head = 0;
    *sect = n;
    return kOk;
  }
  const DiskType* t = DisketteType(dtype);
  if (t == nullptr) return kInvalidDrive;
  const int spt = t->geometry.sectors;
  if (t->interleaved) {
    // Logical track t on cylinder t + 1, the last on cylinder 0.
    *head = 0;
    *cyl = (n / spt + 1) % t->cylinders;
    *sect = kRx50Sectors[n % std::size(kRx50Sectors)];
    return kOk;
  }
  const int per_cylinder = t->geometry.heads * spt;
  *cyl = n / per_cylinder;
  *head = (n % per_cylinder) / spt;
  *sect = n % spt + 1;
  return kOk;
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
  const Geometry g = DisketteType(dtype)->geometry;  // RSXIO has mapped the type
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
  const Geometry g = DisketteType(dtype)->geometry;
  return WithRetries(ndrive, [&](Diskette& d) {
    return d.WriteSector(ndrive, g, cyl, head, sect, g_pbuf);
  });
}

}  // namespace quillon
