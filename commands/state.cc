#include "commands/state.h"

#include "device/blockdev.h"
#include "device/codes.h"
#include "device/messages.h"
#include "platform/console.h"
#include "volume/mount.h"

namespace quillon {

uint8_t buffer[kBufferSize];
const uint8_t crlf[2] = {13, 10};

int MountOrReport(int dev, int dtype) {
  int j = RSXINIT(static_cast<word>(dev), dtype);
  if (j != kOk) {
    ConWrite(msg1);
    RSXERROR(j);
  }
  return j;
}

char HeadingLetter(int dev, int dtype) {
  return dtype < kVirtual ? static_cast<char>('A' + dev) : ' ';
}

}  // namespace quillon
