// Reads an arbitrary container: unpacked as a compressed or archived image
// (into memory, at most a few MiB), and checked as an ImageDisk and as a
// Teledisk capture.  (libdsk itself, which reads a capture that passes the
// check, runs in a child process whose faults only refuse the capture.)
// Errors are fine; a crash, a hang or a sanitizer report is not.
#include <cstdint>
#include <memory>
#include <string>

#include "device/capture_check.h"
#include "device/sector_image.h"
#include "platform/archive.h"
#include "tests/support/memfile.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kUnpackLimit = 4 << 20;
  auto in = std::make_shared<MemData>();
  in->bytes.assign(data, data + size);
  MemFile src(in);
  {
    auto out = std::make_shared<MemData>();
    MemFile dst(out);
    Unpacked info;
    UnpackImage(src, "", dst, &info, kUnpackLimit);
  }
  SniffCapture(data, size);
  std::string what;
  CheckCapture(src, CaptureFormat::kImageDisk, &what);
  CheckCapture(src, CaptureFormat::kTeledisk, &what);
  return 0;
}
