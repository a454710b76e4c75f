// The entries of a directory file, as every scan of one sees them.
//
// A directory's data end at its end of file: blocks 1 .. efbk, block efbk
// not at all when its first free byte is 0, and in block efbk only the
// entries that end at or before that byte.  What lies past the end is no
// entry, whatever its bytes say.  Within the data an entry is free when its
// file number is 0, and stale when the header it names carries another file
// or sequence number (its file was deleted, and the header may have been
// taken again); a stale entry is passed over as a free one.
//
// The bytes of an entry are written through volume/dir_entry.h.
#ifndef QUILLON_FILES_ENTRIES_H_
#define QUILLON_FILES_ENTRIES_H_

#include <cstdint>

#include "volume/rsxfile.h"

namespace quillon {

// A walk over the entries of directory d in the order they stand, from
// entry `rec` (0..31) of VBN `vbn`, up to the end of d's data as it is when
// each step is taken.
class EntryCursor {
 public:
  EntryCursor(RSXFILE* d, Vbn vbn = 1, unsigned rec = 0) : d_(d), k_(vbn), j_(rec) {}

  // Steps to the next entry (the first call: the starting one) and brings
  // its block into d->block, which is a transfer only when another block is
  // held.  0 with the entry at entry(); -6 at the end of the data, where
  // nothing is read; otherwise the read's code, with the position on the
  // unreadable block (SkipBlock passes over it).
  int Next();
  // Makes the next step start at entry 0 of the following block.
  void SkipBlock() {
    j_ = dirent::kPerBlock;
    started_ = false;
  }

  // The entry's block; within the data (and so a VBN) after Next() gave 0.
  uint64_t vbn() const { return k_; }
  unsigned rec() const { return j_; }
  uint8_t* entry() const { return d_->block + j_ * dirent::kSize; }
  // After Next() returned -6: whether the data end inside block vbn(), at
  // entry rec(), rather than on a block boundary.
  bool EndsInsideBlock() const { return k_ == d_->efbk && d_->ffby != 0; }

 private:
  RSXFILE* d_;
  uint64_t k_;  // wider than a VBN: an end of file of 2^32 - 1 must not wrap
  unsigned j_;
  bool started_ = false;
};

// An entry's name and type, each cut at its first blank, and its version as
// unsigned decimal text: what patterns and requested names are compared with.
struct EntryText {
  char name[10];
  char type[4];
  char vers[8];
};
EntryText DecodeEntry(const uint8_t* e);

// Whether the entry e, within a directory's data and not free, still names
// its file: reads the header e names into rsxd.block and compares its file
// and sequence numbers with the entry's.  0 with *live true or false (false
// for a stale entry); -4 for a file number above the volume's highest, or 0,
// which names no header (nothing is read); or the read's code.
int EntryHeader(const uint8_t* e, bool* live);

}  // namespace quillon

#endif  // QUILLON_FILES_ENTRIES_H_
