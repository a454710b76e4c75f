// Reads an arbitrary container: unpacked as a compressed or archived image
// (into memory, at most a few MiB), and taken as an ImageDisk and as a
// Teledisk capture whose every sector is then read.  Errors are fine; a
// crash, a hang or a sanitizer report is not.
#include <cstdint>
#include <memory>
#include <string>

#include "device/capture_check.h"
#include "device/sector_image.h"
#include "platform/archive.h"
#include "tests/support/memfile.h"

using namespace quillon;

namespace {

constexpr uint64_t kUnpackLimit = 4 << 20;

void ReadCapture(const std::shared_ptr<MemData>& data, CaptureFormat format) {
  MemFile f(data);
  std::string error;
  if (!CheckCapture(f, format, &error)) return;
  std::unique_ptr<SectorImage> s = SectorImage::Open(f, format, "", &error);
  if (s == nullptr) return;
  uint8_t block[512];
  for (uint64_t at = 0; at < static_cast<uint64_t>(s->Size()); at += sizeof block) s->ReadAt(at, block, sizeof block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = std::make_shared<MemData>();
  in->bytes.assign(data, data + size);
  {
    auto out = std::make_shared<MemData>();
    MemFile src(in), dst(out);
    Unpacked info;
    UnpackImage(src, "", dst, &info, kUnpackLimit);
  }
  ReadCapture(in, CaptureFormat::kImageDisk);
  ReadCapture(in, CaptureFormat::kTeledisk);
  return 0;
}
