// A consistency checker for volume images, written independently of the
// volume code it checks: it reads the raw blocks itself.
//
// It reports, as one line each:
//  - a home block or file header whose checksum is wrong;
//  - an index-bitmap bit that disagrees with its header (a header in use
//    must carry its own file number, a free one file number 0), or a bit set
//    past the volume's maximum number of files;
//  - a retrieval pointer outside the volume, a block claimed twice, a block
//    marked in use in the storage bitmap that no file owns, or a block owned
//    by a file but marked free;
//  - a header whose allocation field, end of file or contiguous flag does not
//    match its map, or that keeps blocks past its end of file (directories
//    excepted, they grow in steps);
//  - a directory entry that names a free header, another sequence number, or
//    another name, type or version than the header; a file in use (number
//    above 5) that no directory entry or more than one names.  (Stale
//    entries, the first two kinds, may be allowed: CheckOptions.)
// The master directory and every directory file listed in it are checked.
#ifndef QUILLON_TESTS_SUPPORT_CHECKER_H_
#define QUILLON_TESTS_SUPPORT_CHECKER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct VolumeReport {
  std::vector<std::string> problems;  // empty: the volume is consistent
  int blocks = 0;        // volume size from the storage control block
  int free_blocks = 0;   // set bits of the storage bitmap
  int fmax = 0;          // maximum number of files
  int used_headers = 0;  // set bits of the index bitmap
};

struct CheckOptions {
  // Every file in use must be named by exactly one directory entry.  Tests
  // of the allocators, which make headers without entries, turn this off.
  bool entries = true;
  // An entry left behind by a deleted file (its header free, or taken again
  // with another sequence number) is passed over as a free entry, as the
  // program's own directory scan does, instead of being reported.  Real
  // volumes hold such entries; every volume this program writes by itself
  // must not gain one, so the default reports them.
  bool stale_entries = false;
};

VolumeReport CheckVolume(const std::vector<uint8_t>& image, CheckOptions options = {});

// All problems joined into one text, for test failure messages.
std::string Describe(const VolumeReport& r);

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_CHECKER_H_
