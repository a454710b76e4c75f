// C, C/B and T: copying RSX files out to host files or onto a device.  Text
// mode turns every record into one line ended by CR LF; binary mode copies
// the blocks, the last one cut at the first free byte.
#include "commands/commands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands/columns.h"
#include "commands/copy_out.h"
#include "commands/copy_target.h"
#include "commands/messages.h"
#include "commands/questions.h"
#include "commands/state.h"
#include "commands/tree_names.h"
#include "device/codes.h"
#include "files/open.h"
#include "files/records.h"
#include "volume/header_code.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "platform/hostnames.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// The time of the last revision, or of the creation when the file was never
// revised; false when neither is a date.
bool FileTime(const RSXFILE* f, LocalTime* t) {
  return ParseRsxDateTime(f->rvdt, f->rvti, t) || ParseRsxDateTime(f->crdt, f->crti, t);
}

bool WriteAll(HostFile* out, const void* data, size_t n) {
  return out->Write(data, n) == static_cast<long>(n);
}

// Copies one file into `out`.  False after a failure, which has been
// reported (a read failure through RSXERROR, a short write as msg6).
bool CopyBinary(RSXFILE* f, HostFile* out) {
  // A first free byte beyond the block would ask for more than a block.
  if (f->ffby > kBlockSize) {
    RSXERROR(kBadFileStructure);
    return false;
  }
  for (uint64_t n = 1; n <= f->ltbk; ++n) {
    int j = RSXRVB(f, static_cast<Vbn>(n));
    if (j != kOk) {
      RSXERROR(j);
      return false;
    }
    size_t count = n == f->efbk ? f->ffby : kBlockSize;
    if (!WriteAll(out, f->block, count)) {
      ConFail(msg6);
      return false;
    }
  }
  return true;
}

bool CopyText(RSXFILE* f, HostFile* out) {
  for (;;) {
    word n = 0;
    int j = RSXREAD(f, buffer, kBufferSize, &n);
    if (j == kEndOfFile) return true;
    if (j != kOk) {
      RSXERROR(j);
      return false;
    }
    if ((n != 0 && !WriteAll(out, buffer, n)) || !WriteAll(out, crlf, sizeof crlf)) {
      ConFail(msg6);
      return false;
    }
  }
}

// Refuses a second RSX file for a host file this command has written.
bool WrittenAlready(RSXFILE* f, CopyOut& t, const std::string& shown, const std::string& target) {
  if (!t.disk) return false;
  const std::string key = HostPath(target);
  auto [it, added] = t.written.emplace(key, RsxFileText(f));
  if (added) return false;
  ConFailf("Host file %s is written already from %s: %s not copied\n", shown.c_str(),
           it->second.c_str(), RsxFileText(f).c_str());
  return true;
}

}  // namespace

Copied CopyFileOut(RSXFILE* f, CopyOut& t, const std::string& shown, const std::string& target,
                   int bin) {
  if (shown.size() > HostPathMax()) {
    ConFailf(msg2, shown.c_str());
    return Copied::kStop;
  }
  if (WrittenAlready(f, t, shown, target)) return Copied::kSkipped;
  std::snprintf(reinterpret_cast<char*>(buffer), kBufferSize, "%-11s %s ", f->dirnam,
                NameColumns(*f).c_str());
  ConPrintf("%s to %s\n", reinterpret_cast<char*>(buffer), shown.c_str());

  if (t.disk) {
    std::unique_ptr<HostFile> test = Fs().Open(target, OpenMode::kWriteExisting);
    if (test && !t.allover) {
      switch (AskOverwrite(shown.c_str())) {
        case Overwrite::kYes: break;
        case Overwrite::kNo: return Copied::kSkipped;
        case Overwrite::kAll: t.allover = true; break;
        case Overwrite::kExit: return Copied::kStop;
      }
    }
  }
  std::unique_ptr<HostFile> out = Fs().Open(target, OpenMode::kCreate);
  if (!out) {
    ConFailf(msg2, shown.c_str());
    return Copied::kStop;
  }
  if (!(bin ? CopyBinary(f, out.get()) : CopyText(f, out.get()))) return Copied::kStop;
  // A complete copy carries the file's date, as tar gives it.
  LocalTime when;
  if (t.disk && FileTime(f, &when)) out->SetModified(when);
  return Copied::kDone;
}

void RSX_COPY(int dev, int dtype, const char* fspec, const char* to, int bin, int disk,
              const char* to_typed) {
  // Host files are opened by the directory as typed; the upper-case form is
  // what the report lines show.
  const std::string typed_dir = to_typed != nullptr ? std::string(to_typed) : std::string(to);
  CopyOut t;
  t.disk = disk;
  if (MountOrReport(dev, dtype) != kOk) return;
  ConPrintf("%s", bin ? "\t    Binary " : "\t    Text ");
  ConPrintf("files copied: \n");

  CopyTarget where;
  if (!ResolveCopyTarget(fspec, to, typed_dir, disk, &where)) return;
  const bool versions = AsksEveryVersion(fspec);
  RSXFILE* f = nullptr;
  int j = RSXOPEN(&f, fspec);
  if (j == kEndOfFile) ReportNoFile(fspec);
  while (j == kOk && !Con().KeyWaiting()) {
    if (f->stat & kStNewDir) ConPrintf("\n");
    const std::string name = HostFileName(f->fnam, f->ftyp, f->fvern, versions);
    if (CopyFileOut(f, t, where.ShownFor(name), where.TypedFor(name), bin) == Copied::kStop) {
      RSXCLOSE(f);
      return;
    }
    j = RSXNEXT(f);
  }
  if (j != kEndOfFile) RSXERROR(j);
  RSXCLOSE(f);
}

}  // namespace quillon
