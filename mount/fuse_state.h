// What the FUSE front end's handlers share: the mounted tree, the image's
// stamp, and the lock that keeps the volume code to one handler at a time
// (reads that the kernel moves straight from the image share it).  Only
// the front end's own files include this header, and every FUSE header
// through it.
#ifndef QUILLON_MOUNT_FUSE_STATE_H_
#define QUILLON_MOUNT_FUSE_STATE_H_

#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <unordered_set>
#include <vector>

#include "mount/fuse_front.h"
#include "mount/volume_tree.h"
#include "platform/file_stamp.h"

namespace quillon {

// How long the kernel may keep names and attributes before asking again:
// also how soon a change of the image shows.
constexpr double kTimeout = 1.0;
// The largest read request, also the preferred I/O size that stat shows.
// A reply is spliced from the image file through a pipe only when it fits
// the pipe, and a pipe grows to 1 MiB at most (pipe-max-size) for a user
// other than root; libfuse wants the data, its header and 3 pages of room
// in it.  Replies of 1 MiB were therefore copied through the mount's memory
// (1.8 GB/s for dd bs=4M against 2.9 spliced in 512 KiB).
constexpr unsigned kTransfer = 1u << 19;
constexpr mode_t kFileMode = S_IFREG | 0444;
constexpr mode_t kFolderMode = S_IFDIR | 0555;

struct Front {
  Front(const MountRequest& r, const std::function<bool()>& again);

  const MountRequest& req;
  const std::function<bool()>& reconnect;
  VolumeTree tree;
  FileStamp stamp;
  bool follows = false;
  uid_t uid;
  gid_t gid;
  // Held alone by every handler that reaches the volume code, shared by
  // reads answered from the image file.
  std::shared_mutex lock;
  std::vector<char> buf;  // a reply, under the lock held alone
  // Whether the image has changed since the mount began, and the files
  // and folders opened since it last changed: only what the kernel holds
  // of those comes from the volume as it is now.
  bool changed = false;
  std::unordered_set<fuse_ino_t> fresh;
};

inline Front& Of(fuse_req_t req) { return *static_cast<Front*>(fuse_req_userdata(req)); }

// Reads the volume afresh when its image has changed since it was read
// (the lock held alone).
void Refresh(Front& f);
// Whether the kernel may keep what it holds of ino's contents at this
// open; from then on it holds those of the volume as it is now.
bool KeepCache(Front& f, fuse_ino_t ino);

struct stat StatOf(const Front& f, const NodeAttr& a);
fuse_entry_param EntryOf(const Front& f, const NodeAttr& a);

// The handlers of names, listings and attributes (mount/fuse_names.cc),
// and of open files (mount/fuse_files.cc).
void AddNameOperations(fuse_lowlevel_ops* o);
void AddFileOperations(fuse_lowlevel_ops* o);

}  // namespace quillon

#endif  // QUILLON_MOUNT_FUSE_STATE_H_
