// C, C/B and T: copying RSX files out to host files or onto a device.  Text
// mode turns the records into lines (commands/text_copy.h); binary mode
// copies the blocks, the last one cut at the first free byte.
#include "commands/commands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands/columns.h"
#include "commands/messages.h"
#include "commands/questions.h"
#include "commands/state.h"
#include "commands/stdout_target.h"
#include "commands/text_copy.h"
#include "device/codes.h"
#include "files/open.h"
#include "volume/header_code.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// The host name of an RSX file: at most 8 characters of the name, a point,
// the type.  A 9-character name loses its last character.
std::string DosName(const RSXFILE* f) {
  char name[16];
  if (std::strlen(f->fnam) > 8) {
    std::snprintf(name, sizeof name, "%8.8s.%s", f->fnam, f->ftyp);
  } else {
    std::snprintf(name, sizeof name, "%s.%s", f->fnam, f->ftyp);
  }
  return name;
}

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

// Where the files go: one host file each in a directory (disk 1), or all
// onto one device (disk 0).
struct Target {
  const char* to;            // as the report lines show it (upper case)
  const std::string& typed;  // as typed: host files are opened by it
  int bin;
  int disk;
  bool allover;    // A was answered: overwrite without asking
  bool to_stdout;  // with options, "-" or /dev/stdout: the data alone there
};

// Copies the file f was found at.  False when the command ends with it:
// after a failure, which has been reported, or the answer E.
bool CopyOne(RSXFILE* f, Target& t) {
  // The full host path of the target in directory mode; the device name
  // in device mode.
  const std::string shown = t.disk ? std::string(t.to) + DosName(f) : std::string(t.to);
  const std::string target = t.disk ? t.typed + DosName(f) : t.typed;
  if (shown.size() > HostPathMax()) {
    ConFailf(msg2, shown.c_str());
    return false;
  }
  std::snprintf(reinterpret_cast<char*>(buffer), kBufferSize, "%-11s %s ", f->dirnam,
                NameColumns(*f).c_str());
  ConPrintf("%s to %s\n", reinterpret_cast<char*>(buffer), shown.c_str());
  if (!t.bin && !TextCopyable(f)) return true;

  if (t.disk) {
    std::unique_ptr<HostFile> test = Fs().Open(target, OpenMode::kWriteExisting);
    if (test && !t.allover) {
      switch (AskOverwrite(shown.c_str())) {
        case Overwrite::kYes: break;
        case Overwrite::kNo: return true;
        case Overwrite::kAll: t.allover = true; break;
        case Overwrite::kExit: return false;
      }
    }
  }
  std::unique_ptr<HostFile> out =
      t.to_stdout ? OpenStandardOutput() : Fs().Open(target, OpenMode::kCreate);
  if (!out) {
    ConFailf(msg2, shown.c_str());
    return false;
  }
  if (t.bin) {
    if (!CopyBinary(f, out.get())) {
      out->Discard();  // a failed copy leaves no partial file
      return false;
    }
  } else if (const TextCopy c = CopyText(f, out.get()); c != TextCopy::kCopied) {
    return c == TextCopy::kSkipped;
  }
  // A complete copy carries the file's date, as tar gives it.
  LocalTime when;
  if (t.disk && FileTime(f, &when)) out->SetModified(when);
  return true;
}

}  // namespace

void RSX_COPY(int dev, int dtype, const char* fspec, const char* to, int bin, int disk,
              const char* to_typed) {
  // Host files are opened by the directory as typed; the upper-case form is
  // what the report lines show.
  const std::string typed_dir = to_typed != nullptr ? std::string(to_typed) : std::string(to);
  // With options standard output, as "-" and /dev/stdout or as the console
  // device (T), gets the files' data alone; the heading and file lines go to
  // standard error.
  const bool to_stdout = disk && NamesStandardOutput(typed_dir);
  const std::string stdout_name = StandardOutputName(typed_dir);
  Target t{to_stdout ? stdout_name.c_str() : to, to_stdout ? stdout_name : typed_dir, bin,
           to_stdout ? 0 : disk, false, to_stdout};
  if (to_stdout || (!disk && IsConsoleDevice(to))) ConStandardOutputTaken();
  if (MountOrReport(dev, dtype) != kOk) return;
  ConPrintf("%s", bin ? "\t    Binary " : "\t    Text ");
  ConPrintf("files copied: \n");

  RSXFILE* f = nullptr;
  int j = RSXOPEN(&f, fspec);
  if (j == kEndOfFile) ReportNoFile(fspec);
  while (j == kOk && !Con().KeyWaiting()) {
    if (f->stat & kStNewDir) ConPrintf("\n");
    if (!CopyOne(f, t)) {
      RSXCLOSE(f);
      return;
    }
    j = RSXNEXT(f);
  }
  if (j != kEndOfFile) RSXERROR(j);
  RSXCLOSE(f);
}

}  // namespace quillon
