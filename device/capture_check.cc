#include "device/capture_check.h"

#include <cstdint>
#include <vector>

namespace quillon {
namespace {

// ImageDisk.
constexpr uint8_t kImdCommentEnd = 0x1A;
constexpr size_t kImdTrackHeader = 5;  // mode, cylinder, head, sectors, size code
constexpr uint8_t kImdMaxMode = 5;
constexpr uint8_t kImdCylinderMap = 0x80;
constexpr uint8_t kImdHeadMap = 0x40;
constexpr uint8_t kImdHeadMask = 0x3F;
constexpr uint8_t kImdMaxSizeCode = 6;  // 128 << 6 = 8192 bytes
constexpr uint8_t kImdMaxRecord = 8;    // sector record types 0 .. 8

// Teledisk.
constexpr size_t kTd0Header = 12;
constexpr size_t kTd0CrcBytes = 10;
constexpr uint16_t kTd0CrcPolynomial = 0xA097;

// A reader over the capture, a byte at a time from a buffer.
class CaptureReader {
 public:
  explicit CaptureReader(HostFile& f) : f_(f), buf_(kBuffer) {}
  // False at the end of the file.
  bool Next(uint8_t* b) {
    if (at_ == n_) {
      const long n = f_.ReadAt(pos_, buf_.data(), buf_.size());
      if (n <= 0) return false;
      n_ = static_cast<size_t>(n);
      at_ = 0;
    }
    *b = buf_[at_++];
    ++pos_;
    return true;
  }
  bool Skip(uint64_t n) {
    uint8_t b;
    while (n-- > 0) {
      if (!Next(&b)) return false;
    }
    return true;
  }
  uint64_t pos() const { return pos_; }

 private:
  static constexpr size_t kBuffer = 64 * 1024;
  HostFile& f_;
  std::vector<uint8_t> buf_;
  size_t n_ = 0, at_ = 0;
  uint64_t pos_ = 0;
};

std::string TrackName(int track, const uint8_t* h) {
  return "track " + std::to_string(track) + " (cylinder " + std::to_string(h[1]) + ", head " +
         std::to_string(h[2] & kImdHeadMask) + ")";
}

// One track's sector records, after its header `h`.
bool CheckImdSectors(CaptureReader& in, int track, const uint8_t* h, std::string* what) {
  const uint64_t maps = uint64_t{h[3]} * (1 + ((h[2] & kImdCylinderMap) ? 1 : 0) + ((h[2] & kImdHeadMap) ? 1 : 0));
  const uint64_t size = uint64_t{128} << h[4];
  if (!in.Skip(maps)) {
    *what = "ends inside the sector map of " + TrackName(track, h);
    return false;
  }
  for (int s = 0; s < h[3]; ++s) {
    uint8_t type;
    if (!in.Next(&type)) {
      *what = "ends inside " + TrackName(track, h);
      return false;
    }
    if (type > kImdMaxRecord) {
      *what = "bad sector record " + std::to_string(type) + " in " + TrackName(track, h);
      return false;
    }
    const uint64_t data = type == 0 ? 0 : type % 2 == 1 ? size : 1;
    if (!in.Skip(data)) {
      *what = "ends inside " + TrackName(track, h);
      return false;
    }
  }
  return true;
}

bool CheckImageDisk(HostFile& f, std::string* what) {
  CaptureReader in(f);
  uint8_t b = 0;
  while (in.Next(&b) && b != kImdCommentEnd) {
  }
  if (b != kImdCommentEnd) {
    *what = "no end of the comment";
    return false;
  }
  for (int track = 0;; ++track) {
    uint8_t h[kImdTrackHeader];
    if (!in.Next(&h[0])) return true;
    const uint64_t at = in.pos() - 1;
    for (size_t i = 1; i < kImdTrackHeader; ++i) {
      if (!in.Next(&h[i])) {
        *what = "ends inside the header of track " + std::to_string(track);
        return false;
      }
    }
    if (h[0] > kImdMaxMode || (h[2] & kImdHeadMask) > 1 || h[4] > kImdMaxSizeCode) {
      *what = "bad header of track " + std::to_string(track) + " at byte " + std::to_string(at);
      return false;
    }
    if (!CheckImdSectors(in, track, h, what)) return false;
  }
}

uint16_t TeledCrc(const uint8_t* p, size_t n) {
  uint16_t c = 0;
  for (size_t i = 0; i < n; ++i) {
    c = static_cast<uint16_t>(c ^ (p[i] << 8));
    for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ kTd0CrcPolynomial : c << 1);
  }
  return c;
}

bool CheckTeledisk(HostFile& f, std::string* what) {
  uint8_t h[kTd0Header];
  if (f.ReadAt(0, h, sizeof h) != static_cast<long>(sizeof h)) {
    *what = "ends inside its header";
    return false;
  }
  if (TeledCrc(h, kTd0CrcBytes) != (h[kTd0CrcBytes] | h[kTd0CrcBytes + 1] << 8)) {
    *what = "bad header checksum";
    return false;
  }
  return true;
}

}  // namespace

bool CheckCapture(HostFile& f, CaptureFormat format, std::string* what) {
  switch (format) {
    case CaptureFormat::kImageDisk: return CheckImageDisk(f, what);
    case CaptureFormat::kTeledisk: return CheckTeledisk(f, what);
    case CaptureFormat::kNone: break;
  }
  return true;
}

}  // namespace quillon
