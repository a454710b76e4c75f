#include "tests/support/checker.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "volume/layout.h"

namespace quillon {
namespace {

struct Extent {
  int count;
  int lbn;
};

struct Header {
  bool ok = false;  // readable with a good checksum
  const uint8_t* h = nullptr;
  std::vector<Extent> map;
};

class Checker {
 public:
  Checker(const std::vector<uint8_t>& image, CheckOptions options) : img_(image), opt_(options) {}

  VolumeReport Run() {
    if (!CheckHome()) return std::move(r_);
    if (!LoadIndexMap()) return std::move(r_);
    LoadBitmaps();
    if (!r_.problems.empty()) return std::move(r_);
    CheckHeaders();
    CheckBitmap();
    CheckDirectories();
    return std::move(r_);
  }

 private:
  int Blocks() const { return static_cast<int>(img_.size() / 512); }
  const uint8_t* Blk(int lbn) const {
    return lbn >= 0 && lbn < Blocks() ? img_.data() + 512 * static_cast<size_t>(lbn) : nullptr;
  }
  static int W(const uint8_t* p, int off) { return p[off] | (p[off + 1] << 8); }
  static int Sum(const uint8_t* p, int words) {
    int s = 0;
    for (int i = 0; i < words; ++i) s = (s + W(p, 2 * i)) & 0xFFFF;
    return s;
  }
  void Problem(const char* fmt, int a = 0, int b = 0, int c = 0) {
    char s[200];
    std::snprintf(s, sizeof s, fmt, a, b, c);
    r_.problems.push_back(s);
  }

  bool CheckHome() {
    const uint8_t* home = Blk(kHomeLbn);
    if (!home) {
      Problem("image too small for a home block");
      return false;
    }
    if (Sum(home, home::kChk1Words) != W(home, home::kChk1)) Problem("home block: first checksum wrong");
    if (Sum(home, home::kChk2Words) != W(home, home::kChk2)) Problem("home block: second checksum wrong");
    ibsz_ = W(home, home::kIbsz);
    iblb_ = W(home, home::kIblb);
    r_.fmax = W(home, home::kFmax);
    if (ibsz_ < 1 || ibsz_ > home::kMaxIbsz) Problem("home block: index bitmap size %d", ibsz_);
    return r_.problems.empty();
  }

  // Reads a map area; false when it is malformed.
  bool ReadMap(const uint8_t* h, std::vector<Extent>* map, int fnum) {
    int use = h[hdr::kUse];
    if (use % 2 != 0 || use > hdr::kMapWords) {
      Problem("file %d: map words in use %d", fnum, use);
      return false;
    }
    for (int i = 0; i < use / 2; ++i) {
      const uint8_t* p = h + hdr::kMap + 4 * i;
      if (p[hdr::kPtrLbnHigh] != 0) Problem("file %d: pointer %d has high LBN bits", fnum, i);
      map->push_back({p[hdr::kPtrCount] + 1, W(p, hdr::kPtrLbn)});
    }
    return true;
  }

  // The header of file f through the index file's map (the first five
  // through the layout every volume of this design has).
  const uint8_t* HeaderBlock(int f) const {
    int v = ibsz_ + 2 + f;
    int c = 0;
    for (const Extent& e : index_map_) {
      if (c + e.count >= v) return Blk(e.lbn + (v - c) - 1);
      c += e.count;
    }
    return nullptr;
  }

  bool LoadIndexMap() {
    const uint8_t* h1 = Blk(iblb_ + ibsz_);
    if (!h1 || Sum(h1, hdr::kCksmWords) != W(h1, hdr::kCksm)) {
      Problem("index file header unreadable or checksum wrong");
      return false;
    }
    if (!ReadMap(h1, &index_map_, 1)) return false;
    // The index file must start with the boot and home blocks and continue
    // with the index bitmap.
    if (index_map_.size() < 3 || index_map_[0].lbn != 0 || index_map_[0].count != 1 ||
        index_map_[1].lbn != 1 || index_map_[1].count != 1 || index_map_[2].lbn != iblb_) {
      Problem("index file map does not start with boot, home and bitmap blocks");
      return false;
    }
    return true;
  }

  void LoadBitmaps() {
    ibitmap_ = Blk(iblb_);
    if (!ibitmap_) {
      Problem("index bitmap outside the image");
      return;
    }
    const uint8_t* h2 = HeaderBlock(kBitmapFileNumber);
    std::vector<Extent> m;
    if (!h2 || Sum(h2, hdr::kCksmWords) != W(h2, hdr::kCksm) || !ReadMap(h2, &m, 2)) {
      Problem("bitmap file header unreadable");
      return;
    }
    // VBN 1 and 2 of the bitmap file.
    std::vector<int> lbns;
    for (const Extent& e : m)
      for (int i = 0; i < e.count && lbns.size() < 2; ++i) lbns.push_back(e.lbn + i);
    if (lbns.size() < 2 || !Blk(lbns[0]) || !Blk(lbns[1])) {
      Problem("bitmap file has fewer than two blocks");
      return;
    }
    const uint8_t* scb = Blk(lbns[0]);
    sbitmap_ = Blk(lbns[1]);
    r_.blocks = W(scb, scb::kSize);
    if (scb[scb::kBitmapBlocks] != 1) Problem("storage control block: %d bitmap blocks", scb[3]);
    if (r_.blocks < 1 || r_.blocks > Blocks() || r_.blocks > kBitsPerBitmapBlock)
      Problem("storage control block: volume size %d for an image of %d blocks", r_.blocks, Blocks());
  }

  void CheckHeaders() {
    owner_.assign(r_.blocks, 0);
    int nfiles = r_.fmax < kBitsPerBitmapBlock ? r_.fmax : kBitsPerBitmapBlock;
    for (int f = 1; f <= kBitsPerBitmapBlock; ++f) {
      bool used = (W(ibitmap_, 2 * ((f - 1) / 16)) >> ((f - 1) % 16)) & 1;
      if (f > nfiles) {
        if (used) Problem("index bitmap: bit of file %d set past the maximum %d", f, r_.fmax);
        continue;
      }
      if (used) ++r_.used_headers;
      const uint8_t* h = HeaderBlock(f);
      if (!h) {
        if (used) Problem("file %d: in use but its header is not in the index file", f);
        continue;
      }
      if (!used) {
        if (W(h, hdr::kFnum) != 0) Problem("file %d: free but header carries file number %d", f, W(h, hdr::kFnum));
        continue;
      }
      CheckHeader(f, h);
    }
  }

  void CheckHeader(int f, const uint8_t* h) {
    if (Sum(h, hdr::kCksmWords) != W(h, hdr::kCksm)) {
      Problem("file %d: header checksum wrong", f);
      return;
    }
    if (W(h, hdr::kFnum) != f) Problem("file %d: header carries file number %d", f, W(h, hdr::kFnum));
    Header& hd = headers_[f];
    hd.h = h;
    if (!ReadMap(h, &hd.map, f)) return;
    hd.ok = true;
    int total = 0;
    for (size_t i = 0; i < hd.map.size(); ++i) {
      const Extent& e = hd.map[i];
      total += e.count;
      if (e.lbn + e.count > r_.blocks) {
        Problem("file %d: pointer %d runs past the volume (LBN %d)", f, static_cast<int>(i), e.lbn);
        continue;
      }
      for (int b = e.lbn; b < e.lbn + e.count; ++b) {
        if (owner_[b] != 0) Problem("block %d claimed by files %d and %d", b, owner_[b], f);
        owner_[b] = f;
      }
      if ((h[hdr::kUcha] & hdr::kContiguous) && i > 0 &&
          hd.map[i - 1].lbn + hd.map[i - 1].count != e.lbn)
        Problem("file %d: contiguous but pointer %d is not adjacent", f, static_cast<int>(i));
    }
    if (f <= kLastReservedFile) return;  // written by initialisation, fields fixed
    int hibk = W(h, hdr::kHibk), efbk = W(h, hdr::kEfbk), ffby = W(h, hdr::kFfby);
    if (hibk != total) Problem("file %d: highest block %d but the map holds %d", f, hibk, total);
    bool eof_ok = (efbk == 0 && ffby == 0) || (efbk >= 1 && efbk <= total && ffby < 512) ||
                  (efbk == total + 1 && ffby == 0);
    if (!eof_ok) Problem("file %d: end of file (%d, %d) does not fit its allocation", f, efbk, ffby);
    int ltbk = ffby == 0 && efbk > 0 ? efbk - 1 : efbk;
    bool dir = W(h, hdr::kFtyp) == kDirType;
    if (!dir && eof_ok && total > ltbk) Problem("file %d: keeps %d blocks past its data", f, total - ltbk);
    if (hd.map.size() == 1 && !(h[hdr::kUcha] & hdr::kContiguous))
      Problem("file %d: one pointer but not marked contiguous", f);
    if (hd.map.empty() && (h[hdr::kUcha] & hdr::kContiguous))
      Problem("file %d: no blocks but marked contiguous", f);
  }

  void CheckBitmap() {
    for (int b = 0; b < kBitsPerBitmapBlock; ++b) {
      bool is_free = (W(sbitmap_, 2 * (b / 16)) >> (b % 16)) & 1;
      if (b >= r_.blocks) {
        if (is_free) Problem("storage bitmap: block %d past the volume marked free", b);
        continue;
      }
      if (is_free) ++r_.free_blocks;
      if (is_free && owner_[b] != 0) Problem("block %d of file %d marked free", b, owner_[b]);
      if (!is_free && owner_[b] == 0) Problem("block %d marked in use but no file owns it", b);
    }
  }

  // The entries before the end of file of directory file d.
  void CheckDirectory(int d, bool is_mfd) {
    const Header& dh = headers_[d];
    int efbk = W(dh.h, hdr::kEfbk), ffby = W(dh.h, hdr::kFfby);
    if (ffby % 16 != 0) Problem("directory %d: first free byte %d not on an entry", d, ffby);
    int vbn = 0;
    for (const Extent& e : dh.map) {
      for (int i = 0; i < e.count; ++i) {
        ++vbn;
        if (vbn > efbk || (vbn == efbk && ffby == 0)) return;
        const uint8_t* blk = Blk(e.lbn + i);
        int entries = vbn == efbk ? ffby / 16 : 32;
        for (int j = 0; j < entries && blk; ++j) CheckEntry(d, is_mfd, blk + 16 * j);
      }
    }
  }

  void CheckEntry(int d, bool is_mfd, const uint8_t* e) {
    int f = W(e, dirent::kFnum);
    if (f == 0) return;
    if (opt_.stale_entries && f <= r_.fmax) {
      const uint8_t* h = HeaderBlock(f);
      if (h && (W(h, hdr::kFnum) != f || W(h, hdr::kFseq) != W(e, dirent::kFseq))) return;
    }
    ++named_[f];
    auto it = headers_.find(f);
    if (it == headers_.end() || !it->second.ok) {
      Problem("directory %d names file %d, which is not in use", d, f);
      return;
    }
    const uint8_t* h = it->second.h;
    if (W(e, dirent::kFseq) != W(h, hdr::kFseq))
      Problem("directory %d: entry of file %d has sequence %d", d, f, W(e, dirent::kFseq));
    for (int k = 0; k < 8; k += 2)
      if (W(e, dirent::kFnam + k) != W(h, hdr::kFnam + k))
        Problem("directory %d: entry of file %d differs from its header in name or type", d, f);
    if (W(e, dirent::kFver) != W(h, hdr::kFver))
      Problem("directory %d: entry of file %d has version %d", d, f, W(e, dirent::kFver));
    if (is_mfd && f != kMfdFileNumber && W(e, dirent::kFtyp) == kDirType && W(e, dirent::kFver) == 1)
      user_dirs_.insert(f);
  }

  void CheckDirectories() {
    if (!headers_.count(kMfdFileNumber) || !headers_[kMfdFileNumber].ok) {
      Problem("master directory header unusable");
      return;
    }
    CheckDirectory(kMfdFileNumber, true);
    for (int d : user_dirs_) CheckDirectory(d, false);
    for (const auto& [f, hd] : headers_) {
      if (!hd.ok || !opt_.entries) continue;
      int n = named_.count(f) ? named_[f] : 0;
      if (n != 1) Problem("file %d is named by %d directory entries", f, n);
    }
  }

  static constexpr int kDirType = 0x1A7A;  // RAD-50 "DIR"

  const std::vector<uint8_t>& img_;
  CheckOptions opt_;
  VolumeReport r_;
  int ibsz_ = 0, iblb_ = 0;
  std::vector<Extent> index_map_;
  const uint8_t* ibitmap_ = nullptr;
  const uint8_t* sbitmap_ = nullptr;
  std::vector<int> owner_;
  std::map<int, Header> headers_;
  std::map<int, int> named_;
  std::set<int> user_dirs_;
};

}  // namespace

VolumeReport CheckVolume(const std::vector<uint8_t>& image, CheckOptions options) {
  return Checker(image, options).Run();
}

std::string Describe(const VolumeReport& r) {
  std::string s;
  for (const std::string& p : r.problems) s += p + "\n";
  return s;
}

}  // namespace quillon
