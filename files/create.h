// The create path of RSX_OPEN, and the delete of a file a scan found: the
// two operations that change a directory's entries.
#ifndef QUILLON_FILES_CREATE_H_
#define QUILLON_FILES_CREATE_H_

#include "volume/rsxfile.h"

namespace quillon {

// f is a file record set up by RSX_OPEN (patterns, f->ufd the directory
// record).  0 or an error code; RSX_OPEN releases the records on failure.
int RSX_CREATE(RSXFILE* f);

// Deletes the file f holds, as RSXNEXT left it (its entry just before the
// scan position in f->ufd), in three steps each written at once: its blocks
// go back to the bitmap (the header rewritten with an empty map), its entry
// is freed (name, type and version stay), its header is freed.  0 or the
// first failing code, with the steps before it done.  f's scan goes on from
// the entry after, so deleting while scanning misses nothing.
int RSXDELF(RSXFILE* f);

}  // namespace quillon

#endif  // QUILLON_FILES_CREATE_H_
