// Reads an arbitrary image: mount, the listings of [*,*]*.*;* and [*]*.*,
// every file copied in text and binary mode onto NUL (in text mode also in
// each file's own record format), the free-space report, and the
// file-system mount's tree walked with every file read, in the binary and
// the text view.  Errors are fine; a crash, a hang or a sanitizer report is
// not.
#include <cstdint>
#include <cstring>
#include <vector>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "platform/console.h"
#include "fuzz/fuzz_support.h"
#include "mount/open_file.h"
#include "mount/rsx_xattrs.h"
#include "mount/volume_tree.h"

using namespace quillon;

// Every name of every folder looked up, its attributes taken and its bytes
// read to the end.
static void WalkTree(const TreeOptions& opt) {
  VolumeTree tree(opt);
  tree.Mount();
  std::vector<NodeId> folders;
  tree.List(kRootNode, 0, [&](const char* name, const NodeAttr&, uint64_t) {
    NodeAttr a;
    if (tree.Lookup(kRootNode, name, &a) == 0) folders.push_back(a.node);
    return true;
  });
  uint8_t buf[1000];
  for (NodeId folder : folders) {
    tree.List(folder, 0, [&](const char* name, const NodeAttr&, uint64_t) {
      NodeAttr a;
      FileInfo info;
      if (tree.Lookup(folder, name, &a) != 0 || tree.Info(a.node, &info) != 0) return true;
      XattrNames(info);
      OpenFile f(opt);
      if (f.Open(FidOf(a.node), SeqOf(a.node)) != 0) return true;
      for (uint64_t at = 0; at <= a.size;) {
        const long n = f.Read(at, sizeof buf, buf);
        if (n <= 0) break;
        at += static_cast<uint64_t>(n);
      }
      return true;
    });
  }
}

static void RunOnce(const uint8_t* data, size_t size, bool repair) {
  SinkConsole con('N');
  auto image = ConnectFuzzImage(data, size, repair);
  const size_t image_size = image->bytes.size();
  RSX_FREE(0, kVirtual);
  RSX_DIR(0, kVirtual, "[*,*]*.*;*", "");
  RSX_DIR(0, kVirtual, "[*]*.*", "");
  RSX_DIR(0, kVirtual, "[0,0]", "");
  char to[80];
  std::strcpy(to, "NUL");
  RSX_COPY(0, kVirtual, "[*,*]*.*;*", to, 0, 0);
  std::strcpy(to, "NUL");
  RSX_COPY(0, kVirtual, "[*,*]*.*;*", to, 1, 0);
  std::strcpy(to, "NUL");
  RSX_COPY(0, kVirtual, "[*]*.*", to, 0, 0);
  // With options text copies read each file in its own record format.
  SetFailuresApart(true);
  std::strcpy(to, "NUL");
  RSX_COPY(0, kVirtual, "[*,*]*.*;*", to, 0, 0);
  SetFailuresApart(false);
  WalkTree(TreeOptions{});
  TreeOptions text;
  text.text = true;
  WalkTree(text);
  if (image->bytes.size() != image_size || image->writes != 0) std::abort();  // reading only
  DisconnectImage();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunOnce(data, size, false);
  RunOnce(data, size, true);
  return 0;
}
