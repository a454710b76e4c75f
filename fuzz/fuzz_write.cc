// Writes on an arbitrary image: U, R and R/B of a few small host files, and
// E answered with G.  Errors are fine; a crash, a hang, a sanitizer report
// or a write outside the image's existing size is not.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "fuzz/fuzz_support.h"

using namespace quillon;

namespace {

// A host directory with a few small files, made once per process.
std::string HostFiles() {
  static std::string dir;
  if (!dir.empty()) return dir;
  char tmpl[] = "/tmp/quillon-fuzz-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  dir = tmpl;
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"A.TXT", "line one\r\nline two\r\n\r\nodd\r\n"},
      {"B.DAT", std::string(1000, '\x5a')},
      {"C.TSK", std::string(1536, '\x01')},
      {"EMPTY.TXT", ""},
  };
  for (const auto& f : files) {
    FILE* out = std::fopen((dir + "/" + f.name).c_str(), "wb");
    if (!out) std::abort();
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
    std::fclose(out);
  }
  return dir;
}

}  // namespace

static void RunOnce(const uint8_t* data, size_t size, bool repair) {
  std::string dir = HostFiles() + "/";
  SinkConsole con('G');
  auto image = ConnectFuzzImage(data, size, repair);
  const size_t image_size = image->bytes.size();
  RSX_UFD(0, kVirtual, "[2,2]");
  RSX_UFD(0, kVirtual, "[FUZZ]");
  DOS_RESTORE(0, kVirtual, "[2,2]", (dir + "*.TXT").c_str(), 0);
  DOS_RESTORE(0, kVirtual, "[FUZZ]", (dir + "*.*").c_str(), 1);
  DOS_RESTORE(0, kVirtual, "[0,0]", (dir + "B.DAT").c_str(), 1);
  RSX_DEL(0, kVirtual, "[*,*]*.*;*", 1);
  RSX_DEL(0, kVirtual, "[FUZZ]*.*;*", 1);
  if (image->bytes.size() != image_size) std::abort();  // no write beyond the image
  DisconnectImage();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunOnce(data, size, false);
  RunOnce(data, size, true);
  return 0;
}
