// quillon-helper: the readers of foreign containers, run by the program
// (platform/helper.h) so that it never links them.  One task a run:
//   quillon-helper unpack MEMBER MAX_BYTES      file 3 unpacked into file 4
//   quillon-helper read FORMAT CAPTURE          the capture's sectors into file 3
//   quillon-helper write CAPTURE GEOMETRY CHANGED
//                                               file 3's changed sectors into CAPTURE
// What it found goes to standard output, in the forms the program reads
// (device/container.cc, device/sector_image.cc); the exit status is the
// task's result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "device/dsk_capture.h"
#include "device/sector_image.h"
#include "platform/archive.h"
#include "platform/helper.h"
#include "platform/hostfs.h"

using namespace quillon;

namespace {

void Print(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int Unpack(const std::string& member, uint64_t max_bytes) {
  std::unique_ptr<HostFile> src = HostFileOnDescriptor(kHelperFirstFile);
  std::unique_ptr<HostFile> out = HostFileOnDescriptor(kHelperFirstFile + 1);
  Unpacked u;
  const UnpackResult r = UnpackImage(*src, member, *out, &u, max_bytes);
  Print(EncodeUnpacked(u));
  return static_cast<int>(r);
}

int Read(const std::string& format, const std::string& capture) {
  std::unique_ptr<HostFile> out = HostFileOnDescriptor(kHelperFirstFile);
  CaptureGeometry g;
  std::vector<bool> missing;
  std::string error;
  const CaptureFormat f = format == "imd" ? CaptureFormat::kImageDisk : CaptureFormat::kTeledisk;
  if (!DskReadCapture(capture, f, *out, &g, &missing, &error)) {
    Print(error);
    return 1;
  }
  Print(EncodeCaptureLayout(g, missing));
  return 0;
}

int Write(const std::string& capture, const std::string& layout) {
  std::unique_ptr<HostFile> sectors = HostFileOnDescriptor(kHelperFirstFile);
  CaptureGeometry g;
  std::vector<bool> changed;
  std::string error;
  if (!DecodeCaptureLayout(layout, &g, &changed)) return kHelperUsage;
  if (!DskWriteCapture(capture, g, changed, *sectors, &error)) {
    Print(error);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string task = argc > 1 ? argv[1] : "";
  if (task == "unpack" && argc == 4) return Unpack(argv[2], std::strtoull(argv[3], nullptr, 10));
  if (task == "read" && argc == 4) return Read(argv[2], argv[3]);
  if (task == "write" && argc == 4) return Write(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s unpack|read|write ... (run by quillon)\n", kHelperName);
  return kHelperUsage;
}
