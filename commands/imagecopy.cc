// C/D and R/D: whole-volume copies between the current device and a host
// image file, block by block from LBN 0.
#include <cstdint>
#include <memory>

#include "commands/commands.h"
#include "commands/messages.h"
#include "commands/questions.h"
#include "device/blockdev.h"
#include "device/codes.h"
#include "platform/console.h"
#include "platform/hostfs.h"

namespace quillon {
namespace {

// Logical block numbers have 24 bits; no device has more blocks than that.
constexpr long kBlockLimit = 1L << 24;

// Y and A overwrite an existing file; N, Enter and E keep it.
bool MayOverwrite(const char* p) {
  const Overwrite a = AskOverwrite(p);
  return a == Overwrite::kYes || a == Overwrite::kAll;
}

}  // namespace

// The volume's blocks 0, 1, 2, ... in order, up to the first block the
// device refuses as beyond its end; a block that cannot be read ends the copy
// with its message.  The host file keeps what was copied
// before a failure.
void DC_RSXDOS(int dev, int dtype, const char* p, const char* p_typed) {
  if (p[0] == '\0') {
    ConInvalid(msg11);
    return;
  }
  const char* name = p_typed != nullptr ? p_typed : p;
  // The existence test needs write access: a read-only file is not asked
  // about, and its creation fails below.  The connected image is never
  // opened for writing, so it cannot be copied onto itself.
  if (Fs().Open(name, OpenMode::kWriteExisting) != nullptr && !MayOverwrite(p)) return;
  std::unique_ptr<HostFile> out = Fs().Open(name, OpenMode::kCreate);
  if (out == nullptr) {
    ConFail(OpeningError(msg2, p, Fs().OpenError()));
    return;
  }
  ConPrintf("\n");
  uint8_t b[kBlockSize];
  for (long n = 0;; ++n) {
    ConPrintf("\r %4ld.", n);
    int j = n < kBlockLimit ? RSXRLBN(static_cast<word>(dev), dtype, static_cast<Lbn>(n), b) : kInvalidLbn;
    // The device refuses the first block past its end; a refusal below it
    // (an image block that cannot be read or reached) is a failure, not the
    // end.
    if (j == kInvalidLbn && n >= DeviceBlocks(dtype)) break;
    if (j != kOk) {
      RSXERROR(j);
      break;
    }
    if (out->Write(b, kBlockSize) != kBlockSize) {
      ConFail(msg6);
      break;
    }
  }
  ConPrintf("\n");
}

// Host file p onto blocks 0, 1, 2, ... of the volume, only after the user
// answers Y.  Blocks beyond the file are left as they are.
void DC_DOSRSX(int dev, int dtype, const char* p, const char* p_typed) {
  if (p[0] == '\0') {
    ConInvalid(msg11);
    return;
  }
  // Nothing is asked when nothing could be written.
  if (const int refused = DeviceWriteRefusal(dtype); refused != kOk) {
    RSXERROR(refused);
    return;
  }
  std::unique_ptr<HostFile> in = Fs().Open(p_typed != nullptr ? p_typed : p, OpenMode::kRead);
  const int why = in ? 0 : Fs().OpenError();
  int64_t size = in ? in->Size() : -1;
  if (size < 0 || !in->Seek(0)) {
    ConFail(OpeningError(msgrd2, p, why));
    return;
  }
  if (size % kBlockSize != 0) {
    ConFailf(msg12, p);
    return;
  }
  int64_t siz = size / kBlockSize;
  if (!AskDataLoss(msgrd3)) return;
  ConPrintf("\n");
  uint8_t b[kBlockSize];
  for (int64_t n = 0; n < siz; ++n) {
    ConPrintf("\r %4ld.", static_cast<long>(n));
    if (in->Read(b, kBlockSize) != kBlockSize) {
      ConFail(msgrd6);
      break;
    }
    // Past the 24-bit block numbers no device has a block: refused as the
    // block device refuses any block beyond its end.
    int j = n < kBlockLimit ? RSXWLBN(static_cast<word>(dev), dtype, static_cast<Lbn>(n), b)
                            : kInvalidLbn;
    if (j != kOk) {
      RSXERROR(j);
      break;
    }
  }
  ConPrintf("\n");
}

}  // namespace quillon
