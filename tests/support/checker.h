// A consistency checker for volume images, written independently of the
// volume code it checks: it reads the raw blocks itself, and it knows the
// whole Files-11 ODS-1 structure, not only the part this program writes:
// storage bitmaps of several blocks, index bitmaps of several blocks,
// 24-bit block numbers, files whose map runs on in extension headers,
// cluster factors above 1.
//
// It reports, as one line each:
//  - a home block or file header whose checksum is wrong; an index bitmap
//    too small for the maximum number of files;
//  - an index file that does not begin with the boot block, the home block,
//    the index bitmap and the headers of files 1 to 16 in a row;
//  - a storage control block whose number of bitmap blocks does not fit the
//    volume size, or a bitmap file too short to hold them;
//  - an index-bitmap bit that disagrees with its header (a header in use
//    must carry its own file number), or a bit set past the maximum number
//    of files;
//  - retrieval pointers of another format than 1-byte count, 3-byte LBN;
//    an extension header that is not in use, carries another sequence
//    number or segment number than the chain expects, belongs to two
//    chains, or closes a loop; an extension header no chain reaches;
//  - a retrieval pointer outside the volume, a block claimed twice, a block
//    marked in use in the storage bitmap that no file owns, a block owned
//    by a file but marked free, a bit set past the volume;
//  - a header whose allocation field, end of file or contiguous flag does not
//    match its map;
//  - a directory entry that names a free header or an extension header,
//    another sequence number, or another name, type or version than the
//    header; a file in use (number above 5) that no directory entry names.
//    (Stale entries, the first two kinds, may be allowed: CheckOptions.)
// The master directory and every directory file listed in it are checked.
//
// What RSX leaves on its volumes passes: free counts in the storage control
// block out of date, an end of file at byte 512 of its block, a highest-
// block field of 0 on a file whose map holds blocks, an end-of-file block 0,
// a free header slot holding anything but a live header of its own number,
// blocks allocated past the end of file, a file entered in two directories.
// The program itself keeps stricter habits, which CheckOptions turns on.
#ifndef QUILLON_TESTS_SUPPORT_CHECKER_H_
#define QUILLON_TESTS_SUPPORT_CHECKER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

// A live directory entry as the checker reads it, with the file it names:
// what a listing shows of the file and where its blocks lie.
struct CheckedEntry {
  std::string dir;    // name of the directory file ("001002", "USER", "000000")
  std::string name;   // "STARTUP.CMD;1", as the entry names it
  int64_t fnum = 0;
  std::vector<std::pair<int64_t, int64_t>> extents;  // (first LBN, count) along the whole chain
  int64_t allocated = 0;     // blocks the map holds
  int64_t efbk = 0, ffby = 0;
  uint8_t ucha = 0;
  uint8_t rtyp = 0;          // record type
  std::string crdt, crti;    // the 7 and 6 characters of the creation date and time
};

struct VolumeReport {
  std::vector<std::string> problems;  // empty: the volume is consistent
  int64_t blocks = 0;        // volume size from the storage control block
  int64_t free_blocks = 0;   // blocks the storage bitmap marks free
  int64_t fmax = 0;          // maximum number of files
  int64_t used_headers = 0;  // set bits of the index bitmap
  // The shape of the structure.
  int64_t cluster = 0;            // storage-bitmap cluster factor
  int64_t bitmap_blocks = 0;      // storage-bitmap blocks in the bitmap file
  int64_t ibsz = 0;               // index-bitmap blocks
  int64_t index_runs = 0;         // runs of consecutive LBNs that hold the index file
  int64_t extension_headers = 0;  // headers reached through another header's chain
  int64_t high_files = 0;         // files with a block above LBN 65535
  int64_t ends_at_512 = 0;        // files whose first free byte is 512
  int64_t hibk_zero = 0;          // files with blocks whose highest-block field is 0
  // The master directory's live entries, then those of each directory file
  // it lists, in MFD order; entries in the order they stand.  (Entries that
  // name no usable header are reported as problems and left out.)
  std::vector<CheckedEntry> entries;
};

struct CheckOptions {
  // Every file in use must be named by a directory entry.  Tests of the
  // allocators, which make headers without entries, turn this off.
  bool entries = true;
  // An entry left behind by a deleted file (its header free, or taken again
  // with another sequence number) is passed over as a free entry, as the
  // program's own directory scan does, instead of being reported.  Real
  // volumes hold such entries; every volume this program writes by itself
  // must not gain one, so the default reports them.
  bool stale_entries = false;
  // The habits of this program's own writing, which the structure does not
  // require and RSX does not keep: an index bitmap of at most 100 blocks; a
  // free header slot carries file number 0; a file keeps no blocks past its
  // data (directories excepted, they grow in steps); a file of one extent
  // is marked contiguous and an empty one is not; an end of file at byte
  // 0 to 511; a highest-block field equal to the map's count; at most one
  // directory entry per file.  Volumes RSX wrote are checked with this off.
  bool program_habits = true;
};

// Reads logical block `lbn` into the 512 bytes at `block`; false when the
// block cannot be read.
using BlockReader = std::function<bool(uint32_t lbn, uint8_t* block)>;

VolumeReport CheckVolume(const std::vector<uint8_t>& image, CheckOptions options = {});
// An image of `image_blocks` blocks read one block at a time through `read`,
// so that a large volume need not be held in memory.
VolumeReport CheckVolume(uint32_t image_blocks, const BlockReader& read, CheckOptions options = {});
// The image in host file `path`, read block by block.  A file that cannot
// be opened gives one problem.
VolumeReport CheckVolumeFile(const std::string& path, CheckOptions options = {});

// All problems joined into one text, for test failure messages.
std::string Describe(const VolumeReport& r);

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_CHECKER_H_
