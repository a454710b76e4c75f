// E: delete files; U: create a directory.
//
// A file is released in three steps, each written at once: its blocks (its
// header rewritten with an empty map), its directory entry (file number 0,
// name and version left in place), then its header.  The reserved files
// (numbers 1 to 5) are never shown or touched.
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "commands/messages.h"
#include "commands/state.h"
#include "device/codes.h"
#include "files/fspec.h"
#include "files/open.h"
#include "platform/console.h"
#include "volume/block_alloc.h"
#include "volume/bytes.h"
#include "volume/header_alloc.h"
#include "volume/layout.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// The longest directory name a directory file can carry (3 RAD-50 words).
constexpr size_t kMaxDirName = 9;

void FileLine(char devnm, const RSXFILE* f) {
  ConPrintf("%c:%-11s %-9s.%-3s;%-6s ", devnm, f->dirnam, f->fnam, f->ftyp, f->fver);
}

// Releases the file f was found at.  0 or the first failing code.
int DeleteFound(RSXFILE* f) {
  f->ltbk = 0;
  int j = RSXTRKF(f);  // every block back to the bitmap, the header rewritten
  if (j != kOk) return j;
  // The entry is the one just before the scan position.
  const word vbn = f->dirrec == 0 ? static_cast<word>(f->dirvbn - 1) : f->dirvbn;
  const int rec = f->dirrec == 0 ? dirent::kPerBlock - 1 : f->dirrec - 1;
  if ((j = RSXRVB(f->ufd, vbn)) != kOk) return j;
  Put16(f->ufd->block, static_cast<size_t>(rec) * dirent::kSize + dirent::kFnum, 0);
  if ((j = RSXWVB(f->ufd, 0, nullptr)) != kOk) return j;
  return RSXFRHD(f->fhid[0]);
}

}  // namespace

void RSX_DEL(int dev, int dtype, const char* fspec, int qry) {
  const char devnm = HeadingLetter(dev, dtype);
  if (MountOrReport(dev, dtype) != kOk) return;
  char ans = qry ? ' ' : 'G';
  ConWrite("\t\tFiles deleted:\n");
  RSXFILE* f = nullptr;
  int j = RSXOPEN(&f, fspec);
  // A deletion needs a version or a version wildcard.
  if (j == kOk && (f->stat & kStNoVer)) j = kBadSpec;
  if (j == kEndOfFile && qry) ReportNoFile(fspec);
  while (j == kOk && !Con().KeyWaiting()) {
    if (f->fhid[0] > kLastReservedFile) {
      bool del = false;
      for (;;) {
        FileLine(devnm, f);
        if (ans == 'G') {
          ConWrite("\n");
          del = true;
          break;
        }
        ConWrite(" Y/N/G/E [N] ");
        DiscardKeys();
        const int key = AskKey();
        ConWrite("\n");
        if (key == 'Y') {
          del = true;
        } else if (key == 'G') {
          ans = 'G';
          del = true;
        } else if (key == 'E') {
          RSXCLOSE(f);
          return;
        } else if (key != 'N') {
          continue;  // ask again
        }
        break;
      }
      if (del) {
        const int code = DeleteFound(f);
        if (code != kOk) {
          RSXERROR(code);
          RSXCLOSE(f);
          return;
        }
      }
    }
    j = RSXNEXT(f);
  }
  if (j != kEndOfFile) RSXERROR(j);  // 0 (a key stopped the loop) prints nothing
  RSXCLOSE(f);
}

void RSX_UFD(int dev, int dtype, const char* dspec) {
  if (MountOrReport(dev, dtype) != kOk) return;
  char dir[16], name[16], type[16], vers[16];
  int wdir = 0, wfile = 0;
  int j = RSX_FSPEC(dspec, dir, name, type, vers, &wdir, &wfile);
  if (j != kOk) {
    RSXERROR(j);
    return;
  }
  // A wildcard names no one directory; a name longer than a directory file's
  // name, or none, could never be found again.
  if (wdir || dir[0] == '\0' || std::strlen(dir) > kMaxDirName) {
    RSXERROR(kBadSpec);
    return;
  }
  const std::string spec = std::string("[0,0]") + dir + ".DIR;1";
  RSXFILE* f = nullptr;
  j = RSXOPEN(&f, spec.c_str());
  if (j == kOk) {
    ConFailf(msg13, dspec);
  } else if (j != kEndOfFile) {
    RSXERROR(j);
  } else {
    // An empty directory: it gets blocks with its first file.
    RSXERROR(RSXOPENW(&f, spec.c_str()));
  }
  RSXCLOSE(f);
}

}  // namespace quillon
