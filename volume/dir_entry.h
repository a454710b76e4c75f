// Directory entries: 16 bytes each, 32 to a block of a directory file (the
// offsets are in volume/layout.h, namespace dirent).  Every entry the program
// writes or frees is written through here: those of a new volume's master
// directory, of a created file, and of a deleted one.
#ifndef QUILLON_VOLUME_DIR_ENTRY_H_
#define QUILLON_VOLUME_DIR_ENTRY_H_

#include <cstdint>

#include "device/blockdev.h"

namespace quillon {

// What an entry names: a file (number and sequence number, on relative
// volume 0) by its name, type and version.
struct DirEntry {
  word fnum;     // 0 marks a free entry
  word fseq;
  word name[3];  // RAD-50
  word type;     // RAD-50
  word version;
};

// Entry i (0..31) of the directory block `block`.
uint8_t* EntryAt(uint8_t* block, int i);
const uint8_t* EntryAt(const uint8_t* block, int i);

// Writes the 16 bytes at e.
void PutEntry(uint8_t* e, const DirEntry& v);
// The entry that names the file whose header is h.
DirEntry EntryOfHeader(const uint8_t* h);
// Frees the entry at e: its file number becomes 0, and sequence number,
// name, type and version stay as they were.
void FreeEntry(uint8_t* e);

}  // namespace quillon

#endif  // QUILLON_VOLUME_DIR_ENTRY_H_
