// Not built yet.
#include "files/open.h"

namespace quillon {

int RSX_OPEN(RSXFILE** fil, const char*, int) { *fil = nullptr; return -6; }
int RSXOPEN(RSXFILE** fil, const char* fspec) { return RSX_OPEN(fil, fspec, 0); }
int RSXOPENW(RSXFILE** fil, const char* fspec) { return RSX_OPEN(fil, fspec, 1); }
int RSXNEXT(RSXFILE*) { return -6; }
int RSXCLOSE(RSXFILE*) { return 0; }
RSXFILE* NewRecord() { return nullptr; }
void FreeRecord(RSXFILE*) {}

}  // namespace quillon
