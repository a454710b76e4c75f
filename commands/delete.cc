// E: delete files; U: create a directory.
//
// Each file is released by RSXDELF (files/create.h): blocks, directory entry,
// header.  The reserved files (numbers 1 to 5) are never shown or touched.
#include <cstring>
#include <string>

#include "commands/columns.h"
#include "commands/commands.h"
#include "commands/messages.h"
#include "commands/state.h"
#include "device/codes.h"
#include "files/create.h"
#include "files/fspec.h"
#include "files/open.h"
#include "platform/console.h"
#include "volume/layout.h"
#include "volume/mount.h"

namespace quillon {
namespace {

// The longest directory name a directory file can carry (3 RAD-50 words).
constexpr size_t kMaxDirName = 9;

void FileLine(char devnm, const RSXFILE* f) {
  ConPrintf("%c:%-11s %s ", devnm, f->dirnam, NameColumns(*f).c_str());
}

// The answer to the delete question.
enum class Answer { kDelete, kKeep, kAll, kEnd };

// Shows f's line and, unless all files are going (then the line alone),
// asks until the answer is Y, N (or Enter), G or E.
Answer AskDelete(char devnm, const RSXFILE* f, bool all) {
  if (all) {
    FileLine(devnm, f);
    ConWrite("\n");
    return Answer::kAll;
  }
  // The file's line is the question's.
  const Question asking;
  for (;;) {
    // Keys typed before the question are dropped before it shows, so that
    // a key pressed once it shows is never lost.
    DiscardKeys();
    FileLine(devnm, f);
    ConWrite(" Y/N/G/E [N] ");
    const int key = AskKey();
    ConWrite("\n");
    switch (key) {
      case 'Y': return Answer::kDelete;
      case 'N': return Answer::kKeep;
      case 'G': return Answer::kAll;
      case 'E': return Answer::kEnd;
      default: break;  // ask again
    }
  }
}

}  // namespace

void RSX_DEL(int dev, int dtype, const char* fspec, int qry) {
  const char devnm = HeadingLetter(dev, dtype);
  if (MountOrReport(dev, dtype) != kOk || WritableOrReport() != kOk) return;
  bool all = !qry;
  ConWrite("\t\tFiles deleted:\n");
  RSXFILE* f = nullptr;
  int j = RSXOPEN(&f, fspec);
  // A deletion needs a version or a version wildcard.
  if (j == kOk && (f->stat & kStNoVer)) j = kBadSpec;
  if (j == kEndOfFile && qry) ReportNoFile(fspec);
  while (j == kOk && !Con().KeyWaiting()) {
    if (f->fhid[0] > kLastReservedFile) {
      const Answer a = AskDelete(devnm, f, all);
      if (a == Answer::kEnd) {
        RSXCLOSE(f);
        return;
      }
      if (a == Answer::kAll) all = true;
      if (a != Answer::kKeep) {
        const int code = RSXDELF(f);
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
  if (MountOrReport(dev, dtype) != kOk || WritableOrReport() != kOk) return;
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
