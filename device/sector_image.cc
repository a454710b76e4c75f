#include "device/sector_image.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/codes.h"
#include "platform/helper.h"
#include "platform/diskette.h"

namespace quillon {
namespace {

// No diskette's capture comes near this size.
constexpr int64_t kMaxCaptureBytes = 16 * 1024 * 1024;

std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string EncodeCaptureLayout(const CaptureGeometry& g, const std::vector<bool>& sectors) {
  char line[80];
  std::snprintf(line, sizeof line, "%u %u %u %u %u\n", g.cylinders, g.heads, g.sectors, g.size, g.base);
  std::string s = line;
  for (bool m : sectors) s.push_back(m ? '1' : '0');
  return s;
}

bool DecodeCaptureLayout(const std::string& s, CaptureGeometry* g, std::vector<bool>* sectors) {
  const size_t nl = s.find('\n');
  if (nl == std::string::npos ||
      std::sscanf(s.c_str(), "%u %u %u %u %u", &g->cylinders, &g->heads, &g->sectors, &g->size, &g->base) != 5)
    return false;
  if (s.size() - nl - 1 != g->Sectors()) return false;
  sectors->clear();
  for (size_t i = nl + 1; i < s.size(); ++i) sectors->push_back(s[i] == '1');
  return true;
}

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
  // Written back only where a file can be made beside the capture (the
  // file a link leads to: the new capture takes its place, not the link's).
  char* real = commit_path.empty() ? nullptr : ::realpath(commit_path.c_str(), nullptr);
  if (format == CaptureFormat::kImageDisk && real != nullptr && ::access(Directory(real).c_str(), W_OK) == 0)
    s->commit_path_ = real;
  std::free(real);
  const int64_t size = source.Size();
  if (size < 0 || size > kMaxCaptureBytes) {
    *error = size < 0 ? "read error" : "too large for a diskette";
    return nullptr;
  }
  s->capture_ = TempFile::Create(TemporaryDirectory(), "quillon-", error);
  if (s->capture_ == nullptr || !CopyHostFile(source, *s->capture_, error)) return nullptr;
  s->sectors_ = TempFile::Create(TemporaryDirectory(), "quillon-", error);
  if (s->sectors_ == nullptr || !s->ReadSectors(error)) return nullptr;
  return s;
}

// libdsk reads the capture in the helper; what it cannot read at all (a
// fault included) is a damaged capture.
bool SectorImage::ReadSectors(std::string* error) {
  const char* format = format_ == CaptureFormat::kImageDisk ? "imd" : "tele";
  const HelperResult r = RunHelper({"read", format, capture_->path()}, {sectors_->fd()});
  if (!r.ended) {
    *error = r.missing ? std::string("cannot read it: ") + kHelperName + " does not run"
                       : r.interrupted ? "reading interrupted" : "libdsk cannot read it";
    return false;
  }
  if (r.status != 0) {
    *error = r.message.empty() ? "libdsk cannot read it" : r.message;
    return false;
  }
  if (!DecodeCaptureLayout(r.message, &geometry_, &missing_) || geometry_.size == 0) {
    *error = "libdsk cannot read it";
    return false;
  }
  changed_.assign(missing_.size(), false);
  return true;
}

bool SectorImage::Present(uint64_t offset, size_t n) {
  const uint64_t size = geometry_.size;
  for (uint64_t s = offset / size; s * size < offset + n; ++s) {
    if (s >= missing_.size() || missing_[s]) {
      failed_status_ = kBiosSectorNotFound;
      return false;
    }
  }
  return true;
}

long SectorImage::ReadAt(uint64_t offset, void* buf, size_t n) {
  failed_status_ = 0;
  const uint64_t bytes = static_cast<uint64_t>(Size());
  if (offset >= bytes) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, bytes - offset));
  if (!Present(offset, n)) return -1;
  return sectors_->ReadAt(offset, buf, n);
}

long SectorImage::WriteAt(uint64_t offset, const void* buf, size_t n) {
  failed_status_ = 0;
  if (!writable() || offset > static_cast<uint64_t>(Size()) || n > static_cast<uint64_t>(Size()) - offset)
    return -1;
  if (!Present(offset, n)) return -1;
  dirty_ = true;
  for (uint64_t s = offset / geometry_.size; s * geometry_.size < offset + n; ++s) changed_[s] = true;
  return sectors_->WriteAt(offset, buf, n);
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

// A copy of the capture as opened, beside it, gets every sector changed
// since from the temporary file (libdsk, in the helper, rewrites it
// whole).
bool SectorImage::WriteCapture(TempFile& next, std::string* error) {
  if (!CopyHostFile(*capture_, next, error)) return false;
  const HelperResult r =
      RunHelper({"write", next.path(), EncodeCaptureLayout(geometry_, changed_)}, {sectors_->fd()});
  if (!r.ended || r.status != 0) {
    *error = r.missing ? std::string(kHelperName) + " does not run"
                       : r.ended && !r.message.empty() ? r.message : "libdsk cannot write it";
    return false;
  }
  return true;
}

// The new capture, complete and on the disk, takes the capture's name.
// When that fails the capture stays as it was, and the changes stay for
// the next commit.
bool SectorImage::Commit(std::string* error) {
  if (!writable() || !dirty_) return true;
  struct stat st;
  const unsigned mode = ::stat(commit_path_.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
  std::string prefix = ".";  // a hidden name beside the capture
  prefix += BaseName(commit_path_);
  prefix += '.';
  std::unique_ptr<TempFile> next = TempFile::Create(Directory(commit_path_), prefix, error, mode);
  if (next == nullptr || !WriteCapture(*next, error)) return false;
  if (::fsync(next->fd()) != 0 || ::rename(next->path().c_str(), commit_path_.c_str()) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  next->Release();
  dirty_ = false;
  return true;
}

int FailedTransferStatus(const HostFile* f) {
  const SectorImage* s = dynamic_cast<const SectorImage*>(f);
  return s != nullptr && s->failed_status() != 0 ? s->failed_status() : kInvalidLbn;
}

}  // namespace quillon
