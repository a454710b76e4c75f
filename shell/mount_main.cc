// The program started with --mount: the image connected read-only and
// served as a file system until it is unmounted.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/messages.h"
#include "commands/state.h"
#include "mount/fuse_front.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "shell/options.h"
#include "shell/session.h"

namespace quillon {
namespace {

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

}  // namespace

int MountMain(const Options& o) {
  SetFailuresApart(true);
  Shell sh;
  StartShell(sh);
  sh.read_only = true;  // nothing is written to the image
  // The image is looked at again by its absolute path: a mount in the
  // background no longer runs in the folder it was started in.
  // So is the folder, which the unmount names.
  const std::string path = Absolute(o.image);
  int status = 1;
  if (Connect(sh, o.image, path)) {
    MountRequest r;
    r.folder = Absolute(o.mount_dir);
    r.image = IsDeviceName(o.image) ? std::string() : path;
    r.shown = o.image;
    r.background = o.background;
    r.tree.text = o.text_view;
    r.tree.highest_only = o.highest_only;
    status = ServeMount(r, [&] { return Connect(sh, o.image, path); });
  }
  CloseImage();
  SetFailuresApart(false);
  Con().Flush();
  return status;
}

}  // namespace quillon
