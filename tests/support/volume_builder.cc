#include "tests/support/volume_builder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace quillon {
namespace {

// RAD-50 of the builder's own, so that fixtures do not lean on the code
// under test.
uint16_t R50(const std::string& s, size_t from) {
  // A character's index in this set is its code, 0 to 39. "TXT" gives 20, 24, 20, so (20 * 40 +
  // 24) * 40 + 20 = 32980; the largest result, 63999, still fits 16 bits.
  static const char kSet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$.%0123456789";
  uint16_t w = 0;
  for (size_t i = 0; i < 3; ++i) {
    char c = from + i < s.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[from + i]))) : ' ';
    const char* p = std::strchr(kSet, c);
    // strchr also finds the terminating NUL, hence the separate test. A character outside the set
    // is coded as 1, the same as 'A'.
    int code = (p != nullptr && c != '\0') ? static_cast<int>(p - kSet) : 1;
    w = static_cast<uint16_t>(w * 40 + code);
  }
  return w;
}

void Put(uint8_t* b, int off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v & 0xFF);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
uint16_t GetW(const uint8_t* b, int off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
// Adds words modulo 65536. Callers pass 255 words for a whole block, which stops before the
// checksum word at byte 510.
uint16_t Sum(const uint8_t* b, int words) {
  uint16_t s = 0;
  for (int i = 0; i < words; ++i) s = static_cast<uint16_t>(s + GetW(b, 2 * i));
  return s;
}

}  // namespace

std::vector<uint8_t> Records(const std::vector<std::string>& records) {
  std::vector<uint8_t> out;
  for (const std::string& r : records) {
    out.push_back(static_cast<uint8_t>(r.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(r.size() >> 8));
    out.insert(out.end(), r.begin(), r.end());
    // The pad is not part of the count: "abc" becomes 3, 0, 'a', 'b', 'c', 0.
    if (r.size() % 2) out.push_back(0);
  }
  return out;
}

FileDesc& FileDesc::Text(const std::vector<std::string>& records) {
  data = Records(records);
  return *this;
}

VolumeBuilder::VolumeBuilder(int blocks, int fmax, int ibsz)
    : data_(std::make_shared<MemData>()), blocks_(blocks), fmax_(fmax), ibsz_(ibsz) {
  const char* names[5] = {"INDEXF", "BITMAP", "BADBLK", "000000", "CORIMG"};
  const char* types[5] = {"SYS", "SYS", "SYS", "DIR", "SYS"};
  for (int i = 0; i < 5; ++i) {
    Node n;
    n.fnum = i + 1;
    n.desc.name = names[i];
    n.desc.type = types[i];
    n.is_dir = (i + 1 == kMfd);
    if (n.is_dir) {
      n.desc.rtyp = 1;
      n.desc.ratt = 0;
      n.desc.contiguous = true;
    }
    nodes_.push_back(n);
  }
  // The master directory also lists itself. This needs the finished list, since its own node is
  // the fourth one pushed.
  for (int i = 0; i < 5; ++i) nodes_[kMfd - 1].entries.push_back({static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1), names[i], types[i], 1});
}

// The reference is into a vector, so adding another node may invalidate it.
VolumeBuilder::Node& VolumeBuilder::NodeOf(int fnum) {
  for (Node& n : nodes_)
    if (n.fnum == fnum) return n;
  throw std::invalid_argument("no such file number");
}

int VolumeBuilder::Add(int dir, const FileDesc& f, bool is_dir, int visible) {
  Node n;
  n.fnum = static_cast<int>(nodes_.size()) + 1;
  n.desc = f;
  n.is_dir = is_dir;
  n.visible = visible;
  // The entry goes in before the node is appended, while the directory's reference still holds. An
  // unknown directory throws here and leaves the list unchanged.
  NodeOf(dir).entries.push_back({static_cast<uint16_t>(n.fnum), static_cast<uint16_t>(n.fnum), f.name, f.type, f.version});
  nodes_.push_back(n);
  return nodes_.back().fnum;
}

int VolumeBuilder::Dir(const std::string& name, uint16_t version, int visible_entries) {
  FileDesc f;
  f.name = name;
  f.type = "DIR";
  f.version = version;
  f.rtyp = 1;
  f.ratt = 0;
  f.contiguous = true;
  return Add(kMfd, f, true, visible_entries);
}

int VolumeBuilder::File(int dir, const FileDesc& f) { return Add(dir, f, false, -1); }

void VolumeBuilder::Entry(int dir, uint16_t fnum, const std::string& name, const std::string& type,
                          uint16_t version, int fseq) {
  const uint16_t seq = fseq < 0 ? fnum : static_cast<uint16_t>(fseq);
  NodeOf(dir).entries.push_back({fnum, seq, name, type, version});
}

// Splits the blocks into near-equal extents, the remainder going to the later ones: 7 blocks in 3
// extents become 2, 2 and 3. There are never more extents than blocks, and zero blocks give none.
// A contiguous file may still have several extents, but without gaps.
void VolumeBuilder::Allocate(Node& n, int blocks) {
  int parts = std::max(1, std::min(n.desc.extents, std::max(blocks, 1)));
  int gap = n.desc.contiguous ? 0 : n.desc.gap;
  int left = blocks;
  for (int i = 0; i < parts && left > 0; ++i) {
    int count = left / (parts - i);
    n.ext.push_back({next_lbn_, count});
    next_lbn_ += count;
    left -= count;
    if (left > 0) next_lbn_ += gap;
  }
}

// Stops at the end of the bytes or of the extents, whichever comes first. The rest of the last
// block keeps the zeros Build put there.
void VolumeBuilder::WriteData(const Node& n, const std::vector<uint8_t>& bytes) {
  size_t pos = 0;
  for (auto [lbn, count] : n.ext) {
    for (int k = 0; k < count && pos < bytes.size(); ++k) {
      size_t m = std::min<size_t>(512, bytes.size() - pos);
      std::memcpy(Block(lbn + k), bytes.data() + pos, m);
      pos += m;
    }
  }
}

void VolumeBuilder::WriteHeader(const Node& n) {
  uint8_t* h = Block(HeaderLbn(n.fnum));
  std::memset(h, 0, 512);
  const FileDesc& f = n.desc;
  h[0] = 23;
  h[1] = 46;
  Put(h, 2, static_cast<uint16_t>(n.fnum));
  Put(h, 4, static_cast<uint16_t>(n.fnum));
  Put(h, 6, 0x0101);
  h[8] = 1;
  h[9] = 1;
  h[12] = static_cast<uint8_t>(f.ucha | (f.contiguous ? 0x80 : 0));
  h[14] = f.rtyp;
  h[15] = f.ratt;
  Put(h, 16, n.is_dir ? 16 : f.rsiz);
  h[29] = f.vfcsz;
  int hibk = 0;
  for (auto e : n.ext) hibk += e.second;
  Put(h, 20, static_cast<uint16_t>(hibk));
  size_t size = f.data.size();
  if (n.is_dir) {
    size_t shown = n.visible < 0 ? n.entries.size() : static_cast<size_t>(n.visible);
    size = shown * 16;
  }
  int efbk = static_cast<int>(size / 512 + 1), ffby = static_cast<int>(size % 512);
  if (n.fnum <= 3) {
    efbk = hibk + 1;
    ffby = 0;
  }
  Put(h, 24, static_cast<uint16_t>(f.efbk >= 0 ? f.efbk : efbk));
  Put(h, 26, static_cast<uint16_t>(f.ffby >= 0 ? f.ffby : ffby));
  for (int i = 0; i < 3; ++i) Put(h, 46 + 2 * i, R50(f.name, 3 * static_cast<size_t>(i)));
  Put(h, 52, R50(f.type, 0));
  Put(h, 54, f.version);
  std::memcpy(h + 71, f.crdt.data(), std::min<size_t>(7, f.crdt.size()));
  std::memcpy(h + 78, f.crti.data(), std::min<size_t>(6, f.crti.size()));
  h[98] = 1;
  h[99] = 3;
  h[101] = 204;
  int p = 0;
  for (auto [lbn, count] : n.ext) {
    for (int done = 0; done < count; done += 256, ++p) {
      int c = std::min(256, count - done);
      uint8_t* q = h + 102 + 4 * p;
      q[0] = 0;
      q[1] = static_cast<uint8_t>(c - 1);
      Put(q, 2, static_cast<uint16_t>(lbn + done));
    }
  }
  h[100] = static_cast<uint8_t>(2 * p);
  Put(h, 510, Sum(h, 255));
}

void VolumeBuilder::Build() {
  data_->bytes.assign(static_cast<size_t>(blocks_) * 512, 0);
  int headers_end = 2 + ibsz_ + fmax_;
  next_lbn_ = headers_end;
  // Boot block, home block, then index bitmap and headers as one run. Allocate appends to a node's
  // extents, so a second Build would add to the others.
  nodes_[0].ext = {{0, 1}, {1, 1}, {2, ibsz_ + fmax_}};
  for (Node& n : nodes_) {
    if (n.fnum == 1 || n.fnum == 3 || n.fnum == 5) continue;
    int blocks;
    if (n.fnum == 2) {
      blocks = 2;
    } else if (n.is_dir) {
      // Sized from every entry, including those past the visible end, so that hidden entries still
      // have space on disk.
      blocks = std::max<int>(1, static_cast<int>((n.entries.size() * 16 + 511) / 512));
    } else {
      blocks = static_cast<int>((n.desc.data.size() + 511) / 512) + n.desc.extra_blocks;
    }
    Allocate(n, blocks);
  }
  // Checked before any block is written, as the extents may run past the end of the image.
  if (next_lbn_ > blocks_) throw std::length_error("volume too small for its files");

  // Home block.
  uint8_t* hb = Block(1);
  Put(hb, 0, static_cast<uint16_t>(ibsz_));
  Put(hb, 4, 2);
  Put(hb, 6, static_cast<uint16_t>(fmax_));
  Put(hb, 8, 1);
  Put(hb, 12, 0x0101);
  std::memcpy(hb + 14, "TESTVOL", 7);
  Put(hb, 30, 0x0101);
  hb[45] = 5;
  std::memcpy(hb + 60, "15JUL92080841", 13);
  std::memcpy(hb + 472, "TESTVOL     [1,1]       DECFILE11A  ", 36);
  FixHomeChecksums();

  // Directory and file contents.
  for (const Node& n : nodes_) {
    if (n.is_dir) {
      std::vector<uint8_t> d(n.entries.size() * 16, 0);
      for (size_t i = 0; i < n.entries.size(); ++i) {
        const Ent& e = n.entries[i];
        uint8_t* q = d.data() + 16 * i;
        Put(q, 0, e.fnum);
        Put(q, 2, e.fseq);
        for (int k = 0; k < 3; ++k) Put(q, 6 + 2 * k, R50(e.name, 3 * static_cast<size_t>(k)));
        Put(q, 12, R50(e.type, 0));
        Put(q, 14, e.version);
      }
      WriteData(n, d);
    } else if (n.fnum > 5) {
      WriteData(n, n.desc.data);
    }
  }

  // Storage control block and storage bitmap: a set bit is a free block.
  const Node& bm = nodes_[1];
  uint8_t* scb = Block(bm.ext[0].first);
  uint8_t* map = Block(bm.ext[0].first + 1);
  // Marks come from the extents alone, so gaps between extents count as free.
  std::vector<bool> used(static_cast<size_t>(blocks_), false);
  for (const Node& n : nodes_)
    for (auto [lbn, count] : n.ext)
      for (int k = 0; k < count; ++k) used[static_cast<size_t>(lbn + k)] = true;
  int free = 0;
  // One bitmap block covers 4096 blocks. Block 10, if free, sets bit 2 of byte 1.
  for (int b = 0; b < blocks_ && b < 4096; ++b) {
    if (used[static_cast<size_t>(b)]) continue;
    map[b / 8] = static_cast<uint8_t>(map[b / 8] | (1 << (b % 8)));
    ++free;
  }
  scb[3] = 1;
  Put(scb, 4, static_cast<uint16_t>(free));
  Put(scb, 10, static_cast<uint16_t>(blocks_));

  // Index bitmap: a set bit is a header in use.
  uint8_t* ib = Block(2);
  for (const Node& n : nodes_) ib[(n.fnum - 1) / 8] = static_cast<uint8_t>(ib[(n.fnum - 1) / 8] | (1 << ((n.fnum - 1) % 8)));

  for (const Node& n : nodes_) {
    // The header of file fmax_ + 1 would fall on the storage control block.
    if (n.fnum > fmax_) throw std::length_error("more files than headers");
    WriteHeader(n);
  }
}

int VolumeBuilder::Connect() { return ConnectMemoryImage(data_); }

int VolumeBuilder::DataLbn(int fnum, int vbn) const {
  for (const Node& n : nodes_) {
    if (n.fnum != fnum) continue;
    int c = 0;
    for (auto [lbn, count] : n.ext) {
      // Virtual blocks count from 1. With extents of 1 and 2 blocks, block 2 is the first of the
      // second extent; a block past the last extent gives -1.
      if (c + count >= vbn) return lbn + (vbn - c) - 1;
      c += count;
    }
  }
  return -1;
}

// Leaves checksums as they are, unlike the header setters.
void VolumeBuilder::SetWord(int lbn, int offset, uint16_t v) { Put(Block(lbn), offset, v); }

void VolumeBuilder::SetHeaderByte(int fnum, int offset, uint8_t v) {
  Block(HeaderLbn(fnum))[offset] = v;
  FixHeaderChecksum(fnum);
}

void VolumeBuilder::SetHeaderWord(int fnum, int offset, uint16_t v) {
  Put(Block(HeaderLbn(fnum)), offset, v);
  FixHeaderChecksum(fnum);
}

void VolumeBuilder::FixHeaderChecksum(int fnum) {
  uint8_t* h = Block(HeaderLbn(fnum));
  Put(h, 510, Sum(h, 255));
}

void VolumeBuilder::BreakHeaderChecksum(int fnum) {
  uint8_t* h = Block(HeaderLbn(fnum));
  // One more than the sum can never match it, even when it wraps. A later header setter would make
  // the checksum correct again, so call this last.
  Put(h, 510, static_cast<uint16_t>(Sum(h, 255) + 1));
}

void VolumeBuilder::FixHomeChecksums() {
  uint8_t* hb = Block(1);
  // The first checksum lies inside the range of the second, so it must be stored first.
  Put(hb, 58, Sum(hb, 29));
  Put(hb, 510, Sum(hb, 255));
}

}  // namespace quillon
