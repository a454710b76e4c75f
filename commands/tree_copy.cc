// C/S and C/B/S: a host tree of the volume's directories.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/copy_out.h"
#include "commands/copy_target.h"
#include "commands/manifest.h"
#include "commands/messages.h"
#include "commands/state.h"
#include "commands/tree_names.h"
#include "commands/tree_walk.h"
#include "device/codes.h"
#include "files/open.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "volume/header_stamp.h"
#include "volume/layout.h"
#include "volume/mount.h"

namespace quillon {
namespace {

// The folder of the directory a file was found in ("[1,2]": "001002").
std::string FolderOf(const RSXFILE* f) {
  std::string d = f->dirnam;
  if (d.size() >= 2 && d.front() == '[' && d.back() == ']') d = d.substr(1, d.size() - 2);
  unsigned g = 0, m = 0;
  char rest = 0;
  if (std::sscanf(d.c_str(), "%o,%o%c", &g, &m, &rest) == 2) return FolderName(g, m);
  return FolderName(d);
}

// Text is what carries carriage control in variable-length records; every
// other file is copied byte for byte.
bool IsText(const RSXFILE* f) { return f->rtyp == kRecVariable && (f->ratt & 07) != 0; }

// The manifest entry of the file f was found at, copied as `host_name`.
bool EntryOf(const RSXFILE* f, const std::string& folder, const std::string& host_name, bool text,
             ManifestEntry* e) {
  uint8_t h[kBlockSize];
  if (ReadHeaderInto(f->fhid[0], h) != kOk) return false;
  e->folder = folder;
  e->host_name = host_name;
  e->version = f->fvern;
  e->text = text;
  e->contiguous = (f->ucha & hdr::kContiguous) != 0;
  e->stamp = StampOf(h);
  return true;
}

}  // namespace

TreeRoot RootOf(const char* to, const char* typed) {
  TreeRoot r;
  if (!LinuxHostPaths()) {
    r.shown = to;
    r.typed = typed != nullptr ? typed : to;
    if (!r.shown.empty() && r.shown.back() != '\\' && r.shown.back() != '/') {
      r.shown += '\\';
      r.typed += '\\';
    }
    return r;
  }
  std::string base = typed != nullptr ? typed : to;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  r.shown = r.typed = HostDirectory(base);
  r.sep = '/';
  return r;
}

void RSX_TREE_COPY(int dev, int dtype, const char* fspec, const char* to, int bin,
                   const char* to_typed) {
  const TreeRoot root = RootOf(to, to_typed);
  if (MountOrReport(dev, dtype) != kOk) return;
  ConPrintf("%s", bin ? "\t    Binary " : "\t    Text ");
  ConPrintf("files copied: \n");

  const std::string manifest_path = root.typed + kManifestName;
  const std::string manifest_shown = root.shown + kManifestName;
  Manifest manifest;
  manifest.Read(manifest_path, manifest_shown);  // a copy adds to the tree it finds
  CopyOut t;
  const bool versions = AsksEveryVersion(fspec);
  RSXFILE* f = nullptr;
  int j = RSXOPEN(&f, fspec);
  if (j == kEndOfFile) ReportNoFile(fspec);
  bool wrote = false;
  while (j == kOk && !Con().KeyWaiting()) {
    if (f->stat & kStNewDir) ConPrintf("\n");
    const std::string folder = FolderOf(f);
    if (!Fs().IsDirectory(root.Typed(folder))) Fs().MakeDirectories(root.Typed(folder));
    const std::string name = HostFileName(f->fnam, f->ftyp, f->fvern, versions);
    const bool text = !bin && IsText(f);
    ManifestEntry e;
    const bool known = EntryOf(f, folder, name, text, &e);
    const Copied c = CopyFileOut(f, t, root.Shown(folder) + name, root.Typed(folder) + name,
                                 text ? 0 : 1);
    if (c == Copied::kDone && known) {
      manifest.Add(e);
      wrote = true;
    }
    if (c == Copied::kStop) break;
    j = RSXNEXT(f);
  }
  if (j != kOk && j != kEndOfFile) RSXERROR(j);
  RSXCLOSE(f);
  if (wrote) manifest.Write(manifest_path, manifest_shown);
}

}  // namespace quillon
