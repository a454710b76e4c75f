// What a command remembers of each directory it creates files in: which
// entries are free, and the versions (with their file and sequence numbers)
// of every name.  The directory is read once, by the first create in it;
// every later create takes its entry and its version from here, so that it
// reads nothing of the directory.  Every change is still written to the
// directory block at once: the memory follows the volume and never stands in
// for a write.
//
// Nothing here outlives a command: the next mount makes every memory stale,
// a deletion forgets the memory of its directory, and a directory whose
// header says it ends elsewhere than the memory left it is read again.
#ifndef QUILLON_FILES_DIR_MEMORY_H_
#define QUILLON_FILES_DIR_MEMORY_H_

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "volume/rsxfile.h"

namespace quillon {

// A name and type as a scan compares them: the entry's words decoded and
// each cut at its first blank, NUL-padded (9 characters of name, 3 of type).
using NameKey = std::array<char, 12>;
NameKey KeyOfEntry(const uint8_t* e);
NameKey KeyOfText(const char* name, const char* type);

// Entry `rec` of VBN `vbn` of the directory.
struct DirSlot {
  bool found = false;
  Vbn vbn = 0;
  int rec = 0;
};

class DirMemory {
 public:
  // Reads every entry of d (one pass under the end-of-data rules).  0, or
  // the code of the failed read (the memory is then not to be used).
  int Load(RSXFILE* d);

  // Whether the memory still describes d: the same file and mount, and d
  // ends where the memory last left it.
  bool Describes(const RSXFILE* d) const;
  // Whether the memory is of d's file, wherever d ends.
  bool Owns(const RSXFILE* d) const { return fid_[0] == d->fhid[0] && fid_[1] == d->fhid[1]; }
  // Records where d now ends, after a create changed it.
  void Settle(const RSXFILE* d);

  // The highest version `key` has whose entry is live: a stale one (left
  // behind by a deleted file) counts as free, so that U after a deleted
  // directory makes version 1 again.  Reads the header of the highest entry
  // (and of the next ones while they are stale); one that cannot be read
  // counts as live.  0 for a name the directory does not hold.  A directory
  // with more entries than the memory keeps versions of is scanned (d) for
  // the name instead.  0 or the code of a failed read of d.
  int HighestLive(RSXFILE* d, const NameKey& key, word* ver);
  // Whether version `ver` of `key` has a live entry (*live), by the same
  // rules.  0 or the code of a failed read of d.
  int HasLive(RSXFILE* d, const NameKey& key, word ver, bool* live);

  // The first free entry within the data, in the order entries stand.
  DirSlot FirstFree() const;
  // When the data end inside a block: that block and its first entry past
  // the end.
  bool EndsInsideBlock(Vbn* vbn, unsigned* rec) const;
  // Entries rec .. 31 of block vbn are free (the data now reach the end of
  // that block).
  void FreeFrom(Vbn vbn, unsigned rec);
  // The entry at s now names a file: fnum, fseq, of version ver.
  void Take(const DirSlot& s, const NameKey& key, word ver, word fnum, word fseq);

  // The directory block that d holds, as d has just read or written it: the
  // memory keeps one, the block the next entry most likely goes to.
  void Keep(const RSXFILE* d);
  // Puts the kept block into d's buffer when it is VBN vbn: no read.
  bool Lend(RSXFILE* d, Vbn vbn) const;

 private:
  struct Version {
    NameKey key;
    word ver, fnum, fseq;
    uint32_t next;  // 1 + the index of the next version of the same name; 0 ends
  };
  uint32_t* Find(const NameKey& key);  // its table slot (holding 0 when absent)
  void Grow();
  void Add(const NameKey& key, word ver, word fnum, word fseq);
  // The versions of key, from the memory or, past its bound, from a scan.
  struct Seen {
    word ver, fnum, fseq;
  };
  int VersionsOf(RSXFILE* d, const NameKey& key, std::vector<Seen>* seen);
  static bool IsLive(const Seen& s);
  void MarkFree(Vbn vbn, unsigned rec, bool free);

  word fid_[2] = {0, 0};
  uint32_t mount_ = 0;
  Vbn efbk_ = 0, hibk_ = 0;
  word ffby_ = 0;
  bool tail_ = false;  // the data end inside block tail_vbn_, before entry tail_rec_
  Vbn tail_vbn_ = 0;
  unsigned tail_rec_ = 0;
  std::vector<uint32_t> free_;    // per block from VBN 1: a bit per free entry
  size_t first_ = 0;              // no block before this one has a free entry
  std::deque<Version> versions_;  // grows without moving what it holds
  std::vector<uint32_t> table_;   // open addressing: 1 + the newest version's index
  size_t names_ = 0;              // table slots in use
  // More entries than file numbers exist (a damaged directory): the
  // versions are not all kept, and looked up by a scan.
  bool overflow_ = false;
  Vbn kept_vbn_ = 0;              // 0: no block kept
  std::array<uint8_t, kBlockSize> kept_{};
};

// The memory of directory d for this command, read first when there is none
// or it no longer describes d.  0 with *m set, or the code of a failed read.
int RecallDirectory(RSXFILE* d, DirMemory** m);
// Forgets what the command remembers of directory d (after a change the
// memory does not follow, or a failure part-way through one), or of file d
// itself when it was a directory.
void ForgetDirectory(const RSXFILE* d);

}  // namespace quillon

#endif  // QUILLON_FILES_DIR_MEMORY_H_
