// The file-system mount: the connected volume shown read-only under a host
// folder through FUSE, as the tree copy lays it out (mount/volume_tree.h),
// until the folder is unmounted (fusermount3 -u, or an interrupt, which
// unmounts it).
#ifndef QUILLON_MOUNT_FUSE_FRONT_H_
#define QUILLON_MOUNT_FUSE_FRONT_H_

#include <functional>
#include <string>

#include "mount/volume_tree.h"

namespace quillon {

struct MountRequest {
  std::string folder;     // where the volume is mounted
  std::string image;      // the image file, looked at for changes; empty: none
  std::string shown;      // the name the mount carries (df, /proc/mounts)
  bool background = false;
  TreeOptions tree;
};

// Mounts the connected volume and serves it until unmounted.  When the
// image file changes (another identity, size or modification time),
// `reconnect` opens it afresh and the volume is read again.  Returns the
// exit status: 0 after an unmount, 1 when the volume cannot be mounted.
int ServeMount(const MountRequest& r, const std::function<bool()>& reconnect);

}  // namespace quillon

#endif  // QUILLON_MOUNT_FUSE_FRONT_H_
