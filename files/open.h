// Finding files: open, the directory scan, create, and close.
#ifndef QUILLON_FILES_OPEN_H_
#define QUILLON_FILES_OPEN_H_

#include "volume/rsxfile.h"

namespace quillon {

// new_file 0: open the first match of fspec; 1: create (files/create.h).
// 0 with *fil set, or an error code with *fil null and nothing allocated.
int RSX_OPEN(RSXFILE** fil, const char* fspec, int new_file);
int RSXOPEN(RSXFILE** fil, const char* fspec);
int RSXOPENW(RSXFILE** fil, const char* fspec);
// Moves fil on to the next match: 0, -6 at the end, or an error code.
int RSXNEXT(RSXFILE* fil);
// Releases fil and its directory record; null is accepted.
int RSXCLOSE(RSXFILE* fil);

// Whether directory entry e still names its file, the test every scan of a
// directory applies before it takes an entry: reads the header e names into
// rsxd.block and compares its file and sequence numbers with the entry's.
// 0 with *live false for a stale entry (one left behind by a deleted file:
// its header freed, or taken again by another file), which the scan passes
// over as a free entry; -4 for a file number of 0 or above the volume's
// highest, which names no header (nothing is read); or a read code.
int EntryHeader(const uint8_t* e, bool* live);

// Allocation of the record pair (file record with its directory record) and
// its release, shared by open and create.
RSXFILE* NewRecord();
void FreeRecord(RSXFILE* f);

}  // namespace quillon

#endif  // QUILLON_FILES_OPEN_H_
