#include "commands/state.h"

#include <cstring>
#include <string>

#include "commands/messages.h"
#include "device/blockdev.h"
#include "device/codes.h"
#include "files/fspec.h"
#include "files/open.h"
#include "platform/console.h"
#include "volume/mount.h"

namespace quillon {

uint8_t buffer[kBufferSize];

namespace {
size_t g_host_path_max = 79;
}  // namespace

void SetHostPathMax(size_t n) { g_host_path_max = n; }
size_t HostPathMax() { return g_host_path_max; }

int MountOrReport(int dev, int dtype) {
  int j = RSXINIT(static_cast<word>(dev), dtype);
  if (j != kOk) {
    ConFail(msg1);
    RSXERROR(j);
  }
  return j;
}

int WritableOrReport() {
  const int j = VolumeWriteRefusal();
  RSXERROR(j);
  return j;
}

namespace {

// False only when the directory part of fspec matches no directory file of
// the mounted volume; a specification without one names the master
// directory, which every mounted volume has.
bool DirectoryExists(const char* fspec) {
  char dir[16], name[16], type[16], vers[16];
  int wdir = 0, wfile = 0;
  if (RSX_FSPEC(fspec, dir, name, type, vers, &wdir, &wfile) != kOk || dir[0] == '\0') return true;
  const std::string spec = std::string("[0,0]") + dir + ".DIR;1";
  RSXFILE* f = nullptr;
  const int j = RSXOPEN(&f, spec.c_str());
  RSXCLOSE(f);
  // Only end of file counts as absence: after any other failure the directory is presumed present,
  // so it is not reported missing by mistake.
  return j != kEndOfFile;
}

}  // namespace

void ReportNoDirectory(const char* fspec) {
  if (!FailuresApart() || DirectoryExists(fspec)) return;
  // "[1,2]A.TXT" is reported as "[1,2]"; without a closing bracket the whole specification is
  // printed.
  const char* end = fspec[0] == '[' ? std::strchr(fspec, ']') : nullptr;
  const std::string dir = end != nullptr ? std::string(fspec, end + 1) : std::string(fspec);
  ConNothingFound(msg14, dir.c_str());
}

void ReportNoFile(const char* fspec) { ConNothingFound(msgnf, fspec); }

char HeadingLetter(int dev, int dtype) {
  return dtype < kVirtual ? static_cast<char>('A' + dev) : ' ';
}

}  // namespace quillon
