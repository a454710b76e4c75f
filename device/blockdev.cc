#include "device/blockdev.h"

#include <cstring>
#include <iterator>
#include <new>

#include "device/codes.h"
#include "device/sector_image.h"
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

Lbn HighestLbn(int dtype) {
  if (const DiskType* t = DisketteType(dtype)) return static_cast<Lbn>(t->blocks - 1);
  if (dtype == kVirtual) return static_cast<Lbn>(Virtual().virsiz - 1);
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

// A transfer of block n of the image file, piece by piece where its
// sectors lie apart (transfer(file, offset, byte of the block, length)):
// any failure or short transfer is -1, or the status of a sector a
// diskette capture could not transfer.
template <typename Transfer>
int ImageTransfer(HostFile* f, SectorOrder order, uint32_t n, Transfer transfer) {
  if (f == nullptr) return kInvalidLbn;
  const BlockPieces p = PiecesOfBlock(order, n, kRx50Sectors);
  if (p.count == 0) return kInvalidLbn;
  uint32_t done = 0;
  for (int i = 0; i < p.count; ++i) {
    const SectorPiece& s = p.piece[i];
    if (transfer(*f, s.offset, done, s.length) != static_cast<long>(s.length)) return FailedTransferStatus(f);
    done += s.length;
  }
  return done == kBlockSize ? kOk : kInvalidLbn;
}

// Whether block n of `f` read in `order` is a home block.
bool HomeBlockAt(HostFile& f, SectorOrder order, uint32_t n, HomeBlockTest test) {
  uint8_t b[kBlockSize];
  int j = ImageTransfer(&f, order, n, [&](HostFile& h, uint64_t off, uint32_t at, uint32_t len) {
    return h.ReadAt(off, b + at, len);
  });
  return j == kOk && test(b);
}

}  // namespace

VirtualDevice& Virtual() {
  static VirtualDevice* v = new VirtualDevice;
  return *v;
}

SectorOrder ImageOrder(HostFile& f, int64_t bytes, HomeBlockTest holds_home_block) {
  if (bytes < 0) return SectorOrder::kLogical;
  const SectorOrder by_size = OrderForImageSize(static_cast<uint64_t>(bytes));
  if (by_size != SectorOrder::kLogical) return by_size;
  if (static_cast<uint64_t>(bytes) != OrderImageBytes(SectorOrder::kRx50) || holds_home_block == nullptr)
    return SectorOrder::kLogical;
  constexpr uint32_t kHomeBlock = 1;  // where every ODS-1 volume keeps it
  if (HomeBlockAt(f, SectorOrder::kLogical, kHomeBlock, holds_home_block)) return SectorOrder::kLogical;
  if (HomeBlockAt(f, SectorOrder::kRx50, kHomeBlock, holds_home_block)) return SectorOrder::kRx50;
  return SectorOrder::kLogical;
}

int DeviceBlocks(int dtype) {
  if (dtype == kVirtual) return Virtual().virsiz > 0 ? Virtual().virsiz : 0;
  return HighestLbn(dtype) + 1;
}

int RSXIO(int dtype, Lbn n, int* cyl, int* sect, int* head) {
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

int RSXRLBN(word ndrive, int dtype, Lbn n, uint8_t* buf) {
  int cyl, sect, head;
  int j = RSXIO(dtype, n, &cyl, &sect, &head);
  if (j != kOk) return j;
  if (dtype == kVirtual) {
    const VirtualDevice& v = Virtual();
    return ImageTransfer(v.virlun.get(), v.order, n,
                         [&](HostFile& f, uint64_t off, uint32_t at, uint32_t len) {
                           return f.ReadAt(off, buf + at, len);
                         });
  }
  const Geometry g = DisketteType(dtype)->geometry;  // RSXIO has mapped the type
  int status = WithRetries(ndrive, [&](Diskette& d) {
    return d.ReadSector(ndrive, g, cyl, head, sect, g_pbuf);
  });
  if (status == kOk) std::memcpy(buf, g_pbuf, kBlockSize);  // only a good read reaches buf
  return status;
}

int DeviceWriteRefusal(int dtype) {
  return dtype == kVirtual && Virtual().read_only ? kBiosWriteProtected : kOk;
}

int RSXWLBN(word ndrive, int dtype, Lbn n, const uint8_t* buf) {
  int cyl, sect, head;
  int j = RSXIO(dtype, n, &cyl, &sect, &head);
  if (j != kOk) return j;
  if (dtype == kVirtual) {
    const VirtualDevice& v = Virtual();
    if (const int refused = DeviceWriteRefusal(dtype); refused != kOk) return refused;
    return ImageTransfer(v.virlun.get(), v.order, n,
                         [&](HostFile& f, uint64_t off, uint32_t at, uint32_t len) {
                           return f.WriteAt(off, buf + at, len);
                         });
  }
  std::memcpy(g_pbuf, buf, kBlockSize);
  const Geometry g = DisketteType(dtype)->geometry;
  return WithRetries(ndrive, [&](Diskette& d) {
    return d.WriteSector(ndrive, g, cyl, head, sect, g_pbuf);
  });
}

bool BlocksInOneTransfer(int dtype, Lbn n, int count) {
  if (dtype != kVirtual) return false;
  const VirtualDevice& v = Virtual();
  return v.virlun != nullptr && v.order == SectorOrder::kLogical && count > 0 && v.virsiz > 0 &&
         uint64_t{n} + static_cast<uint64_t>(count) <= static_cast<uint64_t>(v.virsiz);
}

namespace {

template <typename One>
int BlockByBlock(Lbn n, int count, int* done, One one) {
  for (*done = 0; *done < count; ++*done) {
    const int j = one(n + static_cast<Lbn>(*done), *done);
    if (j != kOk) return j;
  }
  return kOk;
}

}  // namespace

int RSXRBLOCKS(word ndrive, int dtype, Lbn n, int count, uint8_t* buf, int* done) {
  const size_t bytes = static_cast<size_t>(count) * kBlockSize;
  if (BlocksInOneTransfer(dtype, n, count) &&
      Virtual().virlun->ReadAt(uint64_t{n} * kBlockSize, buf, bytes) == static_cast<long>(bytes)) {
    *done = count;
    return kOk;
  }
  return BlockByBlock(n, count, done, [&](Lbn b, int k) {
    return RSXRLBN(ndrive, dtype, b, buf + static_cast<size_t>(k) * kBlockSize);
  });
}

int RSXWBLOCKS(word ndrive, int dtype, Lbn n, int count, const uint8_t* buf, int* done) {
  const size_t bytes = static_cast<size_t>(count) * kBlockSize;
  if (BlocksInOneTransfer(dtype, n, count) && !Virtual().read_only &&
      Virtual().virlun->WriteAt(uint64_t{n} * kBlockSize, buf, bytes) == static_cast<long>(bytes)) {
    *done = count;
    return kOk;
  }
  return BlockByBlock(n, count, done, [&](Lbn b, int k) {
    return RSXWLBN(ndrive, dtype, b, buf + static_cast<size_t>(k) * kBlockSize);
  });
}

bool ImageResizable() {
  const VirtualDevice& v = Virtual();
  return v.virlun != nullptr && !v.read_only && v.virlun->Resizable();
}

bool ResizeImage(int blocks) {
  VirtualDevice& v = Virtual();
  if (v.virlun == nullptr || v.read_only || blocks < 0) return false;
  if (!v.virlun->Resize(uint64_t(static_cast<unsigned>(blocks)) * kBlockSize)) return false;
  v.virsiz = blocks;
  v.order = SectorOrder::kLogical;
  return true;
}

}  // namespace quillon
