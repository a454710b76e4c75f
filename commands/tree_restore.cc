// R/S and R/B/S: a host tree back onto the volume.
#include <cstring>
#include <functional>
#include <string>

#include "commands/commands.h"
#include "commands/dospath.h"
#include "commands/manifest.h"
#include "commands/messages.h"
#include "commands/restore_file.h"
#include "commands/state.h"
#include "commands/tree_names.h"
#include "commands/tree_walk.h"
#include "device/codes.h"
#include "files/fspec.h"
#include "files/open.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "platform/hostnames.h"
#include "volume/header_code.h"
#include "volume/header_stamp.h"
#include "volume/mount.h"

namespace quillon {
namespace {

// One tree restore.
struct TreeRestore {
  int dev, dtype, bin;
  TreeRoot root;
  TreeManifest manifest;
  int nfiles = 0;
  bool stopped = false;
};

// One folder of the tree and the directory it goes to.
struct Folder {
  std::string name;  // "001002"; empty for the root itself
  std::string spec;  // "[1,2]"
  uint8_t group = 1, member = 1;  // the owner of files without an entry
};

// The stamp of a file without a manifest entry: the directory's owner, the
// volume's default protection, the host file's time as its creation.
HeaderStamp DefaultStamp(const Folder& d, const FoundFile& src) {
  HeaderStamp s;
  s.group = d.group;
  s.member = d.member;
  s.protection = rsxd.dfpr;
  if (src.has_modified) {
    uint8_t h[kBlockSize] = {};
    PutCreation(h, src.modified);
    s.has_dates = true;
    std::memcpy(s.crdt, h + hdr::kCrdt, sizeof s.crdt);
    std::memcpy(s.crti, h + hdr::kCrti, sizeof s.crti);
  }
  return s;
}

void RestoreFolder(TreeRestore& t, const Folder& d) {
  const std::string typed = d.name.empty() ? t.root.typed : t.root.Typed(d.name);
  const std::string shown = d.name.empty() ? t.root.shown : t.root.Shown(d.name);
  for (const FoundFile& src : Fs().Find(typed)) {
    if (Con().KeyWaiting()) {
      t.stopped = true;
      return;
    }
    const std::string host = HostName(src);
    if (d.name.empty() && UpperCase(host) == kManifestName) continue;
    RsxName rsx;
    if (CannotHold(host, shown + host, &rsx)) continue;
    const ManifestEntry* e = d.name.empty() ? nullptr : t.manifest.Find(d.name, host);
    RestoreRequest r;
    r.dev = t.dev;
    r.dtype = t.dtype;
    r.dspec = d.spec;
    if (e != nullptr) rsx.version = e->version;
    r.name = rsx.Spec();
    r.shown_dir = shown;
    r.shown_name = LinuxHostPaths() ? host : src.name;  // as names are shown
    r.bin = e != nullptr ? !e->text : t.bin;
    r.contiguous = e != nullptr ? (e->contiguous ? 1 : 0) : -1;
    HeaderStamp stamp = e != nullptr ? e->stamp : DefaultStamp(d, src);
    stamp.keep_end = r.bin && e != nullptr && StampedLength(stamp) == src.size;
    r.after_close = [stamp](word fnum) { return RSXSTAMP(fnum, stamp); };
    const Restored done = RestoreHostFile(r, src);
    if (done.kept) ++t.nfiles;
    if (!done.go_on) {
      t.stopped = true;
      return;
    }
  }
}

// The owner of files without an entry in directory `dir`: its UIC when
// numbered, that of its directory file when named ([1,1] when that cannot
// be read).
void TakeOwner(const TreeDirectory& dir, Folder* d) {
  d->spec = dir.spec;
  if (dir.numbered) {
    d->group = static_cast<uint8_t>(dir.group);
    d->member = static_cast<uint8_t>(dir.member);
    return;
  }
  const std::string spec = "[0,0]" + dir.file + ".DIR;1";
  RSXFILE* f = nullptr;
  if (RSXOPEN(&f, spec.c_str()) == kOk) {
    uint8_t h[kBlockSize];
    if (ReadHeaderInto(f->fhid[0], h) == kOk) {
      d->group = h[hdr::kProj];
      d->member = h[hdr::kProg];
    }
  }
  RSXCLOSE(f);
}

// Makes sure directory `d` exists, creating it as U does, and takes its
// owner.  False (reported) when it cannot be had.
bool HaveDirectory(TreeRestore& t, const TreeDirectory& dir, Folder* d) {
  const std::string spec = "[0,0]" + dir.file + ".DIR;1";
  RSXFILE* f = nullptr;
  int j = RSXOPEN(&f, spec.c_str());
  RSXCLOSE(f);
  if (j == kEndOfFile) {
    RSX_UFD(t.dev, t.dtype, dir.spec.c_str());
    j = RSXOPEN(&f, spec.c_str());
    RSXCLOSE(f);
    if (j != kOk) return false;  // U has said why
  } else if (j != kOk) {
    RSXERROR(j);
    return false;
  }
  TakeOwner(dir, d);
  return true;
}

}  // namespace

void DOS_TREE_RESTORE(int dev, int dtype, const char* dspec, const char* p, int bin,
                      const char* p_typed) {
  char dir[16], name[16], type[16], vers[16];
  int wdir = 0, wfile = 0;
  int code = RSX_FSPEC(dspec, dir, name, type, vers, &wdir, &wfile);
  if (code == kOk && (wdir || wfile || name[0] != '\0')) code = kBadSpec;
  if (!StartRestore(dev, dtype, code, bin)) return;

  TreeRestore t{dev, dtype, bin, RootOf(p, p_typed), {}};
  t.manifest.Read(t.root.typed + kManifestName, t.root.shown + kManifestName);
  // Files directly in the tree go to the default directory, owned as its
  // files are.
  Folder top;
  TreeDirectory home;
  if (ParseFolderName(dir, &home).empty()) TakeOwner(home, &top);
  top.spec = dspec;
  RestoreFolder(t, top);
  for (const std::string& folder : Fs().FindDirectories(t.root.typed)) {
    if (t.stopped) break;
    TreeDirectory named;
    const std::string why = ParseFolderName(folder, &named);
    if (!why.empty()) {
      ConPrintf("Folder %s names no RSX directory (%s): not restored\n",
                t.root.Shown(folder).c_str(), why.c_str());
      continue;
    }
    Folder d;
    d.name = folder;
    if (!HaveDirectory(t, named, &d)) continue;
    RestoreFolder(t, d);
  }
  if (t.nfiles == 0) ConFail("No files restored\n");
}

}  // namespace quillon
