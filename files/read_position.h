// Where the record readers stand in a file, and how they move bytes out of
// its blocks.  Shared by the variable-length reader (files/read.cc) and the
// record reader of the other formats (files/record_reader.cc).
#ifndef QUILLON_FILES_READ_POSITION_H_
#define QUILLON_FILES_READ_POSITION_H_

#include <cstddef>
#include <cstdint>

#include "files/held_record.h"
#include "volume/rsxfile.h"

namespace quillon {

// The end of f's data (files/held_record.h).
DataEnd EndOf(const RSXFILE* f);

// Where the next record may begin (rdvbn, rdbyt): 1 at the end of file, -1
// for a position past it, 0 otherwise.  With pad_at_end, a position one past
// an odd end (the pad byte after the last record) is the end too.
int AtEnd(const RSXFILE* f, bool pad_at_end);

// Copies n bytes of f from block *b, byte *p on into dst, a block's run at a
// time; *p may be 512 (the data go on at the start of block *b + 1).  Leaves
// (*b, *p) after the last byte.  0, kBadFileStructure when the bytes run
// past the end of the data (dst then holds those before it), or the code of
// a block read.
int CopyOut(RSXFILE* f, uint64_t* b, unsigned* p, uint8_t* dst, size_t n);

// As CopyOut, but when `where` is given and the n bytes lie in the block f
// holds, nothing is copied: *where points at them there (until the block
// changes); otherwise they are copied to dst and *where is dst.
int TakeBytes(RSXFILE* f, uint64_t* b, unsigned* p, uint8_t* dst, size_t n, const uint8_t** where);

// Moves the reading position to (b, p), past a pad byte after an odd
// record; a position at byte 512 is the start of the next block (read when
// the next record needs it).
void SetPosition(RSXFILE* f, uint64_t b, unsigned p, size_t record_len);

// The next variable-length record into buffer (lmax bytes, NUL appended),
// its length in *len: RSXREAD for any lmax.  by_format: the file's record
// attributes count (a record that does not fit in the rest of its block of
// a file whose records do not cross blocks starts at the next block, and a
// pad byte past an odd end is no damage); without it every file is read
// alike, as RSXREAD reads it.  With `where`, the record may be left in the
// file's block, as TakeBytes leaves it, and no NUL follows it.
int ReadVariable(RSXFILE* f, uint8_t* buffer, size_t lmax, size_t* len, bool by_format,
                 const uint8_t** where);

}  // namespace quillon

#endif  // QUILLON_FILES_READ_POSITION_H_
