// A test-side builder of small Files-11 volumes, written byte by byte into
// memory without any of the program's own volume code, so that tests of the
// reading side do not depend on the writing side.
//
// Use: describe directories and files, call Build(), then damage the image
// with the corruption verbs if the test needs it, and Connect() it as the
// virtual device.
//
//   VolumeBuilder b;                       // 800 blocks, 64 headers
//   int d = b.Dir("001054");               // [1,54], entered in the MFD
//   b.File(d, FileDesc("FOO", "TXT").Text({"a", "bc"}));
//   b.Build();
//   b.Connect();                           // dtype kVirtual
//
// Layout: LBN 0 boot block, 1 home block, 2.. the index bitmap (`ibsz`
// blocks), then the headers of files 1 to fmax, then the storage control block and the
// bitmap block, the master directory, and the blocks of every other file in
// the order the files were described.  Files 1 to 5 are the reserved files;
// user directories and files are numbered from 6 in the order described.
// Each header carries a correct checksum; each file gets the end of file of
// its data (efbk = size / 512 + 1, ffby = size % 512) unless overridden.
#ifndef QUILLON_TESTS_SUPPORT_VOLUME_BUILDER_H_
#define QUILLON_TESTS_SUPPORT_VOLUME_BUILDER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/memfile.h"

namespace quillon {

// The variable-length record stream of `records`: count word, data, a pad
// byte after odd lengths.  Records run on across block boundaries.
std::vector<uint8_t> Records(const std::vector<std::string>& records);

// A file to lay down.  Fields have working defaults; the setters chain:
//   FileDesc("FOO", "TXT", 2).Data(Records({"x"})).Extents(2).Extra(3)
struct FileDesc {
  FileDesc(std::string n = "", std::string t = "", uint16_t v = 1)
      : name(std::move(n)), type(std::move(t)), version(v) {}

  std::string name;          // up to 9 characters, RAD-50 set
  std::string type;          // up to 3 characters
  uint16_t version = 1;
  std::vector<uint8_t> data; // the file's contents
  int extra_blocks = 0;      // allocated past the data
  int extents = 1;           // number of retrieval pointers the blocks are split into
  int gap = 1;               // blocks left free between two extents (0: adjacent)
  bool contiguous = false;   // sets bit 0x80 of the user characteristics
  uint8_t ucha = 0;          // further user characteristics bits (0x40 locked)
  uint8_t rtyp = 2, ratt = 2;
  uint16_t rsiz = 128;       // record size
  uint8_t vfcsz = 0;         // VFC control size (0 means 2)
  std::string crdt = "15JUL92";  // 7 characters
  std::string crti = "080841";   // 6 characters
  int efbk = -1, ffby = -1;  // overrides of the end of file (-1: from data)

  FileDesc& Data(std::vector<uint8_t> d) { data = std::move(d); return *this; }
  FileDesc& Text(const std::vector<std::string>& records);  // Data(Records(records))
  FileDesc& Extra(int blocks) { extra_blocks = blocks; return *this; }
  FileDesc& Extents(int n, int gap_blocks = 1) { extents = n; gap = gap_blocks; return *this; }
  FileDesc& Contiguous() { contiguous = true; return *this; }
  FileDesc& Ucha(uint8_t bits) { ucha = bits; return *this; }
  FileDesc& Created(std::string date, std::string time) {
    crdt = std::move(date);
    crti = std::move(time);
    return *this;
  }
  FileDesc& End(int block, int byte) { efbk = block; ffby = byte; return *this; }
  FileDesc& Format(uint8_t record_type, uint8_t att, uint16_t size = 128, uint8_t vfc = 0) {
    rtyp = record_type;
    ratt = att;
    rsiz = size;
    vfcsz = vfc;
    return *this;
  }
};

class VolumeBuilder {
 public:
  static constexpr int kMfd = 4;  // file number of the master directory

  // `ibsz` index-bitmap blocks (only the first is filled in).
  explicit VolumeBuilder(int blocks = 800, int fmax = 64, int ibsz = 1);

  // A contiguous directory file entered in the MFD: name "001054" for [1,54], or a
  // name such as "MYDIR".  Returns its file number.  `visible_entries`
  // limits the directory's end of file to that many entries (-1: all), so
  // the entries after it lie past the end of data.
  int Dir(const std::string& name, uint16_t version = 1, int visible_entries = -1);
  // A file entered in directory `dir` (a number from Dir, or kMfd).
  // Returns its file number.
  int File(int dir, const FileDesc& f);
  // An entry in `dir` without a file of its own (file number `fnum`, which
  // may be 0 for a free entry, or the number of another file).  Its
  // sequence number is `fseq`, or the file number when it is -1 (every
  // header the builder writes carries its file number there).
  void Entry(int dir, uint16_t fnum, const std::string& name, const std::string& type,
             uint16_t version, int fseq = -1);

  // Lays the volume out into bytes().  Call once, after the descriptions.
  void Build();

  std::vector<uint8_t>& bytes() { return data_->bytes; }
  std::shared_ptr<MemData> data() { return data_; }
  // Connects the image as the virtual device; returns kVirtual.
  int Connect();

  // ---- Inspection and corruption (after Build) ----
  int HeaderLbn(int fnum) const { return 1 + ibsz_ + fnum; }
  // LBN of virtual block `vbn` of file `fnum`.
  int DataLbn(int fnum, int vbn) const;
  uint8_t* Block(int lbn) { return &data_->bytes[static_cast<size_t>(lbn) * 512]; }
  void SetByte(int lbn, int offset, uint8_t v) { Block(lbn)[offset] = v; }
  void SetWord(int lbn, int offset, uint16_t v);
  // Changes a header field and recomputes the header checksum.
  void SetHeaderByte(int fnum, int offset, uint8_t v);
  void SetHeaderWord(int fnum, int offset, uint16_t v);
  void FixHeaderChecksum(int fnum);
  void BreakHeaderChecksum(int fnum);
  // Recomputes both home-block checksums (after a change of the home block).
  void FixHomeChecksums();

 private:
  struct Ent {
    uint16_t fnum, fseq;
    std::string name, type;
    uint16_t version;
  };
  struct Node {
    int fnum = 0;
    FileDesc desc;
    bool is_dir = false;
    int visible = -1;
    std::vector<Ent> entries;                // directories only
    std::vector<std::pair<int, int>> ext;    // (first LBN, count) after Build
  };
  Node& NodeOf(int fnum);
  int Add(int dir, const FileDesc& f, bool is_dir, int visible);
  void Allocate(Node& n, int blocks);
  void WriteHeader(const Node& n);
  void WriteData(const Node& n, const std::vector<uint8_t>& bytes);

  std::shared_ptr<MemData> data_;
  int blocks_, fmax_, ibsz_ = 1;
  int next_lbn_ = 0;
  std::vector<Node> nodes_;  // files 1..5 first, then in description order
};

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_VOLUME_BUILDER_H_
