#define FUSE_USE_VERSION 34
#include "mount/fuse_front.h"

#include <fuse_lowlevel.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "mount/open_file.h"
#include "mount/rsx_xattrs.h"
#include "platform/console.h"
#include "platform/file_stamp.h"
#include "platform/format.h"

namespace quillon {
namespace {

// How long the kernel may keep names and attributes before asking again:
// also how soon a change of the image shows.
constexpr double kTimeout = 1.0;
constexpr mode_t kFileMode = S_IFREG | 0444;
constexpr mode_t kFolderMode = S_IFDIR | 0555;
// The longest host name a folder holds: NAME.TYP;NNNNN.
constexpr unsigned kNameMax = 19;

struct Front {
  const MountRequest* req;
  const std::function<bool()>* reconnect;
  VolumeTree tree;
  FileStamp stamp;
  bool follows = false;
  std::vector<char> buf;
};

Front& Of(fuse_req_t req) { return *static_cast<Front*>(fuse_req_userdata(req)); }

// Reads the volume afresh when its image has changed since it was read.
void Refresh(Front& f) {
  if (!f.follows) return;
  FileStamp now;
  if (!StampOf(f.req->image, &now) || now == f.stamp) return;
  f.stamp = now;
  (*f.reconnect)();
  f.tree.Mount();  // no volume, when the image can no longer be connected
}

struct stat StatOf(const NodeAttr& a) {
  struct stat st = {};
  st.st_ino = a.node;
  st.st_mode = a.folder ? kFolderMode : kFileMode;
  st.st_nlink = a.links;
  st.st_uid = getuid();
  st.st_gid = getgid();
  st.st_size = static_cast<off_t>(a.size);
  st.st_blocks = static_cast<blkcnt_t>(a.blocks);
  st.st_mtim.tv_sec = a.mtime;
  st.st_atim.tv_sec = a.mtime;
  st.st_ctim.tv_sec = a.mtime;
  return st;
}

fuse_entry_param EntryOf(const NodeAttr& a) {
  fuse_entry_param e = {};
  e.ino = a.node;
  e.attr = StatOf(a);
  e.attr_timeout = kTimeout;
  e.entry_timeout = kTimeout;
  return e;
}

void OnLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  Front& f = Of(req);
  Refresh(f);
  NodeAttr a;
  if (int err = f.tree.Lookup(parent, name, &a)) {
    fuse_reply_err(req, err);
    return;
  }
  const fuse_entry_param e = EntryOf(a);
  fuse_reply_entry(req, &e);
}

void OnGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  Front& f = Of(req);
  Refresh(f);
  NodeAttr a;
  if (int err = f.tree.Attr(ino, &a)) {
    fuse_reply_err(req, err);
    return;
  }
  const struct stat st = StatOf(a);
  fuse_reply_attr(req, &st, kTimeout);
}

// Readdir offsets: 1 after ".", 2 after "..", then 2 + the tree's position.
constexpr off_t kDots = 2;

void ReadFolder(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, bool plus) {
  Front& f = Of(req);
  if (off == 0) Refresh(f);
  f.buf.resize(size);
  size_t used = 0;
  // One entry into the reply; false when it does not fit.
  auto add = [&](const char* name, const NodeAttr& a, off_t next) {
    fuse_entry_param e = EntryOf(a);
    e.attr.st_ino = a.node != 0 ? a.node : ino;  // a name that cannot be read
    if (a.node == 0) e.attr.st_mode = kFileMode;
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
  NodeAttr self;
  if (f.tree.Attr(ino, &self) != 0) {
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
  if (err != 0 && used == 0) {
    fuse_reply_err(req, err);
    return;
  }
  fuse_reply_buf(req, f.buf.data(), used);
}

void OnReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
  ReadFolder(req, ino, size, off, false);
}

void OnReaddirplus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
  ReadFolder(req, ino, size, off, true);
}

void OnOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if (ino != kRootNode && KindOf(ino) != NodeKind::kFolder) return (void)fuse_reply_err(req, ENOTDIR);
  fuse_reply_open(req, fi);
}

void OnOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  Front& f = Of(req);
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return (void)fuse_reply_err(req, EROFS);
  const NodeKind kind = KindOf(ino);
  if (kind != NodeKind::kVersion && kind != NodeKind::kHighest)
    return (void)fuse_reply_err(req, EISDIR);
  Refresh(f);
  auto file = std::make_unique<OpenFile>(f.tree.options());
  if (int err = file->Open(FidOf(ino), SeqOf(ino))) return (void)fuse_reply_err(req, err);
  fi->fh = reinterpret_cast<uint64_t>(file.release());
  fi->keep_cache = 0;
  if (fuse_reply_open(req, fi) != 0) delete reinterpret_cast<OpenFile*>(fi->fh);
}

void OnRead(fuse_req_t req, fuse_ino_t, size_t size, off_t off, fuse_file_info* fi) {
  Front& f = Of(req);
  f.buf.resize(size);
  auto* file = reinterpret_cast<OpenFile*>(fi->fh);
  const long n = file->Read(static_cast<uint64_t>(off), size, reinterpret_cast<uint8_t*>(f.buf.data()));
  if (n < 0) return (void)fuse_reply_err(req, static_cast<int>(-n));
  fuse_reply_buf(req, f.buf.data(), static_cast<size_t>(n));
}

void OnRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  delete reinterpret_cast<OpenFile*>(fi->fh);
  fuse_reply_err(req, 0);
}

// The text of an attribute list or value, as getxattr and listxattr answer:
// its size when asked with size 0, ERANGE when it does not fit.
void ReplyText(fuse_req_t req, const std::string& text, size_t size) {
  if (size == 0) return (void)fuse_reply_xattr(req, text.size());
  if (size < text.size()) return (void)fuse_reply_err(req, ERANGE);
  fuse_reply_buf(req, text.data(), text.size());
}

void OnGetxattr(fuse_req_t req, fuse_ino_t ino, const char* name, size_t size) {
  FileInfo info;
  if (int err = Of(req).tree.Info(ino, &info)) return (void)fuse_reply_err(req, err);
  std::string value;
  if (!XattrValue(info, name, &value)) return (void)fuse_reply_err(req, ENODATA);
  ReplyText(req, value, size);
}

void OnListxattr(fuse_req_t req, fuse_ino_t ino, size_t size) {
  FileInfo info;
  if (int err = Of(req).tree.Info(ino, &info)) return (void)fuse_reply_err(req, err);
  ReplyText(req, XattrNames(info), size);
}

void OnStatfs(fuse_req_t req, fuse_ino_t) {
  struct statvfs s = {};
  s.f_bsize = kBlockSize;
  s.f_frsize = kBlockSize;
  s.f_blocks = static_cast<fsblkcnt_t>(Virtual().virsiz);
  s.f_files = rsxd.fmax;
  s.f_namemax = kNameMax;
  s.f_flag = ST_RDONLY;
  fuse_reply_statfs(req, &s);
}

// Every change is refused: the kernel refuses most on a read-only mount
// before they get here, these answer the rest.
void Refuse(fuse_req_t req) { fuse_reply_err(req, EROFS); }
void OnSetattr(fuse_req_t req, fuse_ino_t, struct stat*, int, fuse_file_info*) { Refuse(req); }
void OnMknod(fuse_req_t req, fuse_ino_t, const char*, mode_t, dev_t) { Refuse(req); }
void OnMkdir(fuse_req_t req, fuse_ino_t, const char*, mode_t) { Refuse(req); }
void OnUnlink(fuse_req_t req, fuse_ino_t, const char*) { Refuse(req); }
void OnSymlink(fuse_req_t req, const char*, fuse_ino_t, const char*) { Refuse(req); }
void OnRename(fuse_req_t req, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned) { Refuse(req); }
void OnLink(fuse_req_t req, fuse_ino_t, fuse_ino_t, const char*) { Refuse(req); }
void OnCreate(fuse_req_t req, fuse_ino_t, const char*, mode_t, fuse_file_info*) { Refuse(req); }
void OnWrite(fuse_req_t req, fuse_ino_t, const char*, size_t, off_t, fuse_file_info*) { Refuse(req); }
void OnSetxattr(fuse_req_t req, fuse_ino_t, const char*, const char*, size_t, int) { Refuse(req); }
void OnRemovexattr(fuse_req_t req, fuse_ino_t, const char*) { Refuse(req); }

fuse_lowlevel_ops Operations() {
  fuse_lowlevel_ops o = {};
  o.lookup = OnLookup;
  o.getattr = OnGetattr;
  o.opendir = OnOpendir;
  o.readdir = OnReaddir;
  o.readdirplus = OnReaddirplus;
  o.open = OnOpen;
  o.read = OnRead;
  o.release = OnRelease;
  o.getxattr = OnGetxattr;
  o.listxattr = OnListxattr;
  o.statfs = OnStatfs;
  o.setattr = OnSetattr;
  o.mknod = OnMknod;
  o.mkdir = OnMkdir;
  o.unlink = OnUnlink;
  o.rmdir = OnUnlink;
  o.symlink = OnSymlink;
  o.rename = OnRename;
  o.link = OnLink;
  o.create = OnCreate;
  o.write = OnWrite;
  o.setxattr = OnSetxattr;
  o.removexattr = OnRemovexattr;
  return o;
}

// The mount's name in the kernel's table: commas and backslashes would
// split or escape its options.
std::string FsName(const std::string& shown) {
  std::string s = "quillon:";
  for (char c : shown) s += (c == ',' || c == '\\') ? '_' : c;
  return s;
}

void Fail(const std::string& text) {
  const std::string line = "quillon: " + text + "\n";
  Con().WriteError(line.data(), line.size());
  Con().Flush();
}

}  // namespace

int ServeMount(const MountRequest& r, const std::function<bool()>& reconnect) {
  Front f{&r, &reconnect, VolumeTree(r.tree), {}, false, {}};
  if (f.tree.Mount() != 0) {
    Fail(Format("%s holds no volume that can be mounted", r.shown.c_str()));
    return 1;
  }
  f.follows = !r.image.empty() && StampOf(r.image, &f.stamp);

  const std::string opts = "ro,default_permissions,subtype=quillon,fsname=" + FsName(r.shown);
  const char* argv[] = {"quillon", "-o", opts.c_str()};
  fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
  const fuse_lowlevel_ops ops = Operations();
  fuse_session* se = fuse_session_new(&args, &ops, sizeof ops, &f);
  if (se == nullptr) return 1;
  // The program's own interrupt handling gives way to the session's, which
  // ends the loop and so unmounts.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  int status = 1;
  if (fuse_set_signal_handlers(se) == 0) {
    if (fuse_session_mount(se, r.folder.c_str()) == 0) {
      Con().Flush();
      // The loop ends on an unmount, or with the number of the signal that
      // stopped it: both are a clean end.
      if (fuse_daemonize(r.background ? 0 : 1) == 0 && fuse_session_loop(se) >= 0) status = 0;
      fuse_session_unmount(se);
    } else {
      Fail(Format("cannot mount on %s", r.folder.c_str()));
    }
    fuse_remove_signal_handlers(se);
  }
  fuse_session_destroy(se);
  fuse_opt_free_args(&args);
  return status;
}

}  // namespace quillon
