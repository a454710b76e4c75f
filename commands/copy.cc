// C, C/B and T: copying RSX files out to host files or onto a device.  Text
// mode turns every record into one line ended by CR LF; binary mode copies
// the blocks, the last one cut at the first free byte.
#include "commands/commands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands/state.h"
#include "device/codes.h"
#include "device/messages.h"
#include "files/open.h"
#include "files/records.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

constexpr size_t kToSize = 80;  // the caller's destination buffer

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

// The answer to the overwrite question.
enum class Answer { kOverwrite, kSkip, kAll, kExit };

Answer AskOverwrite(const char* to) {
  for (;;) {
    ConPrintf(msg3, to);
    int k = AskKey();
    ConPrintf("\n");
    switch (k) {
      case 'Y': return Answer::kOverwrite;
      case 'N': return Answer::kSkip;
      case 'A': return Answer::kAll;
      case 'E': return Answer::kExit;
      default:
        ConPrintf("%s", msg4);
        ConPrintf("%s", msg5);
    }
  }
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
  for (unsigned n = 1; n <= f->ltbk; ++n) {
    int j = RSXRVB(f, static_cast<word>(n));
    if (j != kOk) {
      RSXERROR(j);
      return false;
    }
    size_t count = n == f->efbk ? f->ffby : kBlockSize;
    if (!WriteAll(out, f->block, count)) {
      ConPrintf("%s", msg6);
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
      ConPrintf("%s", msg6);
      return false;
    }
  }
}

}  // namespace

void RSX_COPY(int dev, int dtype, const char* fspec, char* to, int bin, int disk,
              const char* to_typed) {
  const size_t base = strnlen(to, kToSize - 1);
  char* outfil = to + base;
  // The target as typed: the typed directory and the file's name.
  const std::string typed_dir = to_typed != nullptr ? std::string(to_typed) : std::string(to, base);
  std::string target;
  bool allover = false;
  // `to` gets each file's name appended; it is given back as it came.
  struct Restore {
    char* at;
    ~Restore() { *at = '\0'; }
  } restore{outfil};

  if (MountOrReport(dev, dtype) != kOk) return;
  ConPrintf("%s", bin ? "\t    Binary " : "\t    Text ");
  ConPrintf("files copied: \n");

  RSXFILE* f = nullptr;
  int j = RSXOPEN(&f, fspec);
  while (j == kOk && !Con().KeyWaiting()) {
    if (f->stat & kStNewDir) ConPrintf("\n");
    if (disk) {
      std::string name = DosName(f);
      if (base + name.size() >= kToSize) {
        // The path and the name do not fit the destination buffer.
        ConPrintf(msg2, (std::string(to, base) + name).c_str());
        RSXCLOSE(f);
        return;
      }
      std::memcpy(outfil, name.c_str(), name.size() + 1);
      target = typed_dir + name;
    } else {
      target = typed_dir;
    }
    std::snprintf(reinterpret_cast<char*>(buffer), kBufferSize, "%-11s %-9s.%-3s;%-6s ", f->dirnam,
                  f->fnam, f->ftyp, f->fver);
    ConPrintf("%s to %s\n", reinterpret_cast<char*>(buffer), to);

    bool skip = false;
    if (disk) {
      std::unique_ptr<HostFile> test = Fs().Open(target, OpenMode::kWriteExisting);
      if (test && !allover) {
        switch (AskOverwrite(to)) {
          case Answer::kOverwrite: break;
          case Answer::kSkip: skip = true; break;
          case Answer::kAll: allover = true; break;
          case Answer::kExit: RSXCLOSE(f); return;
        }
      }
    }
    if (!skip) {
      std::unique_ptr<HostFile> out = Fs().Open(target, OpenMode::kCreate);
      if (!out) {
        ConPrintf(msg2, to);
        RSXCLOSE(f);
        return;
      }
      bool ok = bin ? CopyBinary(f, out.get()) : CopyText(f, out.get());
      if (!ok) {
        RSXCLOSE(f);
        return;
      }
    }
    j = RSXNEXT(f);
  }
  if (j != kEndOfFile) RSXERROR(j);
  RSXCLOSE(f);
}

}  // namespace quillon
