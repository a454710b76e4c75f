// Variable-length records: reading and writing.
#ifndef QUILLON_FILES_RECORDS_H_
#define QUILLON_FILES_RECORDS_H_

#include <cstddef>

#include "volume/rsxfile.h"

namespace quillon {

// The longest record of any format: the largest count a record holds.
constexpr size_t kRecordMax = 32767;

// Delivers the next record into buffer (lmax bytes, NUL appended); *len its
// length.  0, -6 at the end, -7, -12 or a block-read code.
int RSXREAD(RSXFILE* f, uint8_t* buffer, word lmax, word* len);
// Appends one record of len bytes.  0 or an error code.
int RSXWRITE(RSXFILE* f, const uint8_t* buffer, word len);

}  // namespace quillon

#endif  // QUILLON_FILES_RECORDS_H_
