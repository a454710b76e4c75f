#include "platform/diskette.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

namespace quillon {
namespace {

constexpr int kSectorSize = 512;

// /dev/fd<n>, opened at the first transfer; a reset closes it so that the
// next transfer opens it afresh (a diskette may have been changed).
class HostDiskette : public Diskette {
 public:
  ~HostDiskette() override {
    for (auto& [drive, d] : open_) ::close(d.fd);
  }

  int Reset(int drive) override {
    auto it = open_.find(drive);
    if (it != open_.end()) {
      ::close(it->second.fd);
      open_.erase(it);
    }
    return kBiosOk;
  }

  int ReadSector(int drive, const Geometry& g, int cyl, int head, int sect,
                 uint8_t* buf) override {
    Dev* d = Open(drive);
    if (d == nullptr) return kBiosTimeOut;
    ssize_t r = ::pread(d->fd, buf, kSectorSize, Offset(g, cyl, head, sect));
    if (r == kSectorSize) return kBiosOk;
    return r < 0 ? StatusOf(errno) : kBiosSectorNotFound;
  }

  int WriteSector(int drive, const Geometry& g, int cyl, int head, int sect,
                  const uint8_t* buf) override {
    Dev* d = Open(drive);
    if (d == nullptr) return kBiosTimeOut;
    if (d->read_only) return kBiosWriteProtected;
    ssize_t r = ::pwrite(d->fd, buf, kSectorSize, Offset(g, cyl, head, sect));
    if (r == kSectorSize) return kBiosOk;
    return r < 0 ? StatusOf(errno) : kBiosSectorNotFound;
  }

 private:
  struct Dev {
    int fd;
    bool read_only;
  };

  static off_t Offset(const Geometry& g, int cyl, int head, int sect) {
    return (static_cast<off_t>(cyl) * g.heads + head) * g.sectors * kSectorSize +
           static_cast<off_t>(sect - 1) * kSectorSize;
  }

  static int StatusOf(int err) {
    if (err == EROFS || err == EBADF || err == EACCES || err == EPERM) return kBiosWriteProtected;
    if (err == ENXIO || err == ENODEV || err == ENOENT || err == ENOMEDIUM) return kBiosTimeOut;
    return kBiosSectorNotFound;
  }

  Dev* Open(int drive) {
    auto it = open_.find(drive);
    if (it != open_.end()) return &it->second;
    if (drive < 0) return nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "/dev/fd%d", drive);
    bool read_only = false;
    int fd = ::open(name, O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EROFS || errno == EACCES)) {
      fd = ::open(name, O_RDONLY | O_CLOEXEC);
      read_only = true;
    }
    if (fd < 0) return nullptr;
    return &(open_[drive] = Dev{fd, read_only});
  }

  std::map<int, Dev> open_;
};

Diskette* g_diskette = nullptr;

}  // namespace

Diskette& Floppy() {
  if (g_diskette != nullptr) return *g_diskette;
  static HostDiskette* host = new HostDiskette;
  return *host;
}

void SetDiskette(Diskette* d) { g_diskette = d; }

}  // namespace quillon
