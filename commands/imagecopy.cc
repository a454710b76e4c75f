// C/D and R/D: whole-volume copies between the current device and a host
// image file, from LBN 0 in ascending order, many blocks per transfer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/messages.h"
#include "commands/questions.h"
#include "device/blockdev.h"
#include "device/codes.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// Logical block numbers have 24 bits; no device has more blocks than that.
constexpr int64_t kBlockLimit = int64_t{1} << 24;
// Blocks moved per transfer: 64 KiB.
constexpr int kChunkBlocks = 128;

// Y and A overwrite an existing file; N, Enter and E keep it.
bool MayOverwrite(const char* p) {
  const Overwrite a = AskOverwrite(p);
  return a == Overwrite::kYes || a == Overwrite::kAll;
}

// The running count: "\r %4ld." before each block, as it has always been
// drawn; with options the count of the last block of each transfer, and only
// on a terminal.
class Progress {
 public:
  Progress() : shown_(ConProgressShown()), every_block_(!FailuresApart()) {}
  // Blocks from .. to - 1 are about to be transferred.
  void Blocks(int64_t from, int64_t to) {
    if (!shown_ || from >= to) return;
    text_.clear();
    Counter c(every_block_ ? from : to - 1);
    for (int64_t n = c.value; n < to; ++n, c.Next()) c.AppendTo(&text_);
    ConWrite(text_);
  }

 private:
  // "\r %4ld." of consecutive blocks, counted in decimal digits: a million
  // counts through printf cost more than the copy itself.
  struct Counter {
    explicit Counter(int64_t n) : value(n) {
      char text[kDigitsMax];
      int k = 0;
      do {
        text[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
      } while (n > 0);
      while (k > 0) digits[len++] = text[--k];
    }
    void Next() {
      ++value;
      int i = len - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {  // 999 to 1000: one digit more
        std::memmove(digits + 1, digits, static_cast<size_t>(len++));
        digits[0] = '1';
      }
    }
    void AppendTo(std::string* out) const {
      char text[kDigitsMax + 8] = {'\r', ' '};
      int k = 2;
      for (int pad = len; pad < kCountWidth; ++pad) text[k++] = ' ';
      std::memcpy(text + k, digits, static_cast<size_t>(len));
      k += len;
      text[k++] = '.';
      out->append(text, static_cast<size_t>(k));
    }
    static constexpr int kDigitsMax = 20;
    static constexpr int kCountWidth = 4;
    int64_t value;
    char digits[kDigitsMax] = {};
    int len = 0;
  };
  bool shown_;
  bool every_block_;
  std::string text_;
};

// Blocks C/D copies: the device's; with a type the device does not map,
// the 800 whose first read fails.
int64_t VolumeSize(int dtype) {
  const int64_t n = DeviceBlocks(dtype);
  return n < kBlockLimit ? n : kBlockLimit;
}

// C/D's copy of blocks 0 .. size - 1 into out; false after a failure it
// has reported.
bool CopyOut(int dev, int dtype, int64_t size, HostFile* out, Progress* progress) {
  std::vector<uint8_t> buf(static_cast<size_t>(kChunkBlocks) * kBlockSize);
  for (int64_t n = 0; n < size;) {
    const int count = static_cast<int>(size - n < kChunkBlocks ? size - n : kChunkBlocks);
    int done = 0;
    const int j = RSXRBLOCKS(static_cast<word>(dev), dtype, static_cast<Lbn>(n), count, buf.data(), &done);
    const long bytes = static_cast<long>(done) * kBlockSize;
    const long wrote = done > 0 ? out->Write(buf.data(), static_cast<size_t>(bytes)) : 0;
    if (wrote != bytes) {
      progress->Blocks(n, n + (wrote > 0 ? wrote / kBlockSize : 0) + 1);
      ConFail(msg6);
      return false;
    }
    if (j != kOk) {
      progress->Blocks(n, n + done + 1);
      RSXERROR(j);
      return false;
    }
    progress->Blocks(n, n + count);
    n += count;
  }
  return true;
}

}  // namespace

// The volume's blocks 0, 1, 2, ... up to its size; a block that cannot be
// read ends the copy with its message, the host file keeping what was
// copied before it.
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
  Progress progress;
  const int64_t size = VolumeSize(dtype);
  // The count ends at the block where the end of the volume was met.
  if (CopyOut(dev, dtype, size, out.get(), &progress)) progress.Blocks(size, size + 1);
  ConPrintf("\n");
}

namespace {

// R/D's copy of the host file's `blocks` blocks onto blocks 0 .. blocks -
// 1, then zeros up to `fill`; false after a failure it has reported.
bool CopyIn(int dev, int dtype, HostFile* in, int64_t blocks, int64_t fill, Progress* progress) {
  std::vector<uint8_t> buf(static_cast<size_t>(kChunkBlocks) * kBlockSize);
  NewVolumeEpoch();  // blocks read ahead before are no longer the volume's
  for (int64_t n = 0; n < fill;) {
    const int count = static_cast<int>(fill - n < kChunkBlocks ? fill - n : kChunkBlocks);
    const int from_file = static_cast<int>(blocks - n <= 0 ? 0 : blocks - n < count ? blocks - n : count);
    const long want = static_cast<long>(from_file) * kBlockSize;
    const long got = from_file > 0 ? in->Read(buf.data(), static_cast<size_t>(want)) : 0;
    const int whole = got == want ? count : static_cast<int>((got > 0 ? got : 0) / kBlockSize);
    std::fill(buf.begin() + static_cast<long>(from_file) * kBlockSize, buf.end(), uint8_t{0});
    int done = 0;
    // Past the 24-bit block numbers no device has a block: refused as the
    // block device refuses any block beyond its end.
    const int room = n + whole <= kBlockLimit ? whole : static_cast<int>(kBlockLimit - n);
    int j = room > 0 ? RSXWBLOCKS(static_cast<word>(dev), dtype, static_cast<Lbn>(n), room, buf.data(), &done) : kOk;
    if (j == kOk && room < whole) j = kInvalidLbn;
    if (j != kOk) {
      progress->Blocks(n, n + done + 1);
      RSXERROR(j);
      return false;
    }
    if (whole < count) {
      progress->Blocks(n, n + whole + 1);
      ConFail(msgrd6);
      return false;
    }
    progress->Blocks(n, n + count);
    n += count;
  }
  return true;
}

// The question before R/D writes, once the sizes allow it: onto an image
// file of another size it names both, and a Y makes the image the file's
// size.  A diskette, a device and a capture keep their size: a larger file
// is refused, a smaller one is followed by zeros to the end.  (An empty
// file holds no volume: it writes nothing and resizes nothing.)
bool Confirm(int dtype, const char* p, int64_t blocks, int64_t* fill) {
  const int64_t device = DeviceBlocks(dtype);
  *fill = blocks;
  const bool image = dtype == kVirtual && Virtual().virlun != nullptr && !Virtual().read_only;
  if (image && blocks > kBlockLimit) {
    ConFailf(msgrd5, p, static_cast<long>(blocks), static_cast<long>(kBlockLimit));
    return false;
  }
  if (image && ImageResizable()) {
    if (blocks == device || blocks == 0) return AskDataLoss(msgrd3);
    char q[160];
    std::snprintf(q, sizeof q, msgrd4, static_cast<long>(device), static_cast<long>(blocks));
    if (!AskDataLoss(q)) return false;
    if (!ResizeImage(static_cast<int>(blocks))) {
      ConFail(msg6);
      return false;
    }
    return true;
  }
  if (image || (dtype != kVirtual && DisketteType(dtype) != nullptr)) {
    if (blocks > device) {
      ConFailf(msgrd5, p, static_cast<long>(blocks), static_cast<long>(device));
      return false;
    }
    if (blocks > 0) *fill = device;  // nothing of the old volume stays behind the new one
  }
  return AskDataLoss(msgrd3);
}

}  // namespace

// Host file p onto blocks 0, 1, 2, ... of the volume, only after the user
// answers Y.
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
  int64_t fill = 0;
  if (!Confirm(dtype, p, size / kBlockSize, &fill)) return;
  ConPrintf("\n");
  Progress progress;
  CopyIn(dev, dtype, in.get(), size / kBlockSize, fill, &progress);
  ConPrintf("\n");
}

}  // namespace quillon
