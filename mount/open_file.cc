#include "mount/open_file.h"

namespace quillon {

int OpenFile::Open(word fid, word seq) { return binary_.Open(fid, seq); }

long OpenFile::Read(uint64_t offset, size_t n, uint8_t* out) { return binary_.Read(offset, n, out); }

}  // namespace quillon
