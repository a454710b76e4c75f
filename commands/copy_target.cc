#include "commands/copy_target.h"

#include <cstring>

#include "commands/messages.h"
#include "commands/state.h"
#include "device/codes.h"
#include "files/fspec.h"
#include "files/open.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/hostfs.h"

namespace quillon {
namespace {

// Whether `fspec` matches more than one file.
bool SeveralMatch(const char* fspec) {
  RSXFILE* f = nullptr;
  int n = 0;
  for (int j = RSXOPEN(&f, fspec); j == kOk && n < 2; j = RSXNEXT(f)) ++n;
  RSXCLOSE(f);
  return n > 1;
}

// Makes folder `dir` when it is missing.  One that cannot be made is left
// to the open of the first file, which reports it.
void MakeFolder(const std::string& dir) {
  if (!dir.empty() && !Fs().IsDirectory(dir)) Fs().MakeDirectories(dir);
}

}  // namespace

bool ResolveCopyTarget(const char* fspec, const char* to, const std::string& typed, int disk,
                       CopyTarget* out) {
  *out = CopyTarget{!disk, to, typed};
  if (!disk || !LinuxHostPaths()) return true;
  // The parser ends a directory with "\": what was typed stands before it.
  std::string base = typed;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  if (base.empty() || base.back() == '/' || base.back() == '\\' || Fs().IsDirectory(base)) {
    out->shown = out->typed = HostDirectory(base);
    MakeFolder(out->typed);
    return true;
  }
  if (SeveralMatch(fspec)) {
    ConFailf("Cannot copy several files to %s: not a directory\n", base.c_str());
    return false;
  }
  const std::string host = HostDirectory(base);
  const size_t slash = host.find_last_of('/', host.size() - 2);
  if (slash != std::string::npos) MakeFolder(host.substr(0, slash + 1));
  *out = CopyTarget{true, base, base};
  return true;
}

std::string RsxFileText(const RSXFILE* f) {
  return Format("%s%s.%s;%s", f->dirnam, f->fnam, f->ftyp, f->fver);
}

bool AsksEveryVersion(const char* fspec) {
  char dir[16], name[16], type[16], vers[16];
  int wdir = 0, wfile = 0;
  if (RSX_FSPEC(fspec, dir, name, type, vers, &wdir, &wfile) != kOk) return false;
  return std::strpbrk(vers, "*%?") != nullptr;
}

std::string HostDirectory(const std::string& typed) {
  std::string out;
  for (char c : typed) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() != '/' && out.back() != ':') out.push_back('/');
  return out;
}

}  // namespace quillon
