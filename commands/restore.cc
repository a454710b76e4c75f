// R and R/B: host files into one RSX directory, each as a new file (the next
// version of its name, or the version its host name carries).
//
// Every restored file is complete (created, filled, truncated to its used
// blocks) before the next host file is taken up.  A file that cannot be
// restored completely is deleted again, and the command stops there.  A
// host name RSX cannot hold is reported and passed over.
#include <algorithm>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/dospath.h"
#include "commands/messages.h"
#include "commands/restore_file.h"
#include "commands/state.h"
#include "commands/tree_names.h"
#include "device/codes.h"
#include "files/fspec.h"
#include "platform/console.h"
#include "platform/hostfs.h"

namespace quillon {
namespace {

// The target of R: a directory, with the name of the one file restored
// when the user gave one ("[2,2]AB.TXT").
struct Target {
  std::string dir;   // "[2,2]"
  std::string name;  // "AB.TXT" or "AB.TXT;3"; empty: the host names
};

// Checks `dspec`; 0 with *t set, or the code that refuses it.
int ParseTarget(const char* dspec, Target* t) {
  char dir[16], name[16], type[16], vers[16];
  int wdir = 0, wfile = 0;
  int code = RSX_FSPEC(dspec, dir, name, type, vers, &wdir, &wfile);
  if (code == kOk && (wdir || wfile)) code = kBadSpec;
  if (code != kOk) return code;
  const std::string all = dspec;
  const size_t close = all.find(']');
  t->dir = close == std::string::npos ? all : all.substr(0, close + 1);
  if (name[0] != '\0' || type[0] != '\0') {
    t->name = std::string(name) + "." + type;
    if (vers[0] != '\0') t->name += std::string(";") + vers;
  }
  return kOk;
}

}  // namespace

void DOS_RESTORE(int dev, int dtype, const char* dspec, const char* p, int bin,
                 const char* p_typed) {
  Target target;
  int code = ParseTarget(dspec, &target);
  if (!StartRestore(dev, dtype, code, bin)) return;

  const DosPattern d = SplitDosPath(p, p_typed);
  // Filtered in place: a listing of many files is not held twice.
  std::vector<FoundFile> files = Fs().Find(d.typed_dir);
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](const FoundFile& src) {
                               return !RSX_TWCD(WithPoint(src.name).c_str(), d.files.c_str());
                             }),
              files.end());
  // One RSX name takes one file, as cp takes one file to a file name.
  if (!target.name.empty() && files.size() > 1) {
    ConFailf("Several host files match %s%s: one file only to %s%s\n", d.dir.c_str(),
             d.files.c_str(), target.dir.c_str(), target.name.c_str());
    ConFail("No files restored\n");
    return;
  }
  int nfiles = 0;
  bool stopped = false;
  // With options host paths show as the system holds them, else as DOS did.
  const std::string& shown_dir = LinuxHostPaths() ? d.typed_dir : d.dir;
  for (const FoundFile& src : files) {
    if (Con().KeyWaiting()) {
      stopped = true;
      break;
    }
    const std::string fname = WithPoint(src.name);
    RsxName rsx;
    if (target.name.empty() && CannotHold(HostName(src), shown_dir + HostName(src), &rsx)) continue;
    RestoreRequest r;
    r.dev = dev;
    r.dtype = dtype;
    r.dspec = target.dir;
    r.name = target.name.empty() ? rsx.Spec() : target.name;
    r.shown_dir = shown_dir;
    r.shown_name = LinuxHostPaths() ? HostName(src) : fname;
    r.bin = bin;
    const Restored done = RestoreHostFile(r, src);
    if (done.kept) ++nfiles;
    if (!done.go_on) {
      stopped = true;
      break;
    }
  }
  if (files.empty() && !stopped) ReportNoFile((d.dir + d.files).c_str());
  if (nfiles == 0) ConFail("No files restored\n");
}

}  // namespace quillon
