// The mounted volume as a tree of host names, as the tree copy lays it out:
// one folder per directory (GGGMMM, or the directory's name), in each the
// highest version of every file as NAME.TYP and every version as NAME.TYP;N.
// Nothing here knows FUSE: the front end (mount/fuse_front.cc), the tests
// and the fuzz target walk the same tree.
//
// Node numbers carry what they name, the kind and the header's file and
// sequence numbers, so that a number handed back later is checked against
// the volume (a header taken by another file since is stale) without a
// table of every number given out.
//
// Failures are errno values: EIO for a header or directory that cannot be
// read, ENOENT for a name that is not there, ESTALE for a node whose header
// has changed.  A damaged file or directory fails on its own name only.
#ifndef QUILLON_MOUNT_VOLUME_TREE_H_
#define QUILLON_MOUNT_VOLUME_TREE_H_

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "mount/file_info.h"

namespace quillon {

enum class NodeKind : uint8_t { kRoot = 0, kFolder = 1, kVersion = 2, kHighest = 3 };

using NodeId = uint64_t;
constexpr NodeId kRootNode = 1;
NodeId MakeNode(NodeKind kind, word fid, word seq);
NodeKind KindOf(NodeId n);
word FidOf(NodeId n);
word SeqOf(NodeId n);

// What stat shows of a node.
struct NodeAttr {
  NodeId node = 0;
  bool folder = false;
  uint64_t size = 0;
  int64_t mtime = 0;     // seconds since the epoch; 0 when the file has no date
  uint64_t blocks = 0;   // 512-byte blocks allocated
  uint32_t links = 1;
};

// One file version of a folder, kept small: a listing of every directory
// stays in memory.  A file of a volume of 2^24 blocks may hold 8 GiB, its
// block count fits 32 bits, and dates from 1970 to 2069 fit unsigned
// 32-bit seconds.
struct TreeEntry {
  char host[20];      // NAME.TYP;N
  uint8_t base_len;   // length of NAME.TYP within host
  bool highest;       // the highest version of its name: NAME.TYP shows it
  bool hidden;        // a second entry of one name and version: not shown
  uint8_t err;        // 0, or the errno its name fails with
  word fid, seq;
  uint64_t size;                 // of the binary copy, as NodeAttr has them
  uint32_t blocks, mtime;
  // What stat shows of the versioned name (node kVersion).
  NodeAttr Attr() const;
};

struct FolderEntry {
  char host[10];  // the directory file's name: 001002, USER
  int err;
  word fid, seq;
  NodeAttr attr;
};

// A folder's listing: its entries in directory order, and where reading
// the directory stopped short (err, after the entries that were read).
struct Listing {
  std::vector<TreeEntry> entries;
  std::vector<uint32_t> by_name;  // indexes sorted by base name, highest version first
  int err = 0;
};

struct TreeOptions {
  bool highest_only = false;  // only NAME.TYP, no NAME.TYP;N
  bool text = false;          // text files as host text (mount/text_view.h)
};

class VolumeTree {
 public:
  explicit VolumeTree(TreeOptions o) : opt_(o) {}

  // Mounts the connected volume afresh and forgets every listing: 0 or EIO.
  int Mount();
  const TreeOptions& options() const { return opt_; }

  int Attr(NodeId n, NodeAttr* out);
  // The node `name` in folder (or root) `parent`.
  int Lookup(NodeId parent, const std::string& name, NodeAttr* out);
  // The names of a folder or the root, from position `pos` on (0 first):
  // each call of `emit(name, attr, next_pos)` gives one; emit returns false
  // when it takes no more.  An error after some names is returned once
  // they are given.
  template <typename Emit>
  int List(NodeId dir, uint64_t pos, Emit emit);
  // The header facts of a file or folder node.
  int Info(NodeId n, FileInfo* out);

 private:
  int RootFolders(const std::vector<FolderEntry>** out);
  int FolderListing(word fid, word seq, const Listing** out);
  int FileAttr(const FileInfo& info, NodeKind kind, NodeAttr* out);
  int ListRoot(uint64_t pos, bool (*emit)(void*, const char*, const NodeAttr&, uint64_t), void* ctx);
  int ListFolder(NodeId dir, uint64_t pos,
                 bool (*emit)(void*, const char*, const NodeAttr&, uint64_t), void* ctx);

  TreeOptions opt_;
  bool mounted_ = false;
  bool have_root_ = false;
  int root_err_ = 0;
  std::vector<FolderEntry> root_;
  struct Cached {
    word fid, seq;
    Listing listing;
  };
  std::list<Cached> cache_;  // most recently used first
  size_t cached_entries_ = 0;
};

template <typename Emit>
int VolumeTree::List(NodeId dir, uint64_t pos, Emit emit) {
  auto call = [](void* ctx, const char* name, const NodeAttr& a, uint64_t next) {
    return (*static_cast<Emit*>(ctx))(name, a, next);
  };
  if (dir == kRootNode) return ListRoot(pos, call, &emit);
  return ListFolder(dir, pos, call, &emit);
}

}  // namespace quillon

#endif  // QUILLON_MOUNT_VOLUME_TREE_H_
