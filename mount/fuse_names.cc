// Looking names up, listing folders and their attributes, for the FUSE
// front end.
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "mount/fuse_state.h"
#include "mount/rsx_xattrs.h"

namespace quillon {
namespace {

constexpr char kUserPrefix[] = "user.";

void OnLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  Front& f = Of(req);
  std::unique_lock hold(f.lock);
  Refresh(f);
  NodeAttr a;
  if (int err = f.tree.Lookup(parent, name, &a)) return (void)fuse_reply_err(req, err);
  const fuse_entry_param e = EntryOf(f, a);
  fuse_reply_entry(req, &e);
}

void OnGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  Front& f = Of(req);
  std::unique_lock hold(f.lock);
  Refresh(f);
  NodeAttr a;
  if (int err = f.tree.Attr(ino, &a)) return (void)fuse_reply_err(req, err);
  const struct stat st = StatOf(f, a);
  fuse_reply_attr(req, &st, kTimeout);
}

// Readdir offsets: 1 after ".", 2 after "..", then 2 + the tree's position.
constexpr off_t kDots = 2;

void ReadFolder(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, bool plus) {
  Front& f = Of(req);
  std::unique_lock hold(f.lock);
  if (off == 0) Refresh(f);
  f.buf.resize(size);
  size_t used = 0;
  // One entry into the reply; false when it does not fit.
  auto add = [&](const char* name, const NodeAttr& a, off_t next) {
    fuse_entry_param e = EntryOf(f, a);
    e.attr.st_ino = a.node != 0 ? a.node : ino;  // a name that cannot be read
    if (a.node == 0) e.attr.st_mode = ino == kRootNode ? kFolderMode : kFileMode;
    char* at = f.buf.data() + used;
    const size_t room = size - used;
    size_t need;
    if (plus) {
      e.ino = a.node;  // 0: the kernel looks the name up itself, and fails
      need = fuse_add_direntry_plus(req, at, room, name, &e, next);
    } else {
      need = fuse_add_direntry(req, at, room, name, &e.attr, next);
    }
    if (need > room) return false;
    used += need;
    return true;
  };
  // "." and ".." carry the folder's own attributes: its header is read
  // only for the reply that holds them.
  NodeAttr self;
  if (off < kDots && f.tree.Attr(ino, &self) != 0) {
    self = NodeAttr{};
    self.node = ino;
    self.folder = true;
  }
  if (off < 1 && !add(".", self, 1)) return (void)fuse_reply_buf(req, f.buf.data(), used);
  if (off < kDots && !add("..", self, kDots)) return (void)fuse_reply_buf(req, f.buf.data(), used);
  const uint64_t pos = off < kDots ? 0 : static_cast<uint64_t>(off - kDots);
  const int err = f.tree.List(ino, pos, [&](const char* name, const NodeAttr& a, uint64_t next) {
    return add(name, a, static_cast<off_t>(next) + kDots);
  });
  if (err != 0 && used == 0) return (void)fuse_reply_err(req, err);
  fuse_reply_buf(req, f.buf.data(), used);
}

void OnReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
  ReadFolder(req, ino, size, off, false);
}

void OnReaddirplus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
  ReadFolder(req, ino, size, off, true);
}

// Listings are kept by the kernel until the image changes.
void OnOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if (ino != kRootNode && KindOf(ino) != NodeKind::kFolder) return (void)fuse_reply_err(req, ENOTDIR);
  Front& f = Of(req);
  std::unique_lock hold(f.lock);
  Refresh(f);
  fi->cache_readdir = 1;
  fi->keep_cache = KeepCache(f, ino);
  fuse_reply_open(req, fi);
}

// The text of an attribute list or value, as getxattr and listxattr answer:
// its size when asked with size 0, ERANGE when it does not fit.
void ReplyText(fuse_req_t req, const std::string& text, size_t size) {
  if (size == 0) return (void)fuse_reply_xattr(req, text.size());
  if (size < text.size()) return (void)fuse_reply_err(req, ERANGE);
  fuse_reply_buf(req, text.data(), text.size());
}

void OnGetxattr(fuse_req_t req, fuse_ino_t ino, const char* name, size_t size) {
  // Only user attributes are kept: no security label, no access control
  // list.  Saying so (rather than "no such attribute") lets ls stop asking
  // for them on this file system.
  if (std::strncmp(name, kUserPrefix, sizeof kUserPrefix - 1) != 0)
    return (void)fuse_reply_err(req, EOPNOTSUPP);
  Front& f = Of(req);
  std::unique_lock hold(f.lock);
  FileInfo info;
  if (int err = f.tree.Info(ino, &info)) return (void)fuse_reply_err(req, err);
  std::string value;
  if (!XattrValue(info, name, &value)) return (void)fuse_reply_err(req, ENODATA);
  ReplyText(req, value, size);
}

void OnListxattr(fuse_req_t req, fuse_ino_t ino, size_t size) {
  Front& f = Of(req);
  std::unique_lock hold(f.lock);
  FileInfo info;
  if (int err = f.tree.Info(ino, &info)) return (void)fuse_reply_err(req, err);
  ReplyText(req, XattrNames(info), size);
}

}  // namespace

void AddNameOperations(fuse_lowlevel_ops* o) {
  o->lookup = OnLookup;
  o->getattr = OnGetattr;
  o->opendir = OnOpendir;
  o->readdir = OnReaddir;
  o->readdirplus = OnReaddirplus;
  o->getxattr = OnGetxattr;
  o->listxattr = OnListxattr;
}

}  // namespace quillon
