// The create path of RSX_OPEN: a new file, or a new version, in one directory.
#ifndef QUILLON_FILES_CREATE_H_
#define QUILLON_FILES_CREATE_H_

#include "volume/rsxfile.h"

namespace quillon {

// f is a file record set up by RSX_OPEN (patterns, f->ufd the directory
// record).  0 or an error code; RSX_OPEN releases the records on failure.
int RSX_CREATE(RSXFILE* f);

}  // namespace quillon

#endif  // QUILLON_FILES_CREATE_H_
