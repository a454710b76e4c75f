#include "platform/diskette.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <set>

namespace quillon {
namespace {

constexpr int kSectorSize = 512;

// ---- The system's calls ----------------------------------------------------

int SysOpen(const char* path, int flags) { return ::open(path, flags); }
ssize_t SysPread(int fd, void* buf, size_t n, off_t off) {
  ssize_t r;
  do r = ::pread(fd, buf, n, off);
  while (r < 0 && errno == EINTR);
  return r;
}
ssize_t SysPwrite(int fd, const void* buf, size_t n, off_t off) {
  ssize_t r;
  do r = ::pwrite(fd, buf, n, off);
  while (r < 0 && errno == EINTR);
  return r;
}
// Both ways, since either may be refused: the buffer flush of a block device
// needs privilege, and the advice is only advice.  Nothing is pending in
// them (every write is synchronous), so only copies of the medium are lost.
void SysDropBuffers(int fd) {
  ::ioctl(fd, BLKFLSBUF, 0);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}
int SysClose(int fd) { return ::close(fd); }

const DriveCalls kSystemCalls = {SysOpen, SysPread, SysPwrite, SysDropBuffers, SysClose};

// ---- The host drives ---------------------------------------------------------

// /dev/fd<n>, opened at the first transfer of a command and kept until the
// shell releases it before the next command, or a reset closes it between
// two attempts.
class HostDiskette : public Diskette {
 public:
  ~HostDiskette() override { CloseAll(); }

  int Reset(int drive) override {
    auto it = open_.find(drive);
    if (it != open_.end()) {
      calls_->close(it->second.fd);
      open_.erase(it);
    }
    return kBiosOk;
  }

  int ReadSector(int drive, const Geometry& g, int cyl, int head, int sect,
                 uint8_t* buf) override {
    Dev* d = Open(drive);
    if (d == nullptr) return kBiosTimeOut;
    uint8_t* io = Aligned(buf) ? buf : Bounce();
    if (io == nullptr) return kBiosSectorNotFound;
    ssize_t r = calls_->pread(d->fd, io, kSectorSize, Offset(g, cyl, head, sect));
    if (r != kSectorSize) return Failed(drive, *d, r);
    if (io != buf) std::memcpy(buf, io, kSectorSize);
    return kBiosOk;
  }

  int WriteSector(int drive, const Geometry& g, int cyl, int head, int sect,
                  const uint8_t* buf) override {
    Dev* d = Open(drive);
    if (d == nullptr) return kBiosTimeOut;
    if (d->read_only) return kBiosWriteProtected;
    const uint8_t* io = buf;
    if (!Aligned(buf)) {
      uint8_t* b = Bounce();
      if (b == nullptr) return kBiosSectorNotFound;
      std::memcpy(b, buf, kSectorSize);
      io = b;
    }
    // Synchronous: the result is that of the medium, not of a copy in memory.
    ssize_t r = calls_->pwrite(d->fd, io, kSectorSize, Offset(g, cyl, head, sect));
    if (r == kSectorSize) return kBiosOk;
    return Failed(drive, *d, r);
  }

  void CloseAll() {
    for (auto& [drive, d] : open_) calls_->close(d.fd);
    open_.clear();
  }

  void SetCalls(const DriveCalls* calls) {
    CloseAll();
    indirect_.clear();
    calls_ = calls != nullptr ? calls : &kSystemCalls;
  }

  void SetNode(int drive, const std::string& node) {
    Reset(drive);
    indirect_.erase(drive);
    if (node.empty()) {
      nodes_.erase(drive);
    } else {
      nodes_[drive] = node;
    }
  }

 private:
  struct Dev {
    int fd;
    bool read_only;
    bool direct;
  };

  static off_t Offset(const Geometry& g, int cyl, int head, int sect) {
    return (static_cast<off_t>(cyl) * g.heads + head) * g.sectors * kSectorSize +
           static_cast<off_t>(sect - 1) * kSectorSize;
  }

  static bool Aligned(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % kDiskBufferAlign == 0;
  }

  // For a caller's buffer that is not aligned for direct transfers; null
  // when it cannot be had.
  uint8_t* Bounce() {
    if (bounce_ == nullptr) {
      bounce_ = static_cast<uint8_t*>(
          ::operator new(kSectorSize, std::align_val_t{kDiskBufferAlign}, std::nothrow));
    }
    return bounce_;
  }

  // The status of a transfer that returned `r`.  A device that opens for
  // direct transfers and then refuses one of 512 bytes (its sectors are
  // larger) is opened without them from the next attempt on.
  int Failed(int drive, const Dev& d, ssize_t r) {
    if (r >= 0) return kBiosSectorNotFound;
    const int err = errno;
    if (err == EINVAL && d.direct) indirect_.insert(drive);
    return StatusOf(err);
  }

  static int StatusOf(int err) {
    if (err == EROFS || err == EBADF || err == EACCES || err == EPERM) return kBiosWriteProtected;
    if (err == ENXIO || err == ENODEV || err == ENOENT || err == ENOMEDIUM) return kBiosTimeOut;
    return kBiosSectorNotFound;
  }

  // Read and write, or read only when the medium or the node refuses
  // writing; direct transfers where the device takes them.
  int OpenNode(const std::string& node, bool try_direct, bool* read_only, bool* direct) {
    const int access[] = {O_RDWR, O_RDONLY};
    for (int a : access) {
      for (bool d : {true, false}) {
        if (d && !try_direct) continue;
        const int fd = calls_->open(node.c_str(), a | O_SYNC | O_CLOEXEC | (d ? O_DIRECT : 0));
        if (fd >= 0) {
          *read_only = a == O_RDONLY;
          *direct = d;
          return fd;
        }
        if (!(d && errno == EINVAL)) break;  // EINVAL: no direct transfers here
      }
      if (errno != EROFS && errno != EACCES) return -1;
    }
    return -1;
  }

  Dev* Open(int drive) {
    auto it = open_.find(drive);
    if (it != open_.end()) return &it->second;
    if (drive < 0) return nullptr;
    std::string node;
    auto n = nodes_.find(drive);
    if (n != nodes_.end()) {
      node = n->second;
    } else {
      char name[32];
      std::snprintf(name, sizeof name, "/dev/fd%d", drive);
      node = name;
    }
    bool read_only = false, direct = false;
    int fd = OpenNode(node, indirect_.count(drive) == 0, &read_only, &direct);
    if (fd < 0) return nullptr;
    // Whatever the system kept of an earlier diskette in this drive is not
    // this diskette.  (Direct transfers pass such copies by anyway.)
    calls_->drop_buffers(fd);
    return &(open_[drive] = Dev{fd, read_only, direct});
  }

  const DriveCalls* calls_ = &kSystemCalls;
  std::map<int, Dev> open_;
  std::map<int, std::string> nodes_;
  std::set<int> indirect_;  // drives whose device refused a direct transfer
  uint8_t* bounce_ = nullptr;  // kept, as the block device keeps its buffer
};

HostDiskette& Host() {
  static HostDiskette* host = new HostDiskette;
  return *host;
}

Diskette* g_diskette = nullptr;

}  // namespace

Diskette& Floppy() {
  if (g_diskette != nullptr) return *g_diskette;
  return Host();
}

void SetDiskette(Diskette* d) { g_diskette = d; }

void ReleaseDrives() { Host().CloseAll(); }

void SetDriveCalls(const DriveCalls* calls) { Host().SetCalls(calls); }

void SetDriveNode(int drive, const std::string& node) { Host().SetNode(drive, node); }

}  // namespace quillon
