// Reads an arbitrary image: mount, the listings of [*,*]*.*;* and [*]*.*,
// every file copied in text and binary mode onto NUL (in text mode also in
// each file's own record format), and the free-space report.  Errors are fine; a crash, a hang or a sanitizer report is not.
#include <cstdint>
#include <cstring>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "platform/console.h"
#include "fuzz/fuzz_support.h"

using namespace quillon;

static void RunOnce(const uint8_t* data, size_t size, bool repair) {
  SinkConsole con('N');
  auto image = ConnectFuzzImage(data, size, repair);
  const size_t image_size = image->bytes.size();
  RSX_FREE(0, kVirtual);
  RSX_DIR(0, kVirtual, "[*,*]*.*;*", "");
  RSX_DIR(0, kVirtual, "[*]*.*", "");
  RSX_DIR(0, kVirtual, "[0,0]", "");
  char to[80];
  std::strcpy(to, "NUL");
  RSX_COPY(0, kVirtual, "[*,*]*.*;*", to, 0, 0);
  std::strcpy(to, "NUL");
  RSX_COPY(0, kVirtual, "[*,*]*.*;*", to, 1, 0);
  std::strcpy(to, "NUL");
  RSX_COPY(0, kVirtual, "[*]*.*", to, 0, 0);
  // With options text copies read each file in its own record format.
  SetFailuresApart(true);
  std::strcpy(to, "NUL");
  RSX_COPY(0, kVirtual, "[*,*]*.*;*", to, 0, 0);
  SetFailuresApart(false);
  if (image->bytes.size() != image_size || image->writes != 0) std::abort();  // reading only
  DisconnectImage();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunOnce(data, size, false);
  RunOnce(data, size, true);
  return 0;
}
