// I: initialises the volume on the current device, after telling the count
// of headers and asking.  The structure itself is the volume's
// (volume/init.h).
#include "commands/commands.h"
#include "commands/messages.h"
#include "commands/questions.h"
#include "device/blockdev.h"
#include "device/codes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "volume/init.h"

namespace quillon {
namespace {

// The decimal value of the digits in mxf.  Values beyond int range saturate
// (any such count is out of range anyway).
int HeaderCount(const char* mxf) {
  long long v = 0;
  for (const char* c = mxf; *c >= '0' && *c <= '9'; ++c) {
    v = v * 10 + (*c - '0');
    if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<int>(v);
}

}  // namespace

void RSXINID(int dev, int dtype, const char* mxf) {
  const LocalTime t = Now();  // one stamp for all five headers
  const int m = VolumeBlocks(dtype);
  if (m < 0) {
    ConFail("Invalid virtual device \n");
    return;
  }
  // Nothing is asked when nothing could be written.
  if (const int refused = DeviceWriteRefusal(dtype); refused != kOk) {
    RSXERROR(refused);
    return;
  }
  const int n = (mxf == nullptr || *mxf == '\0') ? DefaultHeaders(m) : HeaderCount(mxf);
  ConPrintf("Number of headers %d. \n", n);
  if (n < kMinHeaders || n > MaxHeaders(m)) {
    ConFail("Invalid number of headers \n");
    return;
  }
  if (!AskDataLoss(msgi)) return;
  ConWrite("\n");
  RSXERROR(WriteEmptyVolume(dev, dtype, m, n, t));
}

}  // namespace quillon
