#include "volume/free_runs.h"

#include "device/codes.h"
#include "volume/layout.h"
#include "volume/storage_bitmap.h"

namespace quillon {

int RefuseRequest(int code) {
  UndoStorageBitmap();
  return code;
}

uint64_t MapWordsNeeded(const RSXFILE* fil, int count) {
  uint64_t words = 0;
  for (int i = 0; i < count; ++i)
    words += 2 * ((uint64_t{fil->rptc[i]} + hdr::kMaxPointerBlocks - 1) / hdr::kMaxPointerBlocks);
  return words;
}

int FindRuns(Vbn k, bool cont, int slots, std::vector<Run>* runs) {
  Vbn n = k;  // blocks still wanted
  Lbn pos = 0;
  while (n > 0) {
    if (static_cast<int>(runs->size()) == slots) return kHeaderFull;
    Lbn start = 0;
    int j = NextFreeBlock(pos, &start);
    if (j != kOk) return j;
    // The run is looked at no further than the request needs.
    const uint64_t enough = uint64_t{start} + n;
    Lbn used = 0;
    if ((j = NextUsedBlock(start, enough > StorageEnd() ? StorageEnd() : static_cast<Lbn>(enough), &used)) != kOk)
      return j;
    const Vbn length = used - start;
    // A free run that reaches the end of the volume before the request is
    // met leaves nothing more to find.
    if (length < n && used == StorageEnd()) return kDeviceFull;
    pos = used;
    if (cont && length < n) continue;  // too short: passed over
    const Vbn take = length < n ? length : n;
    runs->push_back(Run{start, take});
    n -= take;
  }
  return kOk;
}

int MarkRuns(const std::vector<Run>& runs, bool free) {
  for (const Run& r : runs)
    for (Lbn b = r.first; b < r.first + r.count; ++b)
      if (int j = MarkBlock(b, free); j != kOk) return j;
  return kOk;
}

}  // namespace quillon
