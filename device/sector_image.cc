#include "device/sector_image.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libdsk.h>
}

#include "device/codes.h"
#include "device/disktype.h"
#include "platform/diskette.h"

namespace quillon {
namespace {

constexpr size_t kCopyBuffer = 64 * 1024;
// What a capture may be: the sizes a diskette controller formats, and no
// more bytes than the largest volume the program addresses.
constexpr size_t kMinSectorBytes = 128;
constexpr size_t kMaxSectorBytes = 8192;
constexpr unsigned kMaxHeads = 2;
constexpr unsigned kMaxCylinders = 255;

// What libdsk's failures mean for a capture read from a whole local copy.
std::string DskError(dsk_err_t e) {
  switch (e) {
    case DSK_ERR_SYSERR: return "ends early";  // a read past its end
    case DSK_ERR_NOTME: return "not a capture libdsk can read";
    case DSK_ERR_COMPRESS: return "bad compressed data";
    default: break;
  }
  const char* s = dsk_strerror(e);
  return s != nullptr ? s : "libdsk error";
}

// libdsk's Teledisk reader prints what it does not understand on standard
// error; the program says what went wrong itself, so that output goes to
// /dev/null while libdsk reads the file.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies `from` into `to` whole.
bool CopyInto(HostFile& from, TempFile& to, std::string* error) {
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kCopyBuffer]);
  for (uint64_t at = 0;;) {
    const long n = from.ReadAt(at, buf.get(), kCopyBuffer);
    if (n < 0) {
      *error = "read error";
      return false;
    }
    if (n == 0) return true;
    if (to.WriteAt(at, buf.get(), static_cast<size_t>(n)) != n) {
      *error = std::strerror(errno != 0 ? errno : EIO);
      return false;
    }
    at += static_cast<uint64_t>(n);
  }
}

// A capture libdsk reads is held in memory as a whole; no diskette's
// capture comes near this size.
constexpr int64_t kMaxCaptureBytes = 16 * 1024 * 1024;

// libdsk's progress reports go nowhere: the program says what went wrong.
void Silent(const char*) {}
void SilentEnd() {}

}  // namespace

struct SectorImage::Geometry {
  DSK_GEOMETRY dsk{};
  unsigned cylinders = 0, heads = 0, sectors = 0, base = 0;
  size_t size = 0;
};

CaptureFormat SniffCapture(const uint8_t* head, size_t n) {
  if (n >= 4 && std::memcmp(head, "IMD ", 4) == 0) return CaptureFormat::kImageDisk;
  if (n >= 3 && (std::memcmp(head, "TD", 2) == 0 || std::memcmp(head, "td", 2) == 0) && head[2] == 0)
    return CaptureFormat::kTeledisk;
  return CaptureFormat::kNone;
}

const char* CaptureName(CaptureFormat f) {
  switch (f) {
    case CaptureFormat::kImageDisk: return "ImageDisk";
    case CaptureFormat::kTeledisk: return "Teledisk";
    case CaptureFormat::kNone: break;
  }
  return "";
}

std::unique_ptr<SectorImage> SectorImage::Open(HostFile& source, CaptureFormat format,
                                               const std::string& commit_path, std::string* error) {
  std::unique_ptr<SectorImage> s(new SectorImage);
  s->format_ = format;
  // Written back only where a file can be made beside the capture.
  if (format == CaptureFormat::kImageDisk && !commit_path.empty() &&
      ::access(Directory(commit_path).c_str(), W_OK) == 0)
    s->commit_path_ = commit_path;
  s->geometry_ = std::make_unique<Geometry>();
  const int64_t size = source.Size();
  if (size < 0 || size > kMaxCaptureBytes) {
    *error = size < 0 ? "read error" : "too large for a diskette";
    return nullptr;
  }
  dsk_reportfunc_set(Silent, SilentEnd);
  s->work_ = TempFile::Create(TemporaryDirectory(), "quillon-", error);
  if (s->work_ == nullptr || !CopyInto(source, *s->work_, error) || !s->OpenDriver(error) ||
      !s->LearnGeometry(error))
    return nullptr;
  return s;
}

SectorImage::~SectorImage() {
  // Changes not committed are dropped: the driver writes them into the
  // work copy, which goes away.
  if (drv_ != nullptr) dsk_close(&drv_);
}

bool SectorImage::OpenDriver(std::string* error) {
  const char* type = format_ == CaptureFormat::kImageDisk ? "imd" : "tele";
  dsk_err_t e;
  {
    QuietStderr quiet;
    e = dsk_open(&drv_, work_->path().c_str(), type, nullptr);
  }
  if (e != DSK_ERR_OK) {
    drv_ = nullptr;
    *error = DskError(e);
    return false;
  }
  dsk_set_retry(drv_, 1);
  return true;
}

// A copy of the work copy beside the capture, with the capture's
// permissions, complete and on the disk, takes the capture's name.
bool SectorImage::ReplaceCapture(std::string* error) {
  struct stat st;
  const unsigned mode = ::stat(commit_path_.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
  std::unique_ptr<TempFile> next =
      TempFile::Create(Directory(commit_path_), "." + BaseName(commit_path_) + ".", error, mode);
  if (next == nullptr || !CopyInto(*work_, *next, error)) return false;
  if (::fsync(next->fd()) != 0 || ::rename(next->path().c_str(), commit_path_.c_str()) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  next->Release();
  return true;
}

// The geometry the capture holds, found by asking for the sector IDs of
// its tracks (libdsk's own guess goes by the size, as for a PC diskette):
// as many cylinders as the last one with sectors on head 0, two heads when
// head 1 holds sectors, and the sectors per track, their size and the
// lowest sector ID from the first track past track 0 (which on an RX02 is
// single density).
bool SectorImage::LearnGeometry(std::string* error) {
  Geometry& g = *geometry_;
  dsk_err_t e = dsk_getgeom(drv_, &g.dsk);
  if (e != DSK_ERR_OK) {
    *error = DskError(e);
    return false;
  }
  g.dsk.dg_cylinders = kMaxCylinders;
  g.dsk.dg_heads = kMaxHeads;
  g.cylinders = 0;
  g.heads = 1;
  for (unsigned c = 0; c < kMaxCylinders; ++c) {
    for (unsigned h = 0; h < kMaxHeads; ++h) {
      dsk_psect_t count = 0;
      DSK_FORMAT* ids = nullptr;
      e = dsk_ptrackids(drv_, &g.dsk, c, h, &count, &ids);
      if (e == DSK_ERR_OK && count > 0 && ids != nullptr) {
        if (h == 0) g.cylinders = c + 1;
        if (h > 0) g.heads = h + 1;
        if (g.sectors == 0 || c == 1) {
          g.sectors = count;
          g.size = ids[0].fmt_secsize;
          g.base = ids[0].fmt_sector;
          for (dsk_psect_t i = 1; i < count; ++i) g.base = std::min<unsigned>(g.base, ids[i].fmt_sector);
        }
      }
      free(ids);
    }
  }
  if (g.cylinders == 0 || g.sectors == 0 || g.size < kMinSectorBytes || g.size > kMaxSectorBytes ||
      (g.size & (g.size - 1)) != 0) {
    *error = "no diskette geometry";
    return false;
  }
  g.dsk.dg_cylinders = g.cylinders;
  g.dsk.dg_heads = g.heads;
  g.dsk.dg_sectors = g.sectors;
  g.dsk.dg_secbase = g.base;
  g.dsk.dg_secsize = g.size;
  bytes_ = uint64_t{g.cylinders} * g.heads * g.sectors * g.size;
  if (bytes_ > static_cast<uint64_t>(kImageMaxBlocks) * 512) {
    *error = "no diskette geometry";
    return false;
  }
  sector_.assign(g.size, 0);
  return true;
}

// Sector number `sector` of the plain file, counted from 0.
bool SectorImage::Transfer(uint64_t sector, uint8_t* data, bool write) {
  const Geometry& g = *geometry_;
  if (drv_ == nullptr) return false;
  const uint64_t per_cylinder = uint64_t{g.heads} * g.sectors;
  const auto cyl = static_cast<dsk_pcyl_t>(sector / per_cylinder);
  const auto head = static_cast<dsk_phead_t>(sector / g.sectors % g.heads);
  const auto id = static_cast<dsk_psect_t>(g.base + sector % g.sectors);
  dsk_err_t e = write ? dsk_pwrite(drv_, &g.dsk, data, cyl, head, id) : dsk_pread(drv_, &g.dsk, data, cyl, head, id);
  if (e == DSK_ERR_OK) return true;
  failed_status_ = kBiosSectorNotFound;
  return false;
}

long SectorImage::ReadAt(uint64_t offset, void* buf, size_t n) {
  failed_status_ = 0;
  if (offset >= bytes_) return 0;
  if (n > bytes_ - offset) n = static_cast<size_t>(bytes_ - offset);
  const size_t size = geometry_->size;
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    const size_t within = static_cast<size_t>(at % size);
    const size_t k = std::min(n - done, size - within);
    if (!Transfer(at / size, sector_.data(), false)) return -1;
    std::memcpy(static_cast<uint8_t*>(buf) + done, sector_.data() + within, k);
    done += k;
  }
  return static_cast<long>(done);
}

long SectorImage::WriteAt(uint64_t offset, const void* buf, size_t n) {
  failed_status_ = 0;
  if (work_ == nullptr || offset + n > bytes_) return -1;
  const size_t size = geometry_->size;
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    const size_t within = static_cast<size_t>(at % size);
    const size_t k = std::min(n - done, size - within);
    // A part of a sector keeps the rest of it.
    if (k < size && !Transfer(at / size, sector_.data(), false)) return -1;
    std::memcpy(sector_.data() + within, static_cast<const uint8_t*>(buf) + done, k);
    if (!Transfer(at / size, sector_.data(), true)) return -1;
    done += k;
  }
  return static_cast<long>(done);
}

long SectorImage::Read(void* buf, size_t n) {
  long r = ReadAt(pos_, buf, n);
  if (r > 0) pos_ += static_cast<uint64_t>(r);
  return r;
}

long SectorImage::Write(const void* buf, size_t n) {
  long r = WriteAt(pos_, buf, n);
  if (r > 0) pos_ += static_cast<uint64_t>(r);
  return r;
}

bool SectorImage::Seek(uint64_t offset) {
  pos_ = offset;
  return true;
}

// libdsk writes the whole capture into the work copy when it is closed;
// that then replaces the capture, and is opened again for what follows.
// When the capture cannot be replaced it stays as it was, and the changes
// stay in the work copy for the next commit.
bool SectorImage::Commit(std::string* error) {
  if (drv_ == nullptr || !writable() || !(pending_ || dsk_dirty(drv_))) return true;
  const dsk_err_t e = dsk_close(&drv_);
  drv_ = nullptr;
  bool ok = e == DSK_ERR_OK;
  if (!ok) *error = DskError(e);
  ok = ok && ReplaceCapture(error);
  pending_ = !ok;
  std::string again;
  if (!OpenDriver(&again)) {
    if (ok) *error = again;
    return false;
  }
  return ok;
}

int FailedTransferStatus(const HostFile* f) {
  const SectorImage* s = dynamic_cast<const SectorImage*>(f);
  return s != nullptr && s->failed_status() != 0 ? s->failed_status() : kInvalidLbn;
}

}  // namespace quillon
