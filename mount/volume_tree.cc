#include "mount/volume_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/codes.h"
#include "device/disktype.h"
#include "files/entries.h"
#include "mount/host_names.h"
#include "mount/text_view.h"
#include "volume/bytes.h"
#include "volume/mount.h"

namespace quillon {
namespace {

constexpr int kKindBits = 2;
constexpr int kFidBits = 16;
// Listings kept, counted in entries (48 bytes each): enough for every
// directory of a system disk, and within the mount's memory on a volume of
// 65535 files.
constexpr size_t kCacheEntries = 40000;
// More entries than a volume has headers cannot all name live files; a
// damaged directory whose map runs over the same blocks again ends there.
constexpr size_t kMaxEntries = 65536;

// The directory record a listing is read through: one, for its size.
RSXFILE* DirRecord() {
  static RSXFILE* d = [] {
    RSXFILE* r = new RSXFILE;
    ClearRecord(r);
    return r;
  }();
  return d;
}

NodeAttr AttrOf(const FileInfo& info, NodeKind kind) {
  NodeAttr a;
  a.node = MakeNode(kind, info.fid, info.seq);
  a.folder = kind == NodeKind::kFolder;
  a.size = a.folder ? 0 : info.size;
  a.mtime = info.mtime;
  a.blocks = info.hibk;
  a.links = a.folder ? 2 : 1;
  return a;
}

// Walks directory d's entries that name a header, calling each(entry);
// passes over blocks its map does not hold, as the directory scan does.
// 0, or EIO where a block cannot be read (the entries before it were seen).
template <typename Each>
int WalkEntries(RSXFILE* d, Each each) {
  EntryCursor c(d);
  for (size_t seen = 0; seen < kMaxEntries;) {
    const int got = c.Next();
    if (got == kEndOfFile) return 0;
    if (got == kInvalidVbn) {
      if (c.vbn() > d->hibk) return 0;
      c.SkipBlock();
      continue;
    }
    if (got != kOk) return EIO;
    const uint8_t* e = c.entry();
    if (Get16(e, dirent::kFnum) == 0) continue;
    ++seen;
    each(e);
  }
  return EIO;
}

}  // namespace

NodeAttr TreeEntry::Attr() const {
  NodeAttr a;
  a.node = MakeNode(NodeKind::kVersion, fid, seq);
  a.size = size;
  a.mtime = mtime;
  a.blocks = blocks;
  return a;
}

NodeId MakeNode(NodeKind kind, word fid, word seq) {
  return uint64_t{seq} << (kKindBits + kFidBits) | uint64_t{fid} << kKindBits |
         static_cast<uint64_t>(kind);
}
NodeKind KindOf(NodeId n) {
  return n == kRootNode ? NodeKind::kRoot : static_cast<NodeKind>(n & ((1u << kKindBits) - 1));
}
word FidOf(NodeId n) { return static_cast<word>(n >> kKindBits); }
word SeqOf(NodeId n) { return static_cast<word>(n >> (kKindBits + kFidBits)); }

int VolumeTree::Mount() {
  have_root_ = false;
  root_.clear();
  cache_.clear();
  cached_entries_ = 0;
  ForgetTextSizes();
  mounted_ = RSXINIT(0, kVirtual) == kOk;
  return mounted_ ? 0 : EIO;
}

int VolumeTree::RootFolders(const std::vector<FolderEntry>** out) {
  if (!mounted_) return EIO;
  if (!have_root_) {
    root_.clear();
    root_err_ = WalkEntries(&rsxd.mfd, [&](const uint8_t* e) {
      const EntryText t = DecodeEntry(e);
      // Directories are the master directory's files of type DIR, version 1;
      // the master directory itself is no folder of the tree.
      if (std::strcmp(t.type, "DIR") != 0 || std::strcmp(t.vers, "1") != 0 ||
          std::strcmp(t.name, "000000") == 0 || t.name[0] == '\0')
        return;
      for (const FolderEntry& f : root_)
        if (std::strcmp(f.host, t.name) == 0) return;  // a second entry of one name
      FolderEntry f{};
      std::snprintf(f.host, sizeof f.host, "%s", t.name);
      f.fid = Get16(e, dirent::kFnum);
      f.seq = Get16(e, dirent::kFseq);
      FileInfo info;
      f.err = ReadFileInfo(f.fid, f.seq, &info);
      if (f.err == ESTALE) return;  // a deleted directory's entry
      if (f.err == 0) f.attr = AttrOf(info, NodeKind::kFolder);
      root_.push_back(f);
    });
    have_root_ = true;
  }
  *out = &root_;
  return 0;
}

int VolumeTree::FolderListing(word fid, word seq, const Listing** out) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->fid == fid && it->seq == seq) {
      cache_.splice(cache_.begin(), cache_, it);
      *out = &cache_.front().listing;
      return 0;
    }
  }
  if (!mounted_) return EIO;
  if (fid == 0 || fid > rsxd.fmax || ReadHeaderBlock(fid) != kOk) return EIO;
  if (Get16(rsxd.block, hdr::kFnum) != fid || Get16(rsxd.block, hdr::kFseq) != seq) return ESTALE;
  RSXFILE* d = DirRecord();
  ClearRecord(d);
  d->ufd = &rsxd.mfd;
  if (DecodeHeader(fid, d) != kOk) return EIO;

  Listing l;
  l.err = WalkEntries(d, [&](const uint8_t* e) {
    TreeEntry t{};
    t.fid = Get16(e, dirent::kFnum);
    t.seq = Get16(e, dirent::kFseq);
    FileInfo info;
    const int err = ReadFileInfo(t.fid, t.seq, &info);
    if (err == ESTALE) return;  // passed over as a free entry
    t.err = static_cast<uint8_t>(err);
    if (!HostName(DecodeEntry(e), t.host, sizeof t.host, &t.base_len)) return;
    if (t.err == 0) {
      t.size = info.size;
      t.blocks = info.hibk;
      t.mtime = static_cast<uint32_t>(info.mtime);
    }
    l.entries.push_back(t);
  });
  SortAndMarkHighest(&l);

  cache_.push_front(Cached{fid, seq, std::move(l)});
  cached_entries_ += cache_.front().listing.entries.size();
  while (cached_entries_ > kCacheEntries && cache_.size() > 1) {
    cached_entries_ -= cache_.back().listing.entries.size();
    cache_.pop_back();
  }
  *out = &cache_.front().listing;
  return 0;
}

int VolumeTree::Info(NodeId n, FileInfo* out) {
  if (!mounted_) return EIO;
  if (n == kRootNode) return ReadFileInfo(kMfdFileNumber, rsxd.mfd.fhid[1], out);
  return ReadFileInfo(FidOf(n), SeqOf(n), out);
}

int VolumeTree::Attr(NodeId n, NodeAttr* out) {
  if (n == kRootNode) {
    const std::vector<FolderEntry>* folders = nullptr;
    if (int err = RootFolders(&folders)) return err;
    FileInfo info;
    if (int err = Info(n, &info)) return err;
    *out = AttrOf(info, NodeKind::kFolder);
    out->node = kRootNode;
    out->links = static_cast<uint32_t>(2 + folders->size());
    return 0;
  }
  FileInfo info;
  if (int err = Info(n, &info)) return err;
  return FileAttr(info, KindOf(n), out);
}

int VolumeTree::FileAttr(const FileInfo& info, NodeKind kind, NodeAttr* out) {
  *out = AttrOf(info, kind);
  if (kind == NodeKind::kFolder || !opt_.text || !IsTextFile(info)) return 0;
  return TextSize(info, &out->size);
}

int VolumeTree::Lookup(NodeId parent, const std::string& name, NodeAttr* out) {
  if (parent == kRootNode) {
    const std::vector<FolderEntry>* folders = nullptr;
    if (int err = RootFolders(&folders)) return err;
    for (const FolderEntry& f : *folders) {
      if (name != f.host) continue;
      if (f.err) return f.err;
      *out = f.attr;
      return 0;
    }
    return ENOENT;
  }
  if (KindOf(parent) != NodeKind::kFolder) return ENOTDIR;
  const Listing* l = nullptr;
  if (int err = FolderListing(FidOf(parent), SeqOf(parent), &l)) return err;
  const TreeEntry* t = FindName(*l, name, opt_.highest_only);
  if (t == nullptr) return ENOENT;
  if (t->err) return t->err;
  const bool versioned = name.size() != t->base_len;
  FileInfo info;
  if (!opt_.text) {
    *out = t->Attr();
    if (!versioned) out->node = MakeNode(NodeKind::kHighest, t->fid, t->seq);
    return 0;
  }
  if (int err = ReadFileInfo(t->fid, t->seq, &info)) return err;
  return FileAttr(info, versioned ? NodeKind::kVersion : NodeKind::kHighest, out);
}

int VolumeTree::ListRoot(uint64_t pos,
                         bool (*emit)(void*, const char*, const NodeAttr&, uint64_t),
                         void* ctx) {
  const std::vector<FolderEntry>* folders = nullptr;
  if (int err = RootFolders(&folders)) return err;
  for (uint64_t p = pos; p < folders->size(); ++p) {
    const FolderEntry& f = (*folders)[p];
    NodeAttr none;  // a folder that cannot be read is listed without attributes
    if (!emit(ctx, f.host, f.err ? none : f.attr, p + 1)) return 0;
  }
  return root_err_;
}

int VolumeTree::ListFolder(NodeId dir, uint64_t pos,
                           bool (*emit)(void*, const char*, const NodeAttr&, uint64_t),
                           void* ctx) {
  if (KindOf(dir) != NodeKind::kFolder) return ENOTDIR;
  const Listing* l = nullptr;
  if (int err = FolderListing(FidOf(dir), SeqOf(dir), &l)) return err;
  // Position 2i is entry i's NAME.TYP (when it is the highest version),
  // 2i + 1 its NAME.TYP;N.  The text view works out sizes as it goes.
  for (uint64_t p = pos; p / 2 < l->entries.size(); ++p) {
    const TreeEntry& t = l->entries[p / 2];
    const bool base = p % 2 == 0;
    if (t.hidden || (base && !t.highest) || (!base && opt_.highest_only)) continue;
    std::string name(t.host, base ? t.base_len : std::strlen(t.host));
    NodeAttr a;
    if (t.err == 0) {
      a = t.Attr();
      if (base) a.node = MakeNode(NodeKind::kHighest, t.fid, t.seq);
      FileInfo info;
      if (opt_.text && ReadFileInfo(t.fid, t.seq, &info) == 0 &&
          FileAttr(info, base ? NodeKind::kHighest : NodeKind::kVersion, &a) != 0)
        a = NodeAttr{};
    }
    if (!emit(ctx, name.c_str(), a, p + 1)) return 0;
  }
  return l->err;
}

}  // namespace quillon
