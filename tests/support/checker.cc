#include "tests/support/checker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "volume/layout.h"

namespace quillon {
namespace {

using Block = std::array<uint8_t, 512>;

// The storage control block beyond the one-bitmap-block case: after the
// byte count of bitmap blocks n come n pairs of words (free count and free
// pointer of each bitmap block) and then the volume size as a double word,
// high word first.  From 127 bitmap blocks on the pairs are left out and
// the size stands at offset 4.
constexpr int kScbPairs = 4;
constexpr int kScbPairBytes = 4;
constexpr int kScbNoPairs = 127;

// One bitmap block of 512 bytes holds 512 * 8 = 4096 bits.
constexpr int64_t kBitsPerBlock = 4096;
constexpr int kFixedHeaders = 16;  // headers 1 to 16 follow the index bitmap
constexpr int64_t kLow16Limit = 65536;
constexpr int kEndOfBlock = 512;   // first free byte of a full last block
constexpr uint16_t kDirType = 0x1A7A;  // RAD-50 "DIR"

// A run of count consecutive blocks that starts at lbn.
struct Extent {
  int64_t lbn;
  int64_t count;
};

// One file header in decoded form. A header that continues another file's map keeps its own
// pointers in map, while the joined list goes into full of the first header only.
struct Header {
  bool ok = false;  // good checksum, readable map
  uint16_t fseq = 0;
  uint16_t ident[5] = {};  // name (3 words), type, version
  uint8_t ucha = 0;
  uint8_t rtyp = 0;
  std::string crdt, crti;
  int64_t hibk = 0, efbk = 0, ffby = 0;
  uint16_t efnu = 0, efsq = 0;
  uint8_t esqn = 0;
  std::vector<Extent> map;   // this header's own pointers
  int64_t chain_of = 0;      // file whose chain holds this header (its own number for a first header)
  std::vector<Extent> full;  // first headers: the map along the whole chain
};

// Words are stored low byte first: the bytes 34 12 (hex) read as 0x1234.
int W(const uint8_t* p, int off) { return p[off] | (p[off + 1] << 8); }
// A double word stored high word first.
int64_t DW(const uint8_t* p, int off) { return (int64_t{W(p, off)} << 16) | W(p, off + 2); }
int Sum(const uint8_t* p, int words) {
  int s = 0;
  for (int i = 0; i < words; ++i) s = (s + W(p, 2 * i)) & 0xFFFF;
  return s;
}
// The text of RAD-50 words p[0 .. n - 1], cut at its first blank.
std::string Rad50(const uint8_t* p, int n) {
  // A character's position is its code. The colon at position 40 keeps the index in range: v /
  // 1600 reaches 40 for words from 64000 to 65535, which no valid text produces.
  static const char kSet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$. 0123456789:";
  std::string s;
  for (int i = 0; i < n; ++i) {
    const int v = W(p, 2 * i);
    for (int d : {v / 1600, v / 40 % 40, v % 40}) s += kSet[d];
  }
  // Without a blank, find returns npos and substr keeps the whole text.
  return s.substr(0, s.find(' '));
}
// Bits count from the low end of each byte, so j = 10 is bit 2 of byte 1. There is no range check:
// j must stay below eight times the size of the vector.
bool Bit(const std::vector<uint8_t>& bits, int64_t j) {
  return (bits[static_cast<size_t>(j / 8)] >> (j % 8)) & 1;
}
int64_t Total(const std::vector<Extent>& map) {
  int64_t t = 0;
  for (const Extent& e : map) t += e.count;
  return t;
}
// The LBN of virtual block v (from 1), or -1.
int64_t MapVbn(const std::vector<Extent>& map, int64_t v) {
  int64_t c = 0;
  for (const Extent& e : map) {
    // With the map {100,3},{200,5} and v = 5, the first extent covers blocks 1 to 3, so c is 3 and
    // the result is 200 + (5 - 3) - 1 = 201.
    if (c + e.count >= v) return e.lbn + (v - c) - 1;
    c += e.count;
  }
  return -1;
}

class Checker {
 public:
  Checker(int64_t image_blocks, const BlockReader& read, CheckOptions options)
      : image_blocks_(image_blocks), read_(read), opt_(options) {}

  VolumeReport Run() {
    if (!CheckHome()) return std::move(r_);
    if (!LoadIndexMap()) return std::move(r_);
    LoadBitmaps();
    // LoadIndexMap can report a misplaced header and still return true, so the list itself is
    // tested here. The later stages index vectors by file and block numbers and need the sizes
    // verified up to this point.
    if (!r_.problems.empty()) return std::move(r_);
    LoadHeaders();
    FollowChains();
    CheckFiles();
    CheckBitmap();
    CheckDirectories();
    return std::move(r_);
  }

 private:
  // The range test comes before the cast to unsigned, so the -1 that a failed map lookup gives is
  // refused instead of turning into a huge block number.
  bool Read(int64_t lbn, Block* b) {
    return lbn >= 0 && lbn < image_blocks_ && read_(static_cast<uint32_t>(lbn), b->data());
  }

  // Arguments are widened to long long, so each placeholder in fmt must be %lld. Without arguments
  // the text is stored unformatted; formatted text is cut at 199 characters.
  template <typename... A>
  void Problem(const char* fmt, A... a) {
    if constexpr (sizeof...(a) == 0) {
      r_.problems.push_back(fmt);
    } else {
      char s[200];
      std::snprintf(s, sizeof s, fmt, static_cast<long long>(a)...);
      r_.problems.push_back(s);
    }
  }

  bool CheckHome() {
    Block home;
    if (!Read(kHomeLbn, &home)) {
      Problem("image too small for a home block");
      return false;
    }
    const uint8_t* h = home.data();
    if (Sum(h, home::kChk1Words) != W(h, home::kChk1)) Problem("home block: first checksum wrong");
    if (Sum(h, home::kChk2Words) != W(h, home::kChk2)) Problem("home block: second checksum wrong");
    // These two values locate the index bitmap and the headers behind it; all later header lookups
    // are computed from them.
    ibsz_ = W(h, home::kIbsz);
    iblb_ = DW(h, home::kIblbHi);
    r_.fmax = W(h, home::kFmax);
    r_.ibsz = ibsz_;
    r_.cluster = W(h, home::kSbcl);
    if (ibsz_ < 1 || (opt_.program_habits && ibsz_ > home::kMaxIbsz))
      Problem("home block: index bitmap size %lld", ibsz_);
    else if (r_.fmax > ibsz_ * kBitsPerBlock)
      Problem("home block: %lld files do not fit an index bitmap of %lld blocks", r_.fmax, ibsz_);
    // The cluster factor is a divisor in LoadBitmaps, so zero has to stop the run here.
    if (r_.cluster < 1) Problem("home block: cluster factor 0");
    return r_.problems.empty();
  }

  // Reads the map area of header block h (file f) into *map; false when it
  // cannot be read.
  bool ReadMap(const uint8_t* h, std::vector<Extent>* map, int64_t f) {
    // The count is in words and a pointer takes two, so it must be even; use = 6 means three
    // pointers.
    const int use = h[hdr::kUse];
    if (use % 2 != 0 || use > hdr::kMapWords) {
      Problem("file %lld: map words in use %lld", f, use);
      return false;
    }
    // The format bytes matter only when there are pointers to decode; an empty map is accepted
    // whatever they hold.
    if (use > 0 && (h[hdr::kCtsz] != 1 || h[hdr::kLbsz] != 3)) {
      Problem("file %lld: retrieval pointers of format %lld,%lld", f, h[hdr::kCtsz], h[hdr::kLbsz]);
      return false;
    }
    for (int i = 0; i < use / 2; ++i) {
      const uint8_t* p = h + hdr::kMap + hdr::kPointerBytes * i;
      // The block count is stored less one, so a count byte of 0 means 1 block and 255 means 256.
      // The LBN has 24 bits: high byte 1 with low word 2 gives 65538.
      map->push_back({(int64_t{p[hdr::kPtrLbnHigh]} << 16) | W(p, hdr::kPtrLbn), p[hdr::kPtrCount] + 1});
    }
    return true;
  }

  // The LBN of the header of file f, or -1 when the index file does not
  // hold it.  Headers 1 to 16 stand at fixed places after the index
  // bitmap; the others are found through the index file's map.
  int64_t HeaderLbn(int64_t f) const {
    // The boot block, the home block and ibsz_ bitmap blocks come first in the index file. With a
    // one-block bitmap, header 1 is therefore virtual block 4 and header 17 is virtual block 20.
    const int64_t v = ibsz_ + 2 + f;
    if (v > Total(index_map_)) return -1;
    return f <= kFixedHeaders ? iblb_ + ibsz_ + f - 1 : MapVbn(index_map_, v);
  }

  // The index file's map, along its own extension headers, which are
  // found through the part of the map already known.
  bool LoadIndexMap() {
    Block b;
    if (!Read(iblb_ + ibsz_, &b) || Sum(b.data(), hdr::kCksmWords) != W(b.data(), hdr::kCksm)) {
      Problem("index file header unreadable or checksum wrong");
      return false;
    }
    if (!ReadMap(b.data(), &index_map_, kIndexFileNumber)) return false;
    // Starting with the index file's own number makes a chain that leads back to its first header
    // fail at the insert below, which also ends any other loop.
    std::set<int64_t> seen = {kIndexFileNumber};
    // The step expression reads the link from b, which by then holds the extension header read in
    // the body.
    for (int64_t next = W(b.data(), hdr::kEfnu); next != 0; next = W(b.data(), hdr::kEfnu)) {
      const int64_t v = ibsz_ + 2 + next;
      // An extension header numbered above 16 must lie in the part of the index file that the
      // pointers collected so far describe, otherwise MapVbn gives -1 and the chain is unusable.
      const int64_t lbn = next <= kFixedHeaders ? iblb_ + ibsz_ + next - 1 : MapVbn(index_map_, v);
      if (!seen.insert(next).second || lbn < 0 || !Read(lbn, &b) ||
          Sum(b.data(), hdr::kCksmWords) != W(b.data(), hdr::kCksm)) {
        Problem("index file: extension header %lld unusable", next);
        return false;
      }
      if (!ReadMap(b.data(), &index_map_, next)) return false;
    }
    // Boot block, home block and index bitmap are the first virtual blocks.
    bool start_ok = Total(index_map_) >= ibsz_ + 3 && MapVbn(index_map_, 1) == 0 && MapVbn(index_map_, 2) == 1;
    // The bitmap blocks must follow one another from iblb_: with ibsz_ = 2, virtual blocks 3 and 4
    // have to be at iblb_ and iblb_ + 1.
    for (int64_t v = 3; start_ok && v <= ibsz_ + 2; ++v) start_ok = MapVbn(index_map_, v) == iblb_ + v - 3;
    if (!start_ok) {
      Problem("index file map does not start with boot, home and bitmap blocks");
      return false;
    }
    // HeaderLbn computes the place of these headers without the map, so the map has to agree with
    // that arithmetic. An index file too short for all 16 ends the loop without a problem.
    for (int64_t f = 1; f <= kFixedHeaders; ++f) {
      const int64_t v = ibsz_ + 2 + f;
      if (v > Total(index_map_)) break;
      if (MapVbn(index_map_, v) != iblb_ + ibsz_ + f - 1)
        Problem("index file map: header %lld is not at LBN %lld", f, iblb_ + ibsz_ + f - 1);
    }
    // Counts physically separate pieces, not pointers: {10,4},{14,2} is one run because the second
    // extent starts where the first ends.
    for (size_t i = 0; i < index_map_.size(); ++i)
      if (i == 0 || index_map_[i - 1].lbn + index_map_[i - 1].count != index_map_[i].lbn) ++r_.index_runs;
    return true;
  }

  // A header with its chain, for the reserved files needed before all
  // headers are read: the first header and its extensions through HeaderLbn.
  bool ReadFileMap(int64_t f, std::vector<Extent>* map) {
    // File numbers already visited; a repeated one means a loop in the chain and makes the map
    // unusable.
    std::set<int64_t> seen;
    for (int64_t next = f; next != 0;) {
      Block b;
      const int64_t lbn = HeaderLbn(next);
      if (!seen.insert(next).second || lbn < 0 || !Read(lbn, &b) ||
          Sum(b.data(), hdr::kCksmWords) != W(b.data(), hdr::kCksm) || !ReadMap(b.data(), map, f))
        return false;
      next = W(b.data(), hdr::kEfnu);
    }
    return true;
  }

  void LoadBitmaps() {
    // The index bitmap: as many blocks as the maximum number of files needs.
    int64_t nib = (r_.fmax + kBitsPerBlock - 1) / kBitsPerBlock;
    if (nib < 1) nib = 1;
    for (int64_t i = 0; i < nib; ++i) {
      Block b;
      if (!Read(iblb_ + i, &b)) {
        Problem("index bitmap outside the image");
        return;
      }
      ibitmap_.insert(ibitmap_.end(), b.begin(), b.end());
    }
    std::vector<Extent> m;
    if (!ReadFileMap(kBitmapFileNumber, &m)) {
      Problem("bitmap file header unreadable");
      return;
    }
    Block scb;
    if (MapVbn(m, scb::kVbn) < 0 || !Read(MapVbn(m, scb::kVbn), &scb)) {
      Problem("bitmap file has fewer than 2 blocks");
      return;
    }
    // A count byte of 1 to 255 counts the bitmap blocks (from 127 on
    // without pairs); 0 stands for 256 or more, which the word at offset 8
    // and the size give.
    const int64_t count = scb[scb::kBitmapBlocks];
    const bool pairs = count > 0 && count < kScbNoPairs;
    r_.blocks = pairs ? DW(scb.data(), kScbPairs + kScbPairBytes * static_cast<int>(count))
                      : DW(scb.data(), kScbPairs);
    if (r_.blocks < 1 || r_.blocks > image_blocks_) {
      Problem("storage control block: volume size %lld for an image of %lld blocks", r_.blocks, image_blocks_);
      return;
    }
    const int64_t clusters = (r_.blocks + r_.cluster - 1) / r_.cluster;
    const int64_t need = (clusters + kBitsPerBlock - 1) / kBitsPerBlock;
    const int64_t n = pairs ? count : need;
    r_.bitmap_blocks = n;
    const bool wide = need >= 256 && count == 0 && W(scb.data(), 8) == need;
    if (n != need || (count != n && !wide) || (!pairs && n < kScbNoPairs)) {
      Problem("storage control block: %lld bitmap blocks for a volume of %lld blocks", n, r_.blocks);
      return;
    }
    for (int64_t v = scb::kBitmapVbn; v <= n + 1; ++v) {
      Block b;
      if (MapVbn(m, v) < 0 || !Read(MapVbn(m, v), &b)) {
        Problem("bitmap file has fewer than %lld blocks", n + 1);
        return;
      }
      sbitmap_.insert(sbitmap_.end(), b.begin(), b.end());
    }
  }

  // Every header the index bitmap marks in use, and every free one that
  // still looks like a live header of its number.
  void LoadHeaders() {
    // File f has bit f - 1, because file numbers start at 1.
    for (int64_t f = 1; f <= r_.fmax; ++f) {
      const bool used = Bit(ibitmap_, f - 1);
      if (used) ++r_.used_headers;
      const int64_t lbn = HeaderLbn(f);
      Block b;
      // The index file may be shorter than the maximum number of files allows, so a missing header
      // is a problem only when its bit is set.
      if (lbn < 0) {
        if (used) Problem("file %lld: in use but its header is not in the index file", f);
        continue;
      }
      if (!Read(lbn, &b)) {
        if (used) Problem("file %lld: header unreadable (LBN %lld)", f, lbn);
        continue;
      }
      const uint8_t* h = b.data();
      if (!used) {
        // A deleted header may keep old contents. By default it is reported only if its checksum
        // still holds and it carries its own number; with program_habits any number other than 0
        // is reported.
        const bool live = Sum(h, hdr::kCksmWords) == W(h, hdr::kCksm) && W(h, hdr::kFnum) == f;
        if (opt_.program_habits ? W(h, hdr::kFnum) != 0 : live)
          Problem("file %lld: free but header carries file number %lld", f, W(h, hdr::kFnum));
        continue;
      }
      LoadHeader(f, h);
    }
    // The bitmap is loaded in whole blocks, so it can hold bits beyond the last permitted file
    // number.
    for (int64_t j = r_.fmax; j < static_cast<int64_t>(ibitmap_.size()) * 8; ++j)
      if (Bit(ibitmap_, j)) Problem("index bitmap: bit of file %lld set past the maximum %lld", j + 1, r_.fmax);
  }

  // A header with a bad checksum gets no entry in headers_, so links and directory entries that
  // lead to it are reported as not in use. A wrong file number is reported, but the header is
  // still stored under f, its place in the index file.
  void LoadHeader(int64_t f, const uint8_t* h) {
    if (Sum(h, hdr::kCksmWords) != W(h, hdr::kCksm)) {
      Problem("file %lld: header checksum wrong", f);
      return;
    }
    if (W(h, hdr::kFnum) != f) Problem("file %lld: header carries file number %lld", f, W(h, hdr::kFnum));
    Header& hd = headers_[f];
    hd.fseq = static_cast<uint16_t>(W(h, hdr::kFseq));
    for (int k = 0; k < 5; ++k) hd.ident[k] = static_cast<uint16_t>(W(h, hdr::kFnam + 2 * k));
    hd.ucha = h[hdr::kUcha];
    hd.rtyp = h[hdr::kRtyp];
    hd.crdt.assign(reinterpret_cast<const char*>(h) + hdr::kCrdt, hdr::kCrdtSize);
    hd.crti.assign(reinterpret_cast<const char*>(h) + hdr::kCrti, hdr::kCrtiSize);
    hd.hibk = DW(h, hdr::kHibkHi);
    hd.efbk = DW(h, hdr::kEfbkHi);
    hd.ffby = W(h, hdr::kFfby);
    hd.efnu = static_cast<uint16_t>(W(h, hdr::kEfnu));
    hd.efsq = static_cast<uint16_t>(W(h, hdr::kEfsq));
    hd.esqn = h[hdr::kEsqn];
    // Set last, from the result of ReadMap: a header with an unreadable map stays in headers_ but
    // the later stages leave it out.
    hd.ok = ReadMap(h, &hd.map, f);
  }

  // Joins each file's map along its extension headers: each names the next
  // by file number and sequence number, and their segment numbers count up
  // from 0 in the first header.
  void FollowChains() {
    for (auto& [f, hd] : headers_) {
      // Chains start only at segment 0. Extension headers are reached through their first header,
      // and those left over are reported after this loop.
      if (!hd.ok || hd.esqn != 0) continue;
      hd.chain_of = f;
      hd.full = hd.map;
      std::set<int64_t> seen = {f};
      int64_t segment = 0;
      for (const Header* cur = &hd; cur->efnu != 0;) {
        const int64_t next = cur->efnu;
        auto it = headers_.find(next);
        if (seen.count(next)) {
          Problem("file %lld: extension chain loops back to header %lld", f, next);
          break;
        }
        if (it == headers_.end() || !it->second.ok) {
          Problem("file %lld: extension header %lld is not in use", f, next);
          break;
        }
        Header& ext = it->second;
        if (ext.fseq != cur->efsq) {
          Problem("file %lld: extension header %lld has sequence %lld, not %lld", f, next, ext.fseq, cur->efsq);
          break;
        }
        // This also keeps the first header of another file out of the chain, since its segment
        // number 0 can never equal segment + 1.
        if (ext.esqn != segment + 1) {
          Problem("file %lld: extension header %lld has segment %lld, not %lld", f, next, ext.esqn, segment + 1);
          break;
        }
        // An extension header belongs to one chain. The first file to reach it, in order of file
        // number, keeps it; after a break the file's full map holds just the part joined so far.
        if (ext.chain_of != 0) {
          Problem("file %lld: extension header %lld also continues file %lld", f, next, ext.chain_of);
          break;
        }
        ext.chain_of = f;
        hd.full.insert(hd.full.end(), ext.map.begin(), ext.map.end());
        ++r_.extension_headers;
        seen.insert(next);
        ++segment;
        cur = &ext;
      }
    }
    for (const auto& [f, hd] : headers_)
      if (hd.ok && hd.esqn != 0 && hd.chain_of == 0) Problem("file %lld: extension header no chain reaches", f);
  }

  void CheckFiles() {
    // One slot per block of the volume, filled by CheckFile and read by CheckBitmap; the files
    // must therefore all be done before the bitmap is compared.
    owner_.assign(static_cast<size_t>(r_.blocks), 0);
    for (const auto& [f, hd] : headers_)
      if (hd.ok && hd.chain_of == f) CheckFile(f, hd);
  }

  void CheckFile(int64_t f, const Header& hd) {
    const std::vector<Extent>& map = hd.full;
    const bool contiguous = hd.ucha & hdr::kContiguous;
    bool high = false;
    for (size_t i = 0; i < map.size(); ++i) {
      const Extent& e = map[i];
      // Skipping the pointer keeps the index into owner_ within the volume.
      if (e.lbn + e.count > r_.blocks) {
        Problem("file %lld: pointer %lld runs past the volume (LBN %lld)", f, i, e.lbn);
        continue;
      }
      // True as soon as a block number needs more than 16 bits: an extent that ends with block
      // 65535 does not count, one that includes block 65536 does.
      high = high || e.lbn + e.count > kLow16Limit;
      for (int64_t b = e.lbn; b < e.lbn + e.count; ++b) {
        uint32_t& o = owner_[static_cast<size_t>(b)];
        // The later file takes the block over, so a third claim names the second file. A file
        // whose own pointers overlap is reported with the same number twice.
        if (o != 0) Problem("block %lld claimed by files %lld and %lld", b, o, f);
        o = static_cast<uint32_t>(f);
      }
      if (contiguous && i > 0 && map[i - 1].lbn + map[i - 1].count != e.lbn)
        Problem("file %lld: contiguous but pointer %lld is not adjacent", f, i);
    }
    const int64_t total = Total(map);
    if (high) ++r_.high_files;
    if (hd.ffby == kEndOfBlock) ++r_.ends_at_512;
    if (hd.hibk == 0 && total > 0) ++r_.hibk_zero;
    if (f <= kLastReservedFile) return;  // RSX leaves their fields as initialisation made them
    const bool habits = opt_.program_habits;
    // A highest block of 0 is accepted as not filled in unless program_habits asks for the exact
    // total.
    if (hd.hibk != total && (habits || hd.hibk != 0))
      Problem("file %lld: highest block %lld but the map holds %lld", f, hd.hibk, total);
    const int64_t efbk = hd.efbk, ffby = hd.ffby;
    const int64_t last_byte = habits ? kEndOfBlock - 1 : kEndOfBlock;
    // For a file of 5 blocks, (0, 0) means no data, (5, 100) ends after 100 bytes of block 5 and
    // (6, 0) fills all five. (5, 512) says the same as (6, 0) and passes only without
    // program_habits.
    const bool eof_ok = (efbk == 0 && ffby == 0) || (efbk >= 1 && efbk <= total && ffby <= last_byte) ||
                        (efbk == total + 1 && ffby == 0);
    if (!eof_ok) Problem("file %lld: end of file (%lld, %lld) does not fit its allocation", f, efbk, ffby);
    if (!habits) return;
    // The last block with data: (6, 0) gives 5, (5, 100) gives 5 and (0, 0) gives 0. Blocks beyond
    // it are surplus, which is tolerated for directories.
    const int64_t ltbk = ffby == 0 && efbk > 0 ? efbk - 1 : efbk;
    const bool dir = hd.ident[3] == kDirType;
    if (!dir && eof_ok && total > ltbk) Problem("file %lld: keeps %lld blocks past its data", f, total - ltbk);
    if (map.size() == 1 && !contiguous) Problem("file %lld: one pointer but not marked contiguous", f);
    if (map.empty() && contiguous) Problem("file %lld: no blocks but marked contiguous", f);
  }

  // One bit per cluster of `cluster` blocks: set means free.  A cluster is
  // in use when a file owns any of its blocks.
  void CheckBitmap() {
    const int64_t c = r_.cluster;
    const int64_t clusters = (r_.blocks + c - 1) / c;
    for (int64_t j = 0; j < static_cast<int64_t>(sbitmap_.size()) * 8; ++j) {
      const bool is_free = Bit(sbitmap_, j);
      const int64_t first = j * c;
      // The last bitmap block usually has more bits than the volume has clusters; the surplus bits
      // must be clear, that is, marked in use.
      if (j >= clusters) {
        if (is_free) Problem("storage bitmap: block %lld past the volume marked free", first);
        continue;
      }
      // The last cluster can be cut short by the end of the volume: with 10 blocks and cluster
      // factor 3, cluster 3 covers block 9 alone. Only real blocks count as free.
      const int64_t end = first + c < r_.blocks ? first + c : r_.blocks;
      int64_t owned = -1;
      for (int64_t b = first; b < end && owned < 0; ++b)
        if (owner_[static_cast<size_t>(b)] != 0) owned = b;
      if (is_free) r_.free_blocks += end - first;
      if (is_free && owned >= 0)
        Problem("block %lld of file %lld marked free", owned, owner_[static_cast<size_t>(owned)]);
      if (!is_free && owned < 0) Problem("block %lld marked in use but no file owns it", first);
    }
  }

  // The entries before the end of file of directory file d.
  void CheckDirectory(int64_t d, bool is_mfd) {
    // The caller must pass a number already found in headers_, because operator[] would otherwise
    // create an empty header.
    const Header& dh = headers_[d];
    const int64_t efbk = dh.efbk, ffby = dh.ffby;
    if (ffby % 16 != 0) Problem("directory %lld: first free byte %lld not on an entry", d, ffby);
    int64_t vbn = 0;
    for (const Extent& e : dh.full) {
      for (int64_t i = 0; i < e.count; ++i) {
        ++vbn;
        // With ffby = 0 the data ends with the block before efbk, so block efbk itself is not
        // read.
        if (vbn > efbk || (vbn == efbk && ffby == 0)) return;
        Block blk;
        if (!Read(e.lbn + i, &blk)) continue;
        // Entries are 16 bytes long, 32 to a block. In the last block ffby = 48 leaves three; ffby
        // = 512 means a full block.
        const int64_t entries = vbn == efbk && ffby < kEndOfBlock ? ffby / 16 : 32;
        for (int64_t j = 0; j < entries; ++j) CheckEntry(d, is_mfd, blk.data() + 16 * j);
      }
    }
  }

  void CheckEntry(int64_t d, bool is_mfd, const uint8_t* e) {
    const int64_t f = W(e, dirent::kFnum);
    // File number 0 marks an empty slot.
    if (f == 0) return;
    // The header is read from the volume again because headers_ has no entry for a free one.
    if (opt_.stale_entries && f <= r_.fmax) {
      // Left behind by a deleted file: its header slot now carries another
      // file number (0 when free) or another sequence number.
      const int64_t lbn = HeaderLbn(f);
      Block b;
      if (lbn >= 0 && Read(lbn, &b) &&
          (W(b.data(), hdr::kFnum) != f || W(b.data(), hdr::kFseq) != W(e, dirent::kFseq)))
        return;
    }
    // Counted before the header is verified but after stale entries are dropped, so those do not
    // add to a file's names.
    ++named_[f];
    auto it = headers_.find(f);
    if (it == headers_.end() || !it->second.ok) {
      Problem("directory %lld names file %lld, which is not in use", d, f);
      return;
    }
    const Header& h = it->second;
    if (h.chain_of != f) {
      Problem("directory %lld names file %lld, an extension header", d, f);
      return;
    }
    if (W(e, dirent::kFseq) != h.fseq)
      Problem("directory %lld: entry of file %lld has sequence %lld", d, f, W(e, dirent::kFseq));
    // Compares three name words and the type word separately, so an entry that differs in two
    // words gives two problems.
    for (int k = 0; k < 4; ++k)
      if (W(e, dirent::kFnam + 2 * k) != h.ident[k])
        Problem("directory %lld: entry of file %lld differs from its header in name or type", d, f);
    if (W(e, dirent::kFver) != h.ident[4])
      Problem("directory %lld: entry of file %lld has version %lld", d, f, W(e, dirent::kFver));
    // The master directory's entry for itself is left out, or it would be walked twice. The set
    // does the same for a directory listed under several names; the first one is kept.
    if (is_mfd && f != kMfdFileNumber && W(e, dirent::kFtyp) == kDirType && W(e, dirent::kFver) == 1 &&
        !user_dirs_.count(f)) {
      user_dirs_.insert(f);
      dir_order_.push_back(f);
      dir_names_[f] = Rad50(e + dirent::kFnam, 3);
    }
    CheckedEntry c;
    // The name is already known: the master directory got its own before the walk, and user
    // directories got theirs when the master directory was read.
    c.dir = dir_names_[d];
    c.name = Rad50(e + dirent::kFnam, 3) + "." + Rad50(e + dirent::kFtyp, 1) + ";" +
             std::to_string(W(e, dirent::kFver));
    c.fnum = f;
    for (const Extent& x : h.full) c.extents.emplace_back(x.lbn, x.count);
    c.allocated = Total(h.full);
    c.efbk = h.efbk;
    c.ffby = h.ffby;
    c.ucha = h.ucha;
    c.rtyp = h.rtyp;
    c.crdt = h.crdt;
    c.crti = h.crti;
    r_.entries.push_back(std::move(c));
  }

  void CheckDirectories() {
    if (!headers_.count(kMfdFileNumber) || headers_[kMfdFileNumber].chain_of != kMfdFileNumber) {
      Problem("master directory header unusable");
      return;
    }
    dir_names_[kMfdFileNumber] = "000000";
    CheckDirectory(kMfdFileNumber, true);
    // The list does not grow during this loop, because CheckEntry adds to it only when is_mfd is
    // true.
    for (int64_t d : dir_order_) CheckDirectory(d, false);
    if (!opt_.entries) return;
    for (const auto& [f, hd] : headers_) {
      if (!hd.ok || hd.chain_of != f) continue;
      // A file without any entry is a problem here; several entries for one file are a problem
      // only with program_habits.
      const int64_t n = named_.count(f) ? named_[f] : 0;
      if (n == 0 || (n > 1 && opt_.program_habits)) Problem("file %lld is named by %lld directory entries", f, n);
    }
  }

  const int64_t image_blocks_;
  // A reference, so the caller's reader must outlive the checker; CheckVolume finishes the run
  // within one statement.
  const BlockReader& read_;
  CheckOptions opt_;
  VolumeReport r_;
  int64_t ibsz_ = 0, iblb_ = 0;
  std::vector<Extent> index_map_;
  std::vector<uint8_t> ibitmap_;  // the index bitmap blocks that hold files 1 .. fmax
  std::vector<uint8_t> sbitmap_;  // all storage bitmap blocks
  std::vector<uint32_t> owner_;   // file that owns each block, 0 for none
  std::map<int64_t, Header> headers_;
  std::map<int64_t, int64_t> named_;
  std::set<int64_t> user_dirs_;
  std::vector<int64_t> dir_order_;  // user_dirs_ in MFD order
  std::map<int64_t, std::string> dir_names_;
};

}  // namespace

VolumeReport CheckVolume(uint32_t image_blocks, const BlockReader& read, CheckOptions options) {
  return Checker(image_blocks, read, options).Run();
}

VolumeReport CheckVolume(const std::vector<uint8_t>& image, CheckOptions options) {
  // Does no range check of its own: Checker::Read refuses numbers from image_blocks on, and the
  // division by 512 below drops a partial last block, so the copy stays inside the image.
  const BlockReader read = [&image](uint32_t lbn, uint8_t* block) {
    std::copy_n(image.begin() + 512 * static_cast<std::ptrdiff_t>(lbn), 512, block);
    return true;
  };
  return CheckVolume(static_cast<uint32_t>(image.size() / 512), read, options);
}

VolumeReport CheckVolumeFile(const std::string& path, CheckOptions options) {
  const int fd = open(path.c_str(), O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    // The descriptor is open here when fstat was the call that failed.
    if (fd >= 0) close(fd);
    VolumeReport r;
    r.problems.push_back("cannot open " + path);
    return r;
  }
  const BlockReader read = [fd](uint32_t lbn, uint8_t* block) {
    // A short read counts as a failed block. pread takes its own offset, so blocks can be read in
    // any order.
    return pread(fd, block, 512, static_cast<off_t>(lbn) * 512) == 512;
  };
  VolumeReport r = CheckVolume(static_cast<uint32_t>(st.st_size / 512), read, options);
  close(fd);
  return r;
}

// Joins the problems one to a line; a report without problems gives an empty string.
std::string Describe(const VolumeReport& r) {
  std::string s;
  for (const std::string& p : r.problems) s += p + "\n";
  return s;
}

}  // namespace quillon
