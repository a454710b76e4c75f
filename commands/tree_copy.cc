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
#include "files/fspec.h"
#include "files/open.h"
#include "files/records.h"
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

// The longest line a text restore takes back.
constexpr word kLineMax = 510;

// Whether every record of f comes back from a host text line as it was:
// none longer than a restore takes, none holding a byte that ends or
// splits a line there (NUL, CR, LF, Ctrl-Z).  The reader starts again after.
bool LinesComeBack(RSXFILE* f) {
  const Vbn vbn = f->rdvbn;
  const word byt = f->rdbyt;
  bool ok = true;
  for (;;) {
    word n = 0;
    const int j = RSXREAD(f, buffer, kBufferSize, &n);
    if (j == kEndOfFile) break;
    if (j != kOk || n > kLineMax ||
        std::memchr(buffer, '\0', n) != nullptr || std::memchr(buffer, '\r', n) != nullptr ||
        std::memchr(buffer, '\n', n) != nullptr || std::memchr(buffer, 26, n) != nullptr) {
      ok = false;
      break;
    }
  }
  f->rdvbn = vbn;
  f->rdbyt = byt;
  return ok;
}

// Text is what carries carriage control in variable-length records whose
// lines come back as they were; every other file is copied byte for byte.
bool IsText(RSXFILE* f) {
  return f->rtyp == kRecVariable && (f->ratt & 07) != 0 && LinesComeBack(f);
}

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

// Makes the folder of every directory the directory part of `fspec`
// matches, so that a directory without files has its folder too.
void MakeEveryFolder(const char* fspec, const TreeRoot& root) {
  char dir[16], name[16], type[16], vers[16];
  int wdir = 0, wfile = 0;
  if (RSX_FSPEC(fspec, dir, name, type, vers, &wdir, &wfile) != kOk || dir[0] == '\0') return;
  RSXFILE* d = nullptr;
  for (int j = RSXOPEN(&d, "[0,0]*.DIR"); j == kOk; j = RSXNEXT(d)) {
    if (wdir && std::strcmp(d->fnam, "000000") == 0) continue;  // [0,0] only when named
    if (!RSX_TWCD(d->fnam, dir)) continue;
    const std::string folder = root.Typed(FolderName(d->fnam));
    if (!Fs().IsDirectory(folder)) Fs().MakeDirectories(folder);
  }
  RSXCLOSE(d);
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
  TreeManifest manifest;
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
  if (j == kEndOfFile) MakeEveryFolder(fspec, root);
  if (wrote) manifest.Write(manifest_path, manifest_shown);
}

}  // namespace quillon
