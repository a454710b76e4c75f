#include "mount/text_view.h"

namespace quillon {

bool IsTextFile(const FileInfo&) { return false; }
int TextSize(const FileInfo& info, uint64_t* size) {
  *size = info.size;
  return 0;
}
void ForgetTextSizes() {}

}  // namespace quillon
