#include "mount/open_file.h"

namespace quillon {

int OpenFile::Open(word fid, word seq) {
  if (int err = binary_.Open(fid, seq)) return err;
  if (!opt_.text || !IsTextFile(binary_.info())) return 0;
  text_ = std::make_unique<TextViewReader>();
  return text_->Open(fid, seq);
}

long OpenFile::Read(uint64_t offset, size_t n, uint8_t* out) {
  return text_ ? text_->Read(offset, n, out) : binary_.Read(offset, n, out);
}

}  // namespace quillon
