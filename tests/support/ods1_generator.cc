/*
 * Lays out a complete ODS-1 volume from a GenShape and returns a Manifest that records what was
 * put where, for tests to compare with. Generator first plans in memory: directories and files
 * become Dir and Node records, which then get file numbers, header slots and blocks. It hands
 * blocks to a Sink, a byte vector or a sparse host file, once that plan is complete. The planning
 * steps share the cluster table and the node list, each building on the results of those before
 * it, so their order is fixed. ManifestFile and Manifest answer questions about the result by
 * walking the recorded retrieval pointers, and FullShape supplies a ready shape that covers many
 * special cases.
 */
#include "tests/support/ods1_generator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace quillon {
namespace {

// The generator's own statement of the layout, independent of the
// program's: offsets into the home block, a file header, a directory entry
// and the storage control block.
namespace at {
// Home block.
constexpr int kIbsz = 0, kIblbHi = 2, kIblb = 4, kFmax = 6, kSbcl = 8, kVlev = 12, kVnam = 14,
              kVown = 30, kDfpr = 36, kWisz = 44, kFiex = 45, kLruc = 46, kChk1 = 58, kVdat = 60,
              kVolText = 472, kOwnerText = 484, kFormatText = 496, kChk2 = 510;
// File header: header area, user attributes, identification and map areas.
constexpr int kIdof = 0, kMpof = 1, kFnum = 2, kFseq = 4, kFlev = 6, kProg = 8, kProj = 9, kFpro = 10,
              kUcha = 12, kRtyp = 14, kRatt = 15, kRsiz = 16, kHibk = 18, kEfbk = 22, kFfby = 26,
              kFnam = 46, kFtyp = 52, kFver = 54, kCrdt = 71, kCrti = 78, kEsqn = 92, kEfnu = 94,
              kEfsq = 96, kCtsz = 98, kLbsz = 99, kUse = 100, kMax = 101, kMap = 102, kCksm = 510;
// Directory entry.
constexpr int kEntFnum = 0, kEntFseq = 2, kEntFnam = 6, kEntFtyp = 12, kEntFver = 14, kEntSize = 16;
// Storage control block: n at byte 3, then n pairs of words, then the size.
constexpr int kScbCount = 3, kScbPairs = 4, kScbNoPairs = 127;
}  // namespace at

// Bitmap blocks are full of bits: 512 bytes of 8 bits give the 4096 below.
constexpr uint32_t kBlock = 512;
constexpr uint32_t kBitsPerBlock = 4096;
constexpr uint32_t kMaxClusters = 255 * kBitsPerBlock;  // n is a byte
// A pointer stores its block count less one in a single byte, so 255 stands for 256 blocks.
constexpr uint32_t kMaxPointerBlocks = 256;
// 102 pointers of 4 bytes fill bytes 102 to 509 of a header, up to the checksum at byte 510.
constexpr int kMapPointers = 102;
constexpr uint16_t kFixedHeaders = 16;
constexpr uint16_t kLevel = 0x0101;
constexpr uint16_t kSystemProtection = 0xE000;
constexpr uint8_t kContiguous = 0x80, kLocked = 0x40;
constexpr uint8_t kFixed = 1, kVariable = 2, kImpliedCc = 2;
constexpr uint16_t kReserved = 5;
constexpr uint16_t kMfd = 4;
constexpr uint16_t kNoRecord = 0xFFFF;

using Block = std::array<uint8_t, kBlock>;

// Stores the low byte first whatever the host's byte order; bits above the 16th are dropped.
void Put16(uint8_t* p, int off, uint32_t v) {
  p[off] = static_cast<uint8_t>(v & 0xFF);
  p[off + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
// Each word is still low byte first: 0x00012345 becomes the bytes 01 00 45 23.
void Put32(uint8_t* p, int off, uint32_t v) {  // high word first
  Put16(p, off, v >> 16);
  Put16(p, off + 2, v & 0xFFFF);
}
// The sum of little-endian words, cut to 16 bits. Callers pass the number of words that stand
// before the checksum field: 29 for byte 58, 255 for byte 510.
uint16_t Sum(const uint8_t* p, int words) {
  uint32_t s = 0;
  for (int i = 0; i < words; ++i) s += p[2 * i] | (p[2 * i + 1] << 8);
  return static_cast<uint16_t>(s);
}
// Fills exactly `width` bytes: a longer text is cut off without an error, a shorter one is padded.
void PutText(uint8_t* p, int off, const std::string& s, size_t width, char pad) {
  for (size_t i = 0; i < width; ++i) p[off + static_cast<int>(i)] = static_cast<uint8_t>(i < s.size() ? s[i] : pad);
}

// RAD-50: three characters to a word, c1 * 1600 + c2 * 40 + c3.
uint16_t Rad50Code(char c) {
  // A character's position is its code: blank 0, A to Z 1 to 26, $ 27, the dot 28, digits 30 to
  // 39. The question mark only keeps place 29 filled so that the digits land right.
  static const char kSet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$.?0123456789";
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const char* p = std::strchr(kSet, c);
  // strchr also finds the terminating zero of the set, so a zero character has to be refused
  // separately.
  if (c == '\0' || c == '?' || p == nullptr) throw std::invalid_argument(std::string("not a RAD-50 character: ") + c);
  return static_cast<uint16_t>(p - kSet);
}
// Packs a name into words, a short one filled up with blanks (code 0). "TXT" gives 20 * 1600 + 24
// * 40 + 20 = 32980. Throws for a name that does not fit, where PutText would cut it.
void PutRad50(uint8_t* p, int off, const std::string& s, size_t words) {
  if (s.size() > 3 * words) throw std::invalid_argument("name too long: " + s);
  for (size_t w = 0; w < words; ++w) {
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) {
      const size_t i = 3 * w + k;
      v = v * 40 + (i < s.size() ? Rad50Code(s[i]) : 0);
    }
    Put16(p, off + 2 * static_cast<int>(w), v);
  }
}

// The variable-length record stream: count word, data, a pad byte after an
// odd count.  Without spanning a record that does not fit the rest of its
// block starts the next one, and a count of 0xFFFF marks the rest unused.
std::vector<uint8_t> EncodeRecords(const std::vector<std::string>& records, bool spanning) {
  std::vector<uint8_t> out;
  for (const std::string& r : records) {
    // Count word, data and pad byte together are even, so the stream length stays even after each
    // record.
    const size_t need = 2 + r.size() + (r.size() % 2);
    // Between 2 and 512, as the stream length is even; the two-byte marker below therefore fits in
    // front of any block boundary.
    const size_t left = kBlock - out.size() % kBlock;
    // A record that needs more than a whole block would not fit the next one either, so it crosses
    // blocks even without spanning.
    if (!spanning && need > left && need <= kBlock) {
      out.push_back(kNoRecord & 0xFF);
      out.push_back(kNoRecord >> 8);
      // Two of the `left` bytes are already written. With 508 bytes out, a 5-character record
      // needs 8 but has 4: FF FF 00 00 is added and the record starts at byte 512.
      out.resize(out.size() + left - 2, 0);
    }
    out.push_back(static_cast<uint8_t>(r.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(r.size() >> 8));
    out.insert(out.end(), r.begin(), r.end());
    if (r.size() % 2) out.push_back(0);
  }
  return out;
}

// Where blocks go: a vector or a sparse host file.  Start comes once the
// shape is known to be sound, so that a refused one allocates nothing.
class Sink {
 public:
  virtual ~Sink() = default;
  // Must run before the first Write: it sets the size of the volume and makes it read as zeros,
  // which blocks that are not written rely on.
  virtual void Start(uint32_t blocks) = 0;
  virtual void Write(uint32_t lbn, const Block& b) = 0;
};

class VectorSink : public Sink {
 public:
  // The vector stays the caller's and must outlive the sink.
  explicit VectorSink(std::vector<uint8_t>* image) : image_(image) {}
  void Start(uint32_t blocks) override { image_->assign(static_cast<size_t>(blocks) * kBlock, 0); }
  void Write(uint32_t lbn, const Block& b) override {
    std::copy(b.begin(), b.end(), image_->begin() + static_cast<std::ptrdiff_t>(lbn) * kBlock);
  }

 private:
  std::vector<uint8_t>* image_;
};

class FileSink : public Sink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)) {}
  // Also runs when Start or Write throws, so the descriptor is closed on failure too.
  ~FileSink() override {
    if (fd_ >= 0) close(fd_);
  }
  void Start(uint32_t blocks) override {
    // Truncating to nothing before ftruncate extends the file drops old contents. Write depends on
    // this when it skips a block of zeros.
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(blocks) * kBlock) != 0)
      throw std::runtime_error("cannot create " + path_);
  }
  void Write(uint32_t lbn, const Block& b) override {
    if (std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; })) return;  // a hole reads as zeros
    // A short write counts as a failure as well.
    if (pwrite(fd_, b.data(), kBlock, static_cast<off_t>(lbn) * kBlock) != static_cast<ssize_t>(kBlock))
      throw std::runtime_error("write failed");
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// A directory and what is entered in it. Files are held as indices into the node list, not
// pointers, because that vector moves its elements as it grows.
struct Dir {
  std::string display;  // "[1,54]"
  std::string name;     // "001054"
  uint8_t group = 1, member = 1;
  size_t node = 0;             // the directory file (none for the MFD's own record: its node)
  std::vector<size_t> files;   // nodes entered here, in order
  std::vector<size_t> stale;   // indices into shape.stale
};

// One file being laid down.
struct Node {
  ManifestFile m;
  std::vector<uint8_t> stored;    // virtual blocks 1.. as written (data only)
  // Total of piece_clusters, planned before any place on the volume is known.
  uint32_t clusters = 0;          // allocation
  std::vector<uint32_t> piece_clusters;
  // Block at which the search for room starts; negative means next to the file placed before.
  int64_t at = -1;
  int per_header = kMapPointers;
  std::vector<GenExtent> runs;    // allocated runs of blocks
  uint8_t rtyp = 0, ratt = 0;
  uint16_t rsiz = 0;
  uint8_t group = 1, member = 1;
  // Values for the header, kept apart from the real allocation because a shape may ask for a
  // highest-block field of 0.
  uint32_t hibk_field = 0, efbk_field = 0;
  uint16_t ffby_field = 0;
  // 0 lets Number choose.
  uint16_t want_fnum = 0;
  size_t dir = 0;
};

// Retrieval pointers needed for pieces of the given sizes, each rounded up by itself: a piece of
// 300 blocks takes two. Place splits runs the same way, so the extension headers counted from this
// fit the pointers made later.
uint32_t Pointers(const std::vector<uint32_t>& piece_blocks) {
  uint32_t n = 0;
  for (uint32_t b : piece_blocks) n += (b + kMaxPointerBlocks - 1) / kMaxPointerBlocks;
  return n;
}

// Builds one volume from one shape. The shape is held by reference and must outlive the object;
// the members start empty and are filled once, so an object serves a single Run.
class Generator {
 public:
  Generator(const GenShape& s, Sink* sink) : s_(s), sink_(sink) {}

  // Number needs the pieces from MakeNodes to count extension headers, SizeIndex needs the highest
  // file number, Place needs the size of the index runs, and Finish reports counts made while
  // writing.
  Manifest Run() {
    Check();
    MakeDirs();
    MakeNodes();
    Number();
    SizeIndex();
    Place();
    sink_->Start(s_.blocks);
    WriteAll();
    return Finish();
  }

 private:
  // Being noreturn lets FindFree end in a call of this without a return value.
  [[noreturn]] static void Fail(const std::string& why) { throw std::invalid_argument(why); }

  uint32_t c() const { return s_.cluster; }

  void Check() {
    if (s_.cluster < 1) Fail("cluster factor 0");
    if (s_.blocks < 64) Fail("volume too small");
    // Rounded up, so the last cluster may reach past the end of the volume; WriteStorageBitmap
    // counts only its real blocks.
    clusters_ = (s_.blocks + c() - 1) / c();
    if (clusters_ > kMaxClusters) Fail("volume too large for 255 bitmap blocks");
    n_ = (clusters_ + kBitsPerBlock - 1) / kBitsPerBlock;
    used_.assign(clusters_, 0);
    // Integer division picks the count: 1 / 1 + 1 = 2 clusters at factor 1, while at any larger
    // factor 0 + 1 = 1 cluster holds both blocks.
    Take(0, 1 / c() + 1);  // boot and home block
  }

  // "[g,m]" gives group, member and the name "gggmmm"; "[NAME]" the name.
  Dir ParseDir(const std::string& d) {
    Dir r;
    r.display = d;
    if (d.size() < 3 || d.front() != '[' || d.back() != ']') Fail("bad directory " + d);
    const std::string in = d.substr(1, d.size() - 2);
    const size_t comma = in.find(',');
    if (comma == std::string::npos) {
      r.name = in;
      return r;
    }
    // Both parts are octal, so "[1,54]" gives member 44 and the name "001054".
    const unsigned long g = std::stoul(in.substr(0, comma), nullptr, 8);
    const unsigned long m = std::stoul(in.substr(comma + 1), nullptr, 8);
    // 0377 is the largest value of a byte and has three octal digits, which also keeps the name at
    // six characters.
    if (g > 0377 || m > 0377) Fail("bad directory " + d);
    char name[8];
    std::snprintf(name, sizeof name, "%03lo%03lo", g, m);
    r.name = name;
    r.group = static_cast<uint8_t>(g);
    r.member = static_cast<uint8_t>(m);
    return r;
  }

  // Looks a directory up by its text as written and adds it if missing.
  size_t DirIndex(const std::string& display) {
    for (size_t i = 0; i < dirs_.size(); ++i)
      if (dirs_[i].display == display) return i;
    dirs_.push_back(ParseDir(display));
    return dirs_.size() - 1;
  }

  // The first call gives [0,0] index 0, on which later steps rely for the master directory.
  // Directories named only by a file or a stale entry are added here too, so MakeNodes finds each
  // one and the list stays as it is from then on.
  void MakeDirs() {
    DirIndex("[0,0]");
    for (const std::string& d : s_.dirs) DirIndex(d);
    for (const GenFile& f : s_.files) DirIndex(f.dir);
    for (const GenStale& st : s_.stale) DirIndex(st.dir);
  }

  // Appends a node with a fixed creation date and owner 1,1, which callers may replace. The
  // reference holds only until the next Add, since growing the vector may move the nodes; keep an
  // index for longer use.
  Node& Add(size_t dir, const std::string& name, const std::string& type, uint16_t version) {
    nodes_.emplace_back();
    Node& n = nodes_.back();
    n.m.dir = dirs_[dir].display;
    n.m.name = name;
    n.m.type = type;
    n.m.version = version;
    n.m.crdt = "23DEC97";
    n.m.crti = "120000";
    n.dir = dir;
    n.group = 1;
    n.member = 1;
    return n;
  }

  // At most one piece per cluster.
  static std::vector<uint32_t> Split(uint32_t clusters, int pieces) {
    if (pieces < 1) Fail("no pieces");
    std::vector<uint32_t> out;
    if (clusters == 0) return out;
    // Fewer clusters than pieces wanted gives one-cluster pieces, so no piece is empty.
    const uint32_t p = std::min(clusters, static_cast<uint32_t>(pieces));
    // The first pieces take the remainder: 10 clusters in 4 pieces become 3, 3, 2, 2.
    for (uint32_t i = 0; i < p; ++i) out.push_back(clusters / p + (i < clusters % p ? 1 : 0));
    return out;
  }

  // The files: reserved 1 to 5, the user directories, then the files.
  void MakeNodes() {
    const char* kNames[] = {"INDEXF", "BITMAP", "BADBLK", "000000", "CORIMG"};
    // Adding these first puts file number f at node f - 1, which is how the later steps find the
    // index file, the bitmap file and the master directory.
    for (uint16_t f = 1; f <= kReserved; ++f) {
      Node& n = Add(0, kNames[f - 1], f == kMfd ? "DIR" : "SYS", 1);
      n.want_fnum = f;
      dirs_[0].files.push_back(nodes_.size() - 1);
    }
    // The master directory is entered in itself, as file 4 of [0,0].
    dirs_[0].node = kMfd - 1;
    Node& mfd = nodes_[kMfd - 1];
    mfd.rtyp = kFixed;
    mfd.rsiz = at::kEntSize;
    Node& corimg = nodes_[kReserved - 1];
    corimg.clusters = (s_.corimg_blocks + c() - 1) / c();
    corimg.piece_clusters = Split(corimg.clusters, 1);
    // Starts at 1 because the master directory already has its node from the loop above.
    for (size_t d = 1; d < dirs_.size(); ++d) {
      Node& n = Add(0, dirs_[d].name, "DIR", 1);
      n.rtyp = kFixed;
      n.rsiz = at::kEntSize;
      n.m.contiguous = true;
      n.group = dirs_[d].group;
      n.member = dirs_[d].member;
      dirs_[d].node = nodes_.size() - 1;
      dirs_[0].files.push_back(nodes_.size() - 1);
    }
    for (const GenFile& f : s_.files) {
      const size_t d = DirIndex(f.dir);
      Node& n = Add(d, f.name, f.type, f.version);
      n.m.text = f.text;
      n.m.records = f.records;
      // The stored bytes fix the size, and the manifest receives the same bytes, in encoded form
      // for text.
      n.stored = f.text ? EncodeRecords(f.records, f.spanning) : f.data;
      n.m.data = n.stored;
      n.m.contiguous = f.contiguous;
      n.m.locked = f.locked;
      n.m.crdt = f.crdt;
      n.m.crti = f.crti;
      n.at = f.at;
      n.per_header = f.per_header;
      n.want_fnum = f.fnum;
      n.group = dirs_[d].group;
      n.member = dirs_[d].member;
      if (f.per_header < 1 || f.per_header > kMapPointers) Fail("pointers per header out of range");
      if (f.contiguous && f.pieces != 1) Fail("a contiguous file in pieces");
      if (f.crdt.size() != 7 || f.crti.size() != 6) Fail("bad date or time");
      const uint32_t len = static_cast<uint32_t>(n.stored.size());
      const uint32_t data_blocks = (len + kBlock - 1) / kBlock;
      // Data and extra blocks are added before rounding to clusters: 3 data blocks and 5 extra
      // ones at factor 3 make 3 clusters, 9 blocks.
      n.clusters = (data_blocks + f.extra_blocks + c() - 1) / c();
      n.piece_clusters = Split(n.clusters, f.pieces);
      // The end of file: the block that holds the first byte past the data
      // and its offset; data ending on a block boundary may end at byte 512.
      if (f.end_at_512 && len > 0 && len % kBlock == 0) {
        n.efbk_field = len / kBlock;
        n.ffby_field = kBlock;
      } else {
        // 1300 bytes end at block 3, offset 276. 1536 bytes end at block 4, offset 0, or in the
        // branch above at block 3, offset 512. An empty file ends at block 1, offset 0.
        n.efbk_field = len / kBlock + 1;
        n.ffby_field = static_cast<uint16_t>(len % kBlock);
      }
      if (f.text) {
        n.rtyp = kVariable;
        n.ratt = kImpliedCc;
        // The record size of a text file is the length of its longest record.
        for (const std::string& r : f.records) n.rsiz = std::max<uint16_t>(n.rsiz, static_cast<uint16_t>(r.size()));
      } else {
        n.rtyp = kFixed;
        n.rsiz = kBlock;
      }
      // Counts the whole allocation, with extra blocks and cluster rounding, not only the data.
      n.hibk_field = f.hibk_zero ? 0 : n.clusters * c();
      dirs_[d].files.push_back(nodes_.size() - 1);
    }
    // Stale entries take up room as well, so they are assigned before the directories are sized.
    for (size_t i = 0; i < s_.stale.size(); ++i) dirs_[DirIndex(s_.stale[i].dir)].stale.push_back(i);
    // Directories: whole blocks of entries, the end of file after the last.
    for (Dir& d : dirs_) {
      const size_t entries = d.files.size() + d.stale.size();
      // 32 entries of 16 bytes fill a block, so 33 entries need two; an empty directory still gets
      // one.
      const uint32_t blocks = std::max<uint32_t>(1, static_cast<uint32_t>((entries + 31) / 32));
      Node& n = nodes_[d.node];
      n.clusters = (blocks + c() - 1) / c();
      n.piece_clusters = Split(n.clusters, 1);
      // Only the size is settled here, as the entries need file numbers. WriteAll fills them in,
      // and slots beyond the last entry stay zero.
      n.stored.assign(static_cast<size_t>(blocks) * kBlock, 0);
      n.efbk_field = blocks + 1;
      n.hibk_field = n.clusters * c();
    }
  }

  // Works from the planned pieces, since the headers must be numbered before blocks are allocated.
  // 230 pointers at 102 per header need 3 headers, so 2 extensions. The index and bitmap files
  // have no pieces yet and get none.
  uint32_t ExtensionsOf(const Node& n) const {
    std::vector<uint32_t> blocks;
    for (uint32_t pc : n.piece_clusters) blocks.push_back(pc * c());
    const uint32_t p = Pointers(blocks);
    const uint32_t per = static_cast<uint32_t>(n.per_header);
    return p <= per ? 0 : (p + per - 1) / per - 1;
  }

  // File numbers: the reserved files and those asked for, then the lowest
  // free for each directory and file in order, each file's extension
  // headers right after it, and last the numbers stale entries name.
  void Number() {
    // All requested numbers are reserved first, so that the automatic choice below cannot hand one
    // of them out.
    for (const Node& n : nodes_)
      if (n.want_fnum != 0 && !taken_.insert(n.want_fnum).second) Fail("file number given twice");
    uint16_t next = 1;
    auto take = [&]() {
      while (taken_.count(next)) ++next;
      // The 16-bit counter wraps to 0 once 65535 is taken; 0 is not a valid file number, which
      // makes it the sign that none is left.
      if (next == 0) Fail("out of file numbers");
      taken_.insert(next);
      return next;
    };
    for (Node& n : nodes_) {
      n.m.fnum = n.want_fnum != 0 ? n.want_fnum : take();
      // Ordinary files get a sequence number from 1 to 3, never 0: file 8 gets 3. SeqOf uses the
      // same formula for extension headers.
      n.m.fseq = n.m.fnum <= kReserved ? n.m.fnum : static_cast<uint16_t>(1 + n.m.fnum % 3);
      for (uint32_t k = ExtensionsOf(n); k > 0; --k) n.m.extensions.push_back(take());
    }
    // Reserving these keeps live headers out of the slots that stale entries point to.
    for (size_t i = 0; i < s_.stale.size(); ++i) stale_fnums_.push_back(take());
    highest_ = *taken_.rbegin();
    uint32_t fmax = s_.fmax;
    // Without a given maximum, one file per 16 blocks, at least 64: 2000 blocks give 125.
    if (fmax == 0) fmax = std::clamp<uint32_t>(s_.blocks / 16, 64, 65535);
    // Only a chosen default is raised to cover the numbers in use. A maximum set by the shape
    // stays as it is and fails below if too small.
    fmax = std::max<uint32_t>(fmax, s_.fmax == 0 ? highest_ + s_.index_spare : 0);
    fmax_ = std::min<uint32_t>(fmax, 65535);
    if (highest_ > fmax_) Fail("file numbers past the maximum number of files");
    // One bit for each possible file number: 8500 files need 3 blocks.
    ibsz_ = s_.ibsz != 0 ? s_.ibsz : (fmax_ + kBitsPerBlock - 1) / kBitsPerBlock;
    if (ibsz_ * kBitsPerBlock < fmax_) Fail("index bitmap too small");
  }

  // The index file: its header slots and the runs they lie in.
  void SizeIndex() {
    // Covers the highest number plus the spare slots, but at least 16 headers unless the maximum
    // number of files is lower.
    uint32_t slots = std::min<uint32_t>(fmax_, std::max<uint32_t>(highest_ + s_.index_spare, kFixedHeaders));
    const uint32_t first = std::min<uint32_t>(slots, kFixedHeaders);
    const uint32_t rest = slots - first;
    const uint32_t p = static_cast<uint32_t>(std::max(1, s_.index_pieces));
    index_runs_.clear();
    for (uint32_t i = 0; i < p; ++i) {
      uint32_t share = rest / p + (i < rest % p ? 1 : 0);
      // The index bitmap and the first 16 headers must lie in a row, so the first run carries them
      // besides its share. With 1 bitmap block, 46 slots and 3 pieces at factor 1, the runs are
      // 27, 10 and 10 blocks.
      if (i == 0) share += ibsz_ + first;
      if (share == 0) continue;
      index_runs_.push_back(((share + c() - 1) / c()) * c());  // whole clusters; the rest more slots
    }
  }

  // The range test comes first because FirstUsed reads the table without checking its end.
  bool Free(uint32_t from, uint32_t len) const { return from + len <= clusters_ && FirstUsed(from, len) == from + len; }
  // The first used cluster of [from, from + len), or from + len.
  uint32_t FirstUsed(uint32_t from, uint32_t len) const {
    for (uint32_t k = from; k < from + len; ++k)
      if (used_[k]) return k;
    return from + len;
  }
  // Marks without looking; callers make sure that the clusters are free and inside the volume.
  void Take(uint32_t from, uint32_t len) {
    for (uint32_t k = from; k < from + len; ++k) used_[k] = 1;
  }
  // The first free run of `len` clusters at or after cluster `from`, going
  // round to the start of the volume once.
  uint32_t FindFree(uint32_t from, uint32_t len) const {
    // The second pass starts at cluster 1 because cluster 0 holds the boot block and is never
    // free.
    for (uint32_t start : {from, 1u}) {
      for (uint32_t k = start; k + len <= clusters_;) {
        const uint32_t u = FirstUsed(k, len);
        if (u == k + len) return k;
        // A run starting at or before the used cluster would include it, so the search goes on
        // right behind it.
        k = u + 1;
      }
    }
    Fail("volume full");
  }
  // Allocates a node's pieces from cluster `from`, a free cluster left
  // between two pieces; returns the cluster after the last.
  uint32_t Allocate(Node& n, uint32_t from) {
    // `from` is only where the search starts. Two pieces of 3 clusters from 100 on empty ground
    // take 100 to 102 and 104 to 106, and 107 is returned. Without the gap the pieces would join
    // into one run. A file without pieces returns `from` unchanged.
    uint32_t end = from;
    for (uint32_t pc : n.piece_clusters) {
      const uint32_t k = FindFree(from, pc);
      Take(k, pc);
      n.runs.push_back({k * c(), pc * c()});
      end = k + pc;
      from = end + 1;
    }
    return end;
  }

  void Place() {
    // The index bitmap and the first headers, at a fixed place.
    const uint32_t iblb = s_.iblb >= 0 ? static_cast<uint32_t>(s_.iblb) : (s_.blocks / 2 / c()) * c();
    // Keeps the index bitmap off the boot and home blocks: it must start at cluster 2 or later at
    // factor 1, at cluster 1 or later otherwise.
    if (iblb % c() != 0 || iblb / c() <= 1 / c()) Fail("index bitmap not on a cluster of its own");
    const uint32_t len = (index_runs_[0] + c() - 1) / c();
    if (!Free(iblb / c(), len)) Fail("no room for the index file at the index bitmap");
    Take(iblb / c(), len);
    iblb_ = iblb;
    Node& index = nodes_[0];
    // The file's map must begin with the boot block and the home block, so they become virtual
    // blocks 1 and 2 and the index bitmap starts at virtual block 3.
    index.runs.push_back({0, 1});
    index.runs.push_back({1, 1});
    index.runs.push_back({iblb, index_runs_[0]});
    uint32_t cursor = iblb / c() + len;
    // The storage bitmap file, the master directory, CORIMG.SYS and the
    // user directories next to it.
    Node& bitmap = nodes_[1];
    // One control block plus the bitmap blocks, in a single piece.
    bitmap.clusters = (1 + n_ + c() - 1) / c();
    bitmap.piece_clusters = {bitmap.clusters};
    cursor = Allocate(bitmap, cursor);
    cursor = Allocate(nodes_[kMfd - 1], cursor);
    cursor = Allocate(nodes_[kReserved - 1], cursor);
    for (size_t d = 1; d < dirs_.size(); ++d) cursor = Allocate(nodes_[dirs_[d].node], cursor);
    // The further runs of the index file, spread over the volume.
    for (size_t i = 1; i < index_runs_.size(); ++i) {
      // Run i aims at its fraction of the volume plus a quarter share: with 12000 clusters and 3
      // runs, at clusters 5000 and 9000. The product is taken in 64 bits so that it cannot
      // overflow.
      const uint32_t want = static_cast<uint32_t>((clusters_ * static_cast<uint64_t>(i)) / index_runs_.size() +
                                                  clusters_ / (4 * index_runs_.size()));
      const uint32_t run = index_runs_[i] / c();
      // Searches for two clusters more than needed and skips the first, so the run does not touch
      // its neighbours and stays a run of its own.
      const uint32_t k = FindFree(std::max<uint32_t>(want, 1), run + 2) + 1;  // free on both sides
      Take(k, run);
      index.runs.push_back({k * c(), run * c()});
    }
    for (Node& n : nodes_) {
      if (n.m.fnum <= kReserved || n.m.type == "DIR") continue;
      if (n.at >= 0) {
        // Rounds up to a cluster: block 65530 at factor 4 becomes cluster 16383, block 65532. The
        // cursor is left alone, so files without a wish carry on where they were.
        Allocate(n, static_cast<uint32_t>((n.at + c() - 1) / c()));
      } else {
        cursor = Allocate(n, cursor);
      }
    }
    // Runs become retrieval pointers of at most 256 blocks.
    for (Node& n : nodes_) {
      // A run of 600 blocks becomes pointers of 256, 256 and 88.
      for (const GenExtent& r : n.runs)
        for (uint32_t done = 0; done < r.count; done += kMaxPointerBlocks)
          n.m.pointers.push_back({r.lbn + done, std::min(kMaxPointerBlocks, r.count - done)});
      for (const GenExtent& p : n.m.pointers) n.m.allocated += p.count;
    }
    // Number gave the index file no extension headers, so its whole map has to fit into one
    // header.
    if (index.m.pointers.size() > static_cast<size_t>(kMapPointers)) Fail("index file needs an extension header");
    // What remains of the index file after the boot block, the home block and the index bitmap,
    // one block per header.
    index_slots_ = index.m.allocated - 2 - ibsz_;
    if (highest_ > index_slots_) Fail("index file too small");
  }

  void WriteBlock(uint32_t lbn, const Block& b) { sink_->Write(lbn, b); }

  int64_t IndexLbn(uint32_t v) const { return nodes_[0].m.Lbn(v); }
  // The first 16 headers follow the index bitmap directly; later ones are found through the index
  // file's map. With one bitmap block, header 17 is virtual block 20. Valid only after Place.
  uint32_t HeaderLbn(uint16_t f) const {
    return f <= kFixedHeaders ? iblb_ + ibsz_ + f - 1 : static_cast<uint32_t>(IndexLbn(ibsz_ + 2 + f));
  }

  // The headers of one file: the first, then its extension headers, each
  // with its share of the pointers.
  void WriteHeaders(const Node& n) {
    // Name, owner, dates and attributes are repeated in each header of the chain; number,
    // sequence, segment, link and pointers differ.
    std::vector<uint16_t> chain = {n.m.fnum};
    chain.insert(chain.end(), n.m.extensions.begin(), n.m.extensions.end());
    const size_t per = static_cast<size_t>(n.per_header);
    for (size_t k = 0; k < chain.size(); ++k) {
      Block h{};
      // Area offsets count words: 23 is byte 46, where the name starts, and 46 is byte 92, where
      // the map area starts.
      h[at::kIdof] = 23;
      h[at::kMpof] = 46;
      Put16(h.data(), at::kFnum, chain[k]);
      Put16(h.data(), at::kFseq, SeqOf(chain[k], n));
      Put16(h.data(), at::kFlev, kLevel);
      h[at::kProg] = n.member;
      h[at::kProj] = n.group;
      Put16(h.data(), at::kFpro, kSystemProtection);
      h[at::kUcha] = static_cast<uint8_t>((n.m.contiguous ? kContiguous : 0) | (n.m.locked ? kLocked : 0));
      h[at::kRtyp] = n.rtyp;
      h[at::kRatt] = n.ratt;
      Put16(h.data(), at::kRsiz, n.rsiz);
      Put32(h.data(), at::kHibk, n.hibk_field);
      Put32(h.data(), at::kEfbk, n.efbk_field);
      Put16(h.data(), at::kFfby, n.ffby_field);
      PutRad50(h.data(), at::kFnam, n.m.name, 3);
      PutRad50(h.data(), at::kFtyp, n.m.type, 1);
      Put16(h.data(), at::kFver, n.m.version);
      PutText(h.data(), at::kCrdt, n.m.crdt, 7, ' ');
      PutText(h.data(), at::kCrti, n.m.crti, 6, ' ');
      h[at::kEsqn] = static_cast<uint8_t>(k);
      // The last header keeps a link of 0, which ends the chain.
      if (k + 1 < chain.size()) {
        Put16(h.data(), at::kEfnu, chain[k + 1]);
        Put16(h.data(), at::kEfsq, SeqOf(chain[k + 1], n));
      }
      // One count byte and three block-number bytes per pointer, the format written below.
      h[at::kCtsz] = 1;
      h[at::kLbsz] = 3;
      h[at::kMax] = 2 * kMapPointers;
      const size_t first = k * per;
      const size_t last = std::min(n.m.pointers.size(), first + per);
      for (size_t i = first; i < last; ++i) {
        uint8_t* p = h.data() + at::kMap + 4 * static_cast<int>(i - first);
        // High byte of the block number, count less one, then the low word: 10 blocks at 0x012345
        // become 01 09 45 23.
        p[0] = static_cast<uint8_t>(n.m.pointers[i].lbn >> 16);
        p[1] = static_cast<uint8_t>(n.m.pointers[i].count - 1);
        Put16(p, 2, n.m.pointers[i].lbn & 0xFFFF);
      }
      // Counts words, two per pointer, like the maximum above; an empty file gets 0.
      h[at::kUse] = static_cast<uint8_t>(2 * (last > first ? last - first : 0));
      // Comes last because it covers all the fields before it.
      Put16(h.data(), at::kCksm, Sum(h.data(), 255));
      WriteBlock(HeaderLbn(chain[k]), h);
    }
  }
  // Extension headers carry the sequence number of their own file number.
  static uint16_t SeqOf(uint16_t f, const Node& n) {
    return f == n.m.fnum ? n.m.fseq : static_cast<uint16_t>(1 + f % 3);
  }

  // Leaves bytes 4 and 5 alone, so the entry has to lie in a zeroed buffer.
  static void PutEntry(uint8_t* e, uint16_t fnum, uint16_t fseq, const std::string& name, const std::string& type,
                       uint16_t version) {
    Put16(e, at::kEntFnum, fnum);
    Put16(e, at::kEntFseq, fseq);
    PutRad50(e, at::kEntFnam, name, 3);
    PutRad50(e, at::kEntFtyp, type, 1);
    Put16(e, at::kEntFver, version);
  }

  void WriteAll() {
    // Reserved files keep the fields RSX-11M-PLUS's INI leaves.
    for (uint16_t f = 1; f <= kReserved; ++f) {
      Node& n = nodes_[f - 1];
      if (f != kMfd) n.hibk_field = n.efbk_field = n.ffby_field = 0;
    }
    // Directory contents.
    for (const Dir& d : dirs_) {
      // Fills the buffers sized in MakeNodes, live entries first and then stale ones, before any
      // directory is written or copied to the manifest.
      Node& dn = nodes_[d.node];
      size_t i = 0;
      for (size_t f : d.files) {
        const Node& n = nodes_[f];
        PutEntry(dn.stored.data() + at::kEntSize * i++, n.m.fnum, n.m.fseq, n.m.name, n.m.type, n.m.version);
      }
      for (size_t k : d.stale) {
        const GenStale& st = s_.stale[k];
        PutEntry(dn.stored.data() + at::kEntSize * i++, stale_fnums_[k], StaleSeq(k), st.name, st.type, st.version);
      }
      dn.m.data = dn.stored;
    }
    for (Node& n : nodes_) {
      WriteHeaders(n);
      // Writes only blocks that hold data. Extra blocks and the rest of a cluster keep the zeros
      // from Start, and a partial last block is padded with zeros.
      for (uint32_t v = 1; v <= (n.stored.size() + kBlock - 1) / kBlock; ++v) {
        Block b{};
        const size_t off = static_cast<size_t>(v - 1) * kBlock;
        std::copy_n(n.stored.begin() + static_cast<std::ptrdiff_t>(off), std::min<size_t>(kBlock, n.stored.size() - off),
                    b.begin());
        WriteBlock(static_cast<uint32_t>(n.m.Lbn(v)), b);
      }
    }
    // Deleted headers that stale entries still name.
    for (size_t k = 0; k < stale_fnums_.size(); ++k) {
      // File number and checksum stay 0, which makes this a free header; its bit in the index
      // bitmap stays clear too.
      Block h{};
      h[at::kIdof] = 23;
      h[at::kMpof] = 46;
      Put16(h.data(), at::kFseq, StaleSeq(k));
      Put16(h.data(), at::kFlev, kLevel);
      Put16(h.data(), at::kFver, s_.stale[k].version);
      h[at::kCtsz] = 1;
      h[at::kLbsz] = 3;
      h[at::kMax] = 2 * kMapPointers;
      WriteBlock(HeaderLbn(stale_fnums_[k]), h);
    }
    WriteIndexBitmap();
    WriteStorageBitmap();
    WriteHome();
  }
  // Starts at 7, above the 1 to 5 of the reserved files and the 1 to 3 of other files.
  static uint16_t StaleSeq(size_t k) { return static_cast<uint16_t>(7 + k); }

  void WriteIndexBitmap() {
    std::vector<uint8_t> bits(static_cast<size_t>(ibsz_) * kBlock, 0);
    for (const Node& n : nodes_) {
      std::vector<uint16_t> chain = {n.m.fnum};
      chain.insert(chain.end(), n.m.extensions.begin(), n.m.extensions.end());
      for (uint16_t f : chain) {
        // File f has bit f - 1, and a set bit means in use: file 9 is bit 0 of byte 1. Extension
        // headers are marked and counted as well.
        bits[(f - 1u) / 8] |= static_cast<uint8_t>(1u << ((f - 1u) % 8));
        ++used_headers_;
      }
    }
    for (uint32_t i = 0; i < ibsz_; ++i) {
      Block b{};
      std::copy_n(bits.begin() + static_cast<std::ptrdiff_t>(i) * kBlock, kBlock, b.begin());
      WriteBlock(iblb_ + i, b);
    }
  }

  void WriteStorageBitmap() {
    const Node& bitmap = nodes_[1];
    for (uint32_t i = 0; i < n_; ++i) {
      Block b{};
      for (uint32_t j = 0; j < kBitsPerBlock; ++j) {
        const uint32_t k = i * kBitsPerBlock + j;
        // Here a set bit means free, the reverse of the index bitmap. Bits past the last cluster
        // stay 0, so they never look free.
        if (k < clusters_ && !used_[k]) {
          b[j / 8] |= static_cast<uint8_t>(1u << (j % 8));
          // The last cluster may be cut short by the end of the volume: with 1001 blocks at factor
          // 4, cluster 250 counts as 1 block.
          free_blocks_ += std::min(c(), s_.blocks - k * c());
        }
      }
      // Virtual block 1 is the control block, so the bitmap begins at 2.
      WriteBlock(static_cast<uint32_t>(bitmap.m.Lbn(2 + i)), b);
    }
    // The storage control block, with the counts of an empty volume.
    Block scb{};
    scb[at::kScbCount] = static_cast<uint8_t>(n_);
    // 126 pairs and the size end exactly at byte 512 (4 + 126 * 4 + 4). From 127 on the pairs are
    // left out and the size takes their place.
    if (n_ < static_cast<uint32_t>(at::kScbNoPairs)) {
      for (uint32_t i = 0; i < n_; ++i) {
        // All clusters that the bitmap block describes, used or not; the last block may describe
        // fewer than 4096. The second word of each pair stays 0.
        const uint32_t in_block = std::min(kBitsPerBlock, clusters_ - i * kBitsPerBlock);
        Put16(scb.data(), at::kScbPairs + 4 * static_cast<int>(i), in_block);
      }
      Put32(scb.data(), at::kScbPairs + 4 * static_cast<int>(n_), s_.blocks);
    } else {
      Put32(scb.data(), at::kScbPairs, s_.blocks);
    }
    WriteBlock(static_cast<uint32_t>(bitmap.m.Lbn(1)), scb);
  }

  void WriteHome() {
    Block h{};
    Put16(h.data(), at::kIbsz, ibsz_);
    Put16(h.data(), at::kIblbHi, iblb_ >> 16);
    Put16(h.data(), at::kIblb, iblb_ & 0xFFFF);
    Put16(h.data(), at::kFmax, fmax_);
    Put16(h.data(), at::kSbcl, c());
    Put16(h.data(), at::kVlev, kLevel);
    PutText(h.data(), at::kVnam, s_.label, 12, '\0');
    Put16(h.data(), at::kVown, 0x0101);
    Put16(h.data(), at::kDfpr, kSystemProtection);
    h[at::kWisz] = 7;
    h[at::kFiex] = 5;
    h[at::kLruc] = 3;
    // Must be set before the second checksum, whose range includes it.
    Put16(h.data(), at::kChk1, Sum(h.data(), 29));
    PutText(h.data(), at::kVdat, "23DEC97120000", 14, '\0');
    PutText(h.data(), at::kVolText, s_.label, 12, ' ');
    PutText(h.data(), at::kOwnerText, "[1,1]", 12, ' ');
    PutText(h.data(), at::kFormatText, "DECFILE11A", 12, ' ');
    Put16(h.data(), at::kChk2, Sum(h.data(), 255));
    WriteBlock(1, h);
  }

  // Runs after WriteAll, which counts the free blocks and used headers. Files come out in
  // directory order, so the index file is files[0], as Manifest::HeaderLbn expects.
  Manifest Finish() {
    Manifest m;
    m.blocks = s_.blocks;
    m.cluster = s_.cluster;
    m.bitmap_blocks = n_;
    m.ibsz = ibsz_;
    m.iblb = iblb_;
    m.fmax = fmax_;
    m.free_blocks = free_blocks_;
    m.used_headers = used_headers_;
    for (const Dir& d : dirs_) {
      m.dirs.push_back(d.display);
      for (size_t f : d.files) {
        Node& n = nodes_[f];
        n.m.efbk = n.efbk_field;
        n.m.ffby = n.ffby_field;
        // Files 1 to 3 have no end of file in their headers, so their allocation stands for it.
        // For others, offset 0 means that the block before is the last used one: 4/0 gives 3,
        // 3/276 gives 3, 1/0 gives 0.
        n.m.used = n.m.fnum <= 3 ? n.m.allocated
                                 : (n.ffby_field == 0 && n.efbk_field != 0 ? n.efbk_field - 1 : n.efbk_field);
        m.extension_headers += static_cast<uint32_t>(n.m.extensions.size());
        m.files.push_back(n.m);
      }
    }
    m.stale = s_.stale;
    m.stale_fnums = stale_fnums_;
    return m;
  }

  const GenShape& s_;
  Sink* sink_;
  uint32_t clusters_ = 0, n_ = 0;
  std::vector<uint8_t> used_;  // per cluster
  std::vector<Dir> dirs_;
  std::vector<Node> nodes_;
  std::set<uint16_t> taken_;
  std::vector<uint16_t> stale_fnums_;
  uint32_t highest_ = 0, fmax_ = 0, ibsz_ = 0, iblb_ = 0, index_slots_ = 0;
  std::vector<uint32_t> index_runs_;
  uint32_t free_blocks_ = 0, used_headers_ = 0;
};

// Repeatable test bytes. The term i * 13 alone repeats every 256 bytes; the block term makes
// neighbouring blocks differ, so swapped blocks show up.
std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> b(bytes);
  for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>((i / kBlock) * 7 + i * 13 + seed * 101 + (i >> 11));
  return b;
}

// The filler runs from 0 to 89 characters, giving odd and even record lengths. The seed must not
// be negative, or the length could become one.
std::vector<std::string> Lines(int count, int seed) {
  std::vector<std::string> r;
  for (int i = 0; i < count; ++i) {
    std::string s = "LINE " + std::to_string(i + 1) + " OF " + std::to_string(count) + ":";
    s.append(static_cast<size_t>((i * 37 + seed) % 90), static_cast<char>('A' + (i + seed) % 26));
    r.push_back(s);
  }
  return r;
}

}  // namespace

// For example "[1,1]NOTE.TXT;2".
std::string ManifestFile::Spec() const { return dir + name + "." + type + ";" + std::to_string(version); }

// One listing line, with "01JAN99" and "235959" shown as 01-JAN-99 and 23:59:59. Reads 7 date and
// 6 time characters, lengths MakeNodes enforces for the files of a shape.
std::string ManifestFile::Line() const {
  char s[160];
  std::snprintf(s, sizeof s, "%-9s.%-3s;%-6u %6lu./%-6lu %c%c   %c%c-%c%c%c-%c%c  %c%c:%c%c:%c%c \n", name.c_str(),
                type.c_str(), static_cast<unsigned>(version), static_cast<unsigned long>(used),
                static_cast<unsigned long>(allocated), contiguous ? 'C' : ' ', locked ? 'L' : ' ', crdt[0], crdt[1],
                crdt[2], crdt[3], crdt[4], crdt[5], crdt[6], crti[0], crti[1], crti[2], crti[3], crti[4], crti[5]);
  return s;
}

// The data padded with zeros to the end of its last used block. Files 1 to 3 carry no data in the
// manifest, so theirs are all zeros and not what the volume holds.
std::vector<uint8_t> ManifestFile::Blocks() const {
  std::vector<uint8_t> b(data);
  b.resize(static_cast<size_t>(used) * kBlock, 0);
  return b;
}

// Virtual blocks count from 1. With pointers of 4 blocks at 100 and 4 at 200, block 6 is the
// second of the second pointer, 201. Gives -1 past the end of the map.
int64_t ManifestFile::Lbn(uint32_t v) const {
  uint32_t c = 0;
  for (const GenExtent& p : pointers) {
    if (c + p.count >= v) return int64_t{p.lbn} + (v - c) - 1;
    c += p.count;
  }
  return -1;
}

int64_t Manifest::HeaderLbn(uint16_t f) const {
  if (f <= kFixedHeaders) return int64_t{iblb} + ibsz + f - 1;
  return files.empty() ? -1 : files[0].Lbn(ibsz + 2 + f);
}

// The pointer leads into `files`, so it lasts only as long as the manifest and its list stay
// unchanged; the same holds for In.
const ManifestFile* Manifest::Find(const std::string& spec) const {
  for (const ManifestFile& f : files)
    if (f.Spec() == spec) return &f;
  return nullptr;
}

std::vector<const ManifestFile*> Manifest::In(const std::string& dir) const {
  std::vector<const ManifestFile*> out;
  for (const ManifestFile& f : files)
    if (f.dir == dir) out.push_back(&f);
  return out;
}

Manifest GenerateVolume(const GenShape& shape, std::vector<uint8_t>* image) {
  // Built in a local vector, so a shape that throws leaves the caller's image as it was.
  std::vector<uint8_t> bytes;
  VectorSink sink(&bytes);
  Manifest m = Generator(shape, &sink).Run();
  *image = std::move(bytes);
  return m;
}

Manifest GenerateVolumeFile(const GenShape& shape, const std::string& path) {
  FileSink sink(path);
  return Generator(shape, &sink).Run();
}

GenShape FullShape(uint32_t blocks) {
  if (blocks < 2000) throw std::invalid_argument("FullShape needs 2000 blocks");
  GenShape s;
  s.blocks = blocks;
  s.index_pieces = 3;
  s.corimg_blocks = 4;
  s.label = "FULLSHAPE";
  s.dirs = {"[1,1]", "[1,2]", "[200,200]"};
  std::vector<GenFile>& f = s.files;
  // [1,1]: text and binary files of every ending.
  f.push_back(GenFile("[1,1]", "README", "TXT").Text({"A README FILE", "", "ODD", "EVEN", "LAST LINE."}));
  f.push_back(GenFile("[1,1]", "LONG", "TXT").Text(Lines(300, 1)).Created("01JAN99", "235959"));
  f.push_back(GenFile("[1,1]", "NOSPAN", "TXT").Text(Lines(60, 2)).NoSpan());
  // Three full blocks whose end of file is written as block 3, byte 512 instead of block 4, byte
  // 0.
  f.push_back(GenFile("[1,1]", "EXACT", "DAT").Data(Pattern(3 * kBlock, 1)).EndAt512());
  f.push_back(GenFile("[1,1]", "ODD", "BIN").Data(Pattern(1300, 2)));
  f.push_back(GenFile("[1,1]", "EMPTY", "DAT"));
  f.push_back(GenFile("[1,1]", "TASK", "TSK").Data(Pattern(20 * kBlock, 3)).Contiguous());
  f.push_back(GenFile("[1,1]", "LOCKED", "DAT").Data(Pattern(700, 4)).Locked());
  // 1034 bytes use 3 blocks, and 5 more are allocated past the end of file.
  f.push_back(GenFile("[1,1]", "PREALL", "DAT").Data(Pattern(2 * kBlock + 10, 5)).Extra(5));
  f.push_back(GenFile("[1,1]", "HIBKZERO", "DAT").Data(Pattern(4 * kBlock, 6)).HibkZero());
  for (uint16_t v = 1; v <= 3; ++v)
    f.push_back(GenFile("[1,1]", "NOTE", "TXT", v).Text({"VERSION " + std::to_string(v)}));
  // [1,2]: fragmented files, extension headers, and enough files for a
  // directory of several blocks.
  f.push_back(GenFile("[1,2]", "FRAG", "DAT").Data(Pattern(40 * kBlock, 7)).Pieces(20));
  // At factor 1 each block is a piece: 230 pointers fill three headers with 102, 102 and 26. The
  // missing 100 bytes leave the last block partly used.
  f.push_back(GenFile("[1,2]", "CHAIN", "DAT").Data(Pattern(230 * kBlock - 100, 8)).Pieces(230));
  // A low limit per header forces a chain on a small file: 7 pointers go 3, 3 and 1.
  f.push_back(GenFile("[1,2]", "SHORTCHN", "TXT").Text(Lines(80, 3)).Pieces(7).PerHeader(3));
  // One contiguous run that still needs three pointers, as one pointer holds at most 256 blocks.
  f.push_back(GenFile("[1,2]", "BIG", "DAT").Data(Pattern(600 * kBlock, 9)).Contiguous());
  // With the four files above this makes 44 entries, more than the 32 of one directory block.
  for (int i = 1; i <= 40; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%03d", i);
    f.push_back(GenFile("[1,2]", name, "TXT").Text({"FILE " + std::to_string(i)}));
  }
  s.stale.push_back({"[200,200]", "GONE", "TXT", 1});
  // Files numbered into the second and third index bitmap blocks.
  if (blocks >= 16000) {
    // Gives an index bitmap of 3 blocks. Numbers 4097 to 8192 fall into the second and those from
    // 8193 into the third. The index file must reach header 8300, hence the larger volume.
    s.fmax = 8500;
    f.push_back(GenFile("[200,200]", "NUM4100", "TXT").Text(Lines(5, 4)).Number(4100));
    f.push_back(GenFile("[200,200]", "NUM8300", "DAT").Data(Pattern(3 * kBlock, 10)).Number(8300));
  }
  // Block numbers past 16 bits: a file whose first piece spans LBN 65535
  // and 65536, and one at the far end of the volume.
  if (blocks > 70000) {
    // At factor 1 the pieces have 50 blocks each, so the first covers 65530 to 65579.
    f.push_back(GenFile("[200,200]", "HIGH", "DAT").Data(Pattern(300 * kBlock, 11)).Pieces(6).At(65530));
    f.push_back(GenFile("[200,200]", "FAREND", "TXT").Text(Lines(100, 5)).At(blocks - 2000));
  }
  f.push_back(GenFile("[200,200]", "LAST", "TXT").Text({"THE LAST FILE"}));
  return s;
}

}  // namespace quillon
