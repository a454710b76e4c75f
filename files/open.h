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

// Allocation of the record pair (file record with its directory record) and
// its release, shared by open and create.
RSXFILE* NewRecord();
void FreeRecord(RSXFILE* f);

}  // namespace quillon

#endif  // QUILLON_FILES_OPEN_H_
