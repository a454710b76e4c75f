// What the mount shows of one file: the facts of its header, read by file
// number and checked against the sequence number the directory entry (or a
// node number) gave, and the map of its blocks for reading.
#ifndef QUILLON_MOUNT_FILE_INFO_H_
#define QUILLON_MOUNT_FILE_INFO_H_

#include <cstdint>
#include <vector>

#include "volume/rsxfile.h"

namespace quillon {

struct FileInfo {
  word fid = 0, seq = 0;
  char name[10] = {}, type[4] = {};
  word version = 0;
  uint8_t ucha = 0;
  uint8_t ufat[hdr::kUfatSize] = {};  // the user attribute area as stored
  uint8_t rtyp = 0, ratt = 0;
  word rsiz = 0;
  uint8_t owner_group = 0, owner_member = 0;
  word protection = 0;
  char crdt[8] = {}, crti[8] = {}, rvdt[8] = {}, rvti[8] = {};
  Vbn hibk = 0, efbk = 0, ltbk = 0;
  word ffby = 0;
  uint64_t size = 0;   // bytes of the binary copy
  int64_t mtime = 0;   // revision, else creation, in epoch seconds; 0 none
};

// One extent of a file: `count` blocks from LBN `lbn`.
struct Extent {
  Lbn lbn;
  Vbn count;
};

// Reads the header of file fid.  0; ESTALE when the header no longer holds
// that file (its file number or sequence number differ); EIO when it
// cannot be read or its map is damaged.  extents, when given, receive the
// map.
int ReadFileInfo(word fid, word seq, FileInfo* out, std::vector<Extent>* extents = nullptr);
// Decodes the header of file fid into f, for reading: the same results.
// rsxd.block holds the header after it.
int LoadHeader(word fid, word seq, RSXFILE* f);

}  // namespace quillon

#endif  // QUILLON_MOUNT_FILE_INFO_H_
