// C, C/B and T: copying RSX files out to host files or onto a device.  Text
// mode turns the records into lines (commands/text_copy.h); binary mode
// copies the blocks, the last one cut at the first free byte.
#include "commands/commands.h"

#include <cerrno>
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
#include "commands/stdout_target.h"
#include "commands/text_copy.h"
#include "commands/tree_names.h"
#include "device/codes.h"
#include "files/open.h"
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
    ConFail(OpeningError(msg2, shown, ENAMETOOLONG));
    return Copied::kStop;
  }
  if (WrittenAlready(f, t, shown, target)) return Copied::kSkipped;
  std::snprintf(reinterpret_cast<char*>(buffer), kBufferSize, "%-11s %s ", f->dirnam,
                NameColumns(*f).c_str());
  ConPrintf("%s to %s\n", reinterpret_cast<char*>(buffer), shown.c_str());
  if (!bin && !TextCopyable(f)) return Copied::kSkipped;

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
  std::unique_ptr<HostFile> out =
      t.to_stdout ? OpenStandardOutput() : Fs().Open(target, OpenMode::kCreate);
  if (!out) {
    ConFail(OpeningError(msg2, shown, Fs().OpenError()));
    return Copied::kStop;
  }
  if (bin) {
    if (!CopyBinary(f, out.get())) {
      out->Discard();  // a failed copy leaves no partial file
      return Copied::kStop;
    }
  } else if (const TextCopy c = CopyText(f, out.get()); c != TextCopy::kCopied) {
    return c == TextCopy::kSkipped ? Copied::kSkipped : Copied::kStop;
  }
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
  // With options standard output, as "-" and /dev/stdout or as the console
  // device (T), gets the files' data alone; the heading and file lines go to
  // standard error.
  t.to_stdout = disk && NamesStandardOutput(typed_dir);
  t.disk = t.to_stdout ? 0 : disk;
  if (t.to_stdout || (!disk && IsConsoleDevice(to))) ConStandardOutputTaken();
  if (MountOrReport(dev, dtype) != kOk) return;
  ConPrintf("%s", bin ? "\t    Binary " : "\t    Text ");
  ConPrintf("files copied: \n");

  CopyTarget where;
  if (t.to_stdout) {
    const std::string name = StandardOutputName(typed_dir);
    where = CopyTarget{true, name, name};
  } else if (!ResolveCopyTarget(fspec, to, typed_dir, disk, &where)) {
    return;
  }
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
