// A generator of Files-11 ODS-1 volumes of the whole structure, as RSX
// lays them down and beyond what this program writes: volumes of any size
// up to 1,044,480 blocks, storage bitmaps of several blocks, index bitmaps
// of several blocks, an index file in several runs, 24-bit block numbers,
// files in many pieces whose maps continue in extension headers, stale
// directory entries, ends of file at byte 512, highest-block fields left 0.
// It encodes every byte itself, with none of the program's volume code, and
// returns with the image a manifest of what it put where, so that tests can
// compare listings, copies and typing with it.
//
//   GenShape s = FullShape(20480);          // or describe files yourself
//   std::vector<uint8_t> image;
//   Manifest m = GenerateVolume(s, &image);  // in memory
//   Manifest m = GenerateVolumeFile(s, path);  // a sparse host file, for large sizes
//
// Layout, in the manner of RSX's INI: LBN 0 boot block, LBN 1 home block;
// the index bitmap at `iblb` (by default the middle of the volume), followed
// by the headers of files 1 to 16 and more; the storage bitmap file, the
// master directory and the user directories after it; files in the order
// described, each in the next free space unless told where.  The remaining
// header blocks of the index file lie in `index_pieces` - 1 further runs
// spread over the volume.  Files 1 to 5 are the reserved files with the
// fields RSX-11M-PLUS leaves in them (highest block and end of file 0 but
// in the master directory); directories follow from 6, then the files.  Free header slots are zero.
// The free counts of the storage control block are those of an empty
// volume, out of date as RSX leaves them.
#ifndef QUILLON_TESTS_SUPPORT_ODS1_GENERATOR_H_
#define QUILLON_TESTS_SUPPORT_ODS1_GENERATOR_H_

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// A file to lay down.  The setters chain:
//   GenFile("[1,54]", "FOO", "TXT").Text({"a", "bc"}).Pieces(3)
struct GenFile {
  GenFile(std::string d = "[1,1]", std::string n = "", std::string t = "", uint16_t v = 1)
      : dir(std::move(d)), name(std::move(n)), type(std::move(t)), version(v) {}

  std::string dir;         // "[g,m]" in octal, "[NAME]", or "[0,0]" for the master directory
  std::string name;        // up to 9 characters of the RAD-50 set
  std::string type;        // up to 3
  uint16_t version = 1;
  bool text = false;       // variable-length records from `records`; else `data` as it is
  std::vector<std::string> records;
  bool spanning = true;    // text: records run on across blocks; else a record that does not fit
                           // starts the next block, and a count of 0xFFFF marks the rest unused
  std::vector<uint8_t> data;
  uint32_t extra_blocks = 0;  // allocated past the data
  int pieces = 1;             // runs the allocation is split into, with free space between
                              // (at most one per cluster)
  int64_t at = -1;            // LBN at or after which the first piece lies (-1: the next free space)
  int per_header = 102;       // retrieval pointers per header; the rest continue in extension headers
  uint16_t fnum = 0;          // file number (0: the lowest free one)
  bool contiguous = false;
  bool locked = false;
  bool end_at_512 = false;    // data that ends on a block boundary ends at byte 512 of its last block
  bool hibk_zero = false;     // the highest-block field left 0
  std::string crdt = "23DEC97", crti = "120000";

  GenFile& Text(std::vector<std::string> r) { text = true; records = std::move(r); return *this; }
  GenFile& Data(std::vector<uint8_t> d) { text = false; data = std::move(d); return *this; }
  GenFile& NoSpan() { spanning = false; return *this; }
  GenFile& Extra(uint32_t blocks) { extra_blocks = blocks; return *this; }
  GenFile& Pieces(int n) { pieces = n; return *this; }
  GenFile& At(int64_t lbn) { at = lbn; return *this; }
  GenFile& PerHeader(int n) { per_header = n; return *this; }
  GenFile& Number(uint16_t f) { fnum = f; return *this; }
  GenFile& Contiguous() { contiguous = true; return *this; }
  GenFile& Locked() { locked = true; return *this; }
  GenFile& EndAt512() { end_at_512 = true; return *this; }
  GenFile& HibkZero() { hibk_zero = true; return *this; }
  GenFile& Created(std::string date, std::string time) {
    crdt = std::move(date);
    crti = std::move(time);
    return *this;
  }
};

// A directory entry whose header RSX has freed: the header slot holds a
// deleted header (file number 0, name cleared, checksum 0).
struct GenStale {
  std::string dir, name, type;
  uint16_t version = 1;
};

struct GenShape {
  uint32_t blocks = 20480;
  uint32_t fmax = 0;        // 0: blocks / 16, within 64 .. 65535, and room for every file
  uint32_t ibsz = 0;        // 0: as many index bitmap blocks as fmax needs
  int64_t iblb = -1;        // LBN of the index bitmap (-1: the middle of the volume)
  int index_pieces = 1;     // runs the index file's header blocks lie in
  uint32_t index_spare = 8; // free header slots past the highest file number
  uint16_t cluster = 1;     // blocks per storage-bitmap bit: files take whole clusters, bit j stands
                            // for blocks j * cluster onwards, n counts the bitmap blocks the clusters
                            // need.  RSX-11M-PLUS writes only 1 and refuses to mount anything else.
  uint32_t corimg_blocks = 0;  // CORIMG.SYS blocks, with an end-of-file block 0 as RSX leaves it
  std::string label = "GENERATED";
  std::vector<std::string> dirs;  // user directories in MFD order; those files name are added after
  std::vector<GenFile> files;
  std::vector<GenStale> stale;    // entered in their directories after its files
};

// A run of blocks as one retrieval pointer holds it.
struct GenExtent {
  uint32_t lbn = 0;
  uint32_t count = 0;
};

struct ManifestFile {
  std::string dir;        // "[1,54]", "[NAME]", "[0,0]"
  std::string name, type;
  uint16_t version = 1;
  uint16_t fnum = 0, fseq = 0;
  std::vector<uint16_t> extensions;  // file numbers of the extension headers, in chain order
  std::vector<GenExtent> pointers;   // all retrieval pointers, in map order along the chain
  bool text = false;
  std::vector<std::string> records;
  std::vector<uint8_t> data;         // the contents up to the end of file
  uint32_t allocated = 0;  // blocks the map holds
  uint32_t used = 0;       // blocks a listing counts as used: the end-of-file block, one less at
                           // byte 0 (files 1 to 3: all allocated blocks)
  uint32_t efbk = 0;       // as stored
  uint16_t ffby = 0;
  bool contiguous = false, locked = false;
  std::string crdt, crti;

  std::string Spec() const;  // "[1,54]FOO.TXT;1"
  // The line a directory listing shows for the file:
  // "FOO      .TXT;1           3./5      C    23-DEC-97  12:00:00 \n".
  std::string Line() const;
  // Virtual blocks 1 .. used as they lie on the volume: the data, then
  // zeros to the end of its last block.
  std::vector<uint8_t> Blocks() const;
  // LBN of virtual block v (from 1), -1 past the allocation.
  int64_t Lbn(uint32_t v) const;
};

struct Manifest {
  uint32_t blocks = 0;
  uint16_t cluster = 1;
  uint32_t bitmap_blocks = 0;  // storage bitmap blocks
  uint32_t ibsz = 0, iblb = 0, fmax = 0;
  uint32_t free_blocks = 0;    // blocks of the clusters left free
  uint32_t used_headers = 0;   // set bits of the index bitmap
  uint32_t extension_headers = 0;
  std::vector<std::string> dirs;     // "[0,0]" and the user directories, in MFD order
  std::vector<ManifestFile> files;   // every file, reserved ones and directories too, by
                                     // directory in MFD order, in entry order within one
  std::vector<GenStale> stale;
  std::vector<uint16_t> stale_fnums;  // the file numbers their entries name

  // LBN of the header of file f (the index file must hold it).
  int64_t HeaderLbn(uint16_t f) const;
  // The file with this Spec(), or null.
  const ManifestFile* Find(const std::string& spec) const;
  // The files of one directory, in entry order.
  std::vector<const ManifestFile*> In(const std::string& dir) const;
};

// Lays the volume of `shape` out into *image (resized to the volume).
// A shape that cannot be laid out throws std::invalid_argument.
Manifest GenerateVolume(const GenShape& shape, std::vector<uint8_t>* image);
// The same into host file `path`, created or truncated, written block by
// block with the unwritten (zero) blocks left as holes.
Manifest GenerateVolumeFile(const GenShape& shape, const std::string& path);

// A shape with everything the structure holds that fits `blocks` (at
// least 2000): text files of spanning and block-bound records, binary files
// of odd and whole-block lengths, an empty file, a contiguous and a locked
// file, blocks allocated past the end, several versions of a name, a file in
// many pieces, a file whose map takes three headers (102 + 102 + 26
// pointers) and one that takes three short ones, a directory of several
// blocks, an end of file at byte 512, a highest-block field of 0, CORIMG.SYS
// with an end-of-file block 0, a stale entry, the index file in three runs.
// From 16000 blocks on: an index bitmap of three blocks with files numbered
// past 4096 and 8192.  Past 65536 blocks: a file fragmented across and above
// LBN 65535 and one near the end of the volume.
GenShape FullShape(uint32_t blocks);

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_ODS1_GENERATOR_H_
