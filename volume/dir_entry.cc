/*
 * Turns a DirEntry into the 16 bytes of a directory slot, and a file header into the DirEntry
 * naming that file, working only on blocks in the caller's memory.
 */
#include "volume/dir_entry.h"

#include "volume/bytes.h"
#include "volume/layout.h"

namespace quillon {

uint8_t* EntryAt(uint8_t* block, int i) { return block + i * dirent::kSize; }
const uint8_t* EntryAt(const uint8_t* block, int i) { return block + i * dirent::kSize; }

void PutEntry(uint8_t* e, const DirEntry& v) {
  Put16(e, dirent::kFnum, v.fnum);
  Put16(e, dirent::kFseq, v.fseq);
  Put16(e, dirent::kFrvn, 0);
  for (int i = 0; i < 3; ++i) Put16(e, dirent::kFnam + 2 * i, v.name[i]);
  Put16(e, dirent::kFtyp, v.type);
  Put16(e, dirent::kFver, v.version);
}

// Name and type are copied as the header's packed words, with no RAD-50 conversion.
DirEntry EntryOfHeader(const uint8_t* h) {
  DirEntry v{Get16(h, hdr::kFnum), Get16(h, hdr::kFseq), {}, Get16(h, hdr::kFtyp),
             Get16(h, hdr::kFver)};
  for (int i = 0; i < 3; ++i) v.name[i] = Get16(h, hdr::kFnam + 2 * i);
  return v;
}

void FreeEntry(uint8_t* e) { Put16(e, dirent::kFnum, 0); }

}  // namespace quillon
