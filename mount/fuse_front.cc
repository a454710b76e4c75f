#include "mount/fuse_front.h"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "commands/free_counts.h"
#include "device/blockdev.h"
#include "mount/fuse_state.h"
#include "platform/console.h"
#include "platform/format.h"

namespace quillon {

Front::Front(const MountRequest& r, const std::function<bool()>& again)
    : req(r), reconnect(again), tree(r.tree), uid(getuid()), gid(getgid()) {}

void Refresh(Front& f) {
  if (!f.follows) return;
  FileStamp now;
  if (!StampOf(f.req.image, &now) || now == f.stamp) return;
  f.stamp = now;
  f.reconnect();
  f.tree.Mount();  // no volume, when the image can no longer be connected
  f.changed = true;
  f.fresh.clear();
}

// The kernel keeps a file's contents, and a folder's listing, from one
// open to the next (keep_cache): the mount is read-only, so what it holds
// stays right for as long as the image is unchanged, and a file read again
// costs no request.  Each open first compares the image's stamp (Refresh);
// until the image first changes everything the kernel holds is of the
// volume as it is; after that, only what it took since the last change, so
// the first open of each node after a change drops what it held.  A file
// held open across a change is looked at again when its attributes expire
// (a second): a deleted one fails with ESTALE, and with auto_inval_data the
// kernel drops the pages of one whose size or modification time changed.
bool KeepCache(Front& f, fuse_ino_t ino) { return !f.changed || !f.fresh.insert(ino).second; }

struct stat StatOf(const Front& f, const NodeAttr& a) {
  struct stat st = {};
  st.st_ino = a.node;
  st.st_mode = a.folder ? kFolderMode : kFileMode;
  st.st_nlink = a.links;
  st.st_uid = f.uid;
  st.st_gid = f.gid;
  st.st_size = static_cast<off_t>(a.size);
  st.st_blocks = static_cast<blkcnt_t>(a.blocks);
  // cat and cp read a file a request at a time.  A folder keeps the
  // default: readdir sizes its buffer, and with it the kernel's requests and
  // the mount's replies, by this figure.
  if (!a.folder) st.st_blksize = kTransfer;
  st.st_mtim.tv_sec = a.mtime;
  st.st_atim.tv_sec = a.mtime;
  st.st_ctim.tv_sec = a.mtime;
  return st;
}

fuse_entry_param EntryOf(const Front& f, const NodeAttr& a) {
  fuse_entry_param e = {};
  e.ino = a.node;
  e.attr = StatOf(f, a);
  e.attr_timeout = kTimeout;
  e.entry_timeout = kTimeout;
  return e;
}

namespace {

// The longest host name a folder holds: NAME.TYP;NNNNN.
constexpr unsigned kNameMax = 19;
// Threads that serve requests side by side (reads from the image overlap).
constexpr unsigned kThreads = 4;
void OnInit(void*, fuse_conn_info* conn) {
  conn->max_write = kTransfer;  // the kernel sizes its requests, reads too, by it
  conn->max_readahead = kTransfer;
  conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
  // Cached pages of a file whose size or time changed are dropped (see
  // KeepCache); libfuse asks for it by default, the mount depends on it.
  conn->want |= conn->capable & FUSE_CAP_AUTO_INVAL_DATA;
  conn->want |= conn->capable & (FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE);
}

void OnStatfs(fuse_req_t req, fuse_ino_t) {
  std::unique_lock hold(Of(req).lock);
  struct statvfs s = {};
  s.f_bsize = kBlockSize;
  s.f_frsize = kBlockSize;
  s.f_blocks = static_cast<fsblkcnt_t>(uint64_t{rsxd.mlbn} + 1);
  s.f_files = rsxd.fmax;
  // As F counts them; a bitmap that cannot be read, or claims more than
  // the volume holds, counts nothing free.
  int64_t free = 0, used = 0;
  if (FreeBlocks(&free) == 0 && free > 0 && static_cast<uint64_t>(free) <= s.f_blocks)
    s.f_bfree = s.f_bavail = static_cast<fsblkcnt_t>(free);
  if (UsedHeaders(&used) == 0 && used >= 0 && used <= rsxd.fmax)
    s.f_ffree = s.f_favail = static_cast<fsfilcnt_t>(rsxd.fmax - used);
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
  o.init = OnInit;
  AddNameOperations(&o);
  AddFileOperations(&o);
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
  // The threads share one heap: the mount's memory stays that of its data.
  mallopt(M_ARENA_MAX, 1);
  Front f(r, reconnect);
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
      fuse_loop_config loop = {};
      loop.max_idle_threads = kThreads;
      if (fuse_daemonize(r.background ? 0 : 1) == 0 && fuse_session_loop_mt(se, &loop) >= 0) status = 0;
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
