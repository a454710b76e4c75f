// R and R/B: host files into one RSX directory, each as a new file (the next
// version of its name).  Text mode turns each host line into one
// variable-length record; binary mode stores the bytes block by block with
// the exact length in the end-of-file mark.
//
// Every restored file is complete (created, filled, truncated to its used
// blocks) before the next host file is taken up.  A file that cannot be
// restored completely is deleted again, and the command stops there.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/dospath.h"
#include "commands/messages.h"
#include "commands/state.h"
#include "device/codes.h"
#include "files/fspec.h"
#include "files/open.h"
#include "files/records.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "platform/textstream.h"
#include "volume/block_alloc.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// The longest line taken, with its line feed: 510 characters of text.
constexpr int kLineMax = 511;

// How restoring one file ended.
struct Outcome {
  int code = kOk;            // a failing call's code
  std::string text;          // or the text of a host-side failure
  bool failed() const { return code != kOk || !text.empty(); }
};

Outcome Fail(int code) { return Outcome{code, ""}; }
Outcome FailText(std::string text) { return Outcome{kOk, std::move(text)}; }

// Reads exactly n bytes; false on a short read or an error.
bool ReadFull(HostFile* in, uint8_t* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    long r = in->Read(buf + got, n - got);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

Outcome CopyBinary(RSXFILE* f, const FoundFile& src, const std::string& infil, word fsize) {
  std::unique_ptr<HostFile> in = Fs().OpenFound(src, OpenMode::kRead);
  if (!in) return FailText(std::string("File ") + infil + " opening error\n");
  for (word n = 1; n <= fsize && n != 0; ++n) {
    size_t len = kBlockSize;
    if (n == fsize && src.size % kBlockSize != 0) len = src.size % kBlockSize;
    std::memset(f->block, 0, kBlockSize);
    if (!ReadFull(in.get(), f->block, len)) return FailText(msg16);
    f->vbn = n;
    int j = RSXWVB(f, 0, f->block);
    if (j != kOk) return Fail(j);
  }
  return Outcome{};
}

Outcome CopyText(RSXFILE* f, const FoundFile& src, const std::string& infil) {
  std::unique_ptr<TextReader> in = OpenTextRead(src);
  if (!in) return FailText(std::string("File ") + infil + " opening error\n");
  char* line = reinterpret_cast<char*>(buffer);
  for (;;) {
    int r = in->Gets(line, kLineMax + 1);
    if (r == 0) break;
    if (r < 0) return FailText(msg16);
    // A line must end with its line feed: a longer line, a last line without
    // one, or a NUL inside is refused.
    const size_t len = std::strlen(line);
    if (len == 0 || line[len - 1] != '\n') return FailText(msg16);
    int j = RSXWRITE(f, buffer, static_cast<word>(len - 1));
    if (j != kOk) return Fail(j);
  }
  if (f->ffby != 0) {
    f->ltbk = f->efbk;
    f->vbn = f->efbk;
    int j = RSXWVB(f, 0, f->block);
    if (j != kOk) return Fail(j);
  } else {
    f->ltbk = static_cast<word>(f->efbk - 1);
  }
  return Outcome{};
}

}  // namespace

void DOS_RESTORE(int dev, int dtype, const char* dspec, const char* p, int bin,
                 const char* p_typed) {
  int nfiles = 0;
  char dir[16], name[16], type[16], vers[16];
  int wdir = 0, wfile = 0;
  int code = RSX_FSPEC(dspec, dir, name, type, vers, &wdir, &wfile);
  if (code == kOk && wdir) code = kBadSpec;
  if (code != kOk) {
    RSXERROR(code);
  } else {
    code = MountOrReport(dev, dtype);
  }
  if (code != kOk) {
    ConFail("No files restored\n");
    return;
  }
  ConWrite(bin ? "\t    Binary " : "\t    Text ");
  ConWrite("files restored: \n");

  const DosPattern d = SplitDosPath(p, p_typed);
  const std::vector<FoundFile> found = Fs().Find(d.typed_dir);
  int trk = kOk;  // the last file's final truncation
  bool stopped = false;
  bool matched = false;
  for (const FoundFile& src : found) {
    if (trk != kOk || Con().KeyWaiting()) {
      RSXERROR(trk);
      stopped = true;
      break;
    }
    const std::string fname = WithPoint(src.name);
    if (!RSX_TWCD(fname.c_str(), d.files.c_str())) continue;
    matched = true;
    const long blocks = (static_cast<long>(src.size) + 511) / 512;
    const std::string infil = d.dir + fname;
    const std::string outfil = std::string(dspec) + fname;
    RSXFILE* f = nullptr;
    code = RSXOPENW(&f, outfil.c_str());
    if (code == kEndOfFile) {
      ConFailf(msg14, dspec);
      stopped = true;
      code = kOk;
      break;
    }
    if (code != kOk) break;
    ConPrintf("%s%-14.14s  to  %s %-13s;%-s\n", d.dir.c_str(), fname.c_str(), dspec,
              fname.c_str(), f->fver);
    const std::string fspec = std::string(dspec) + fname + ";" + f->fver;

    Outcome out;
    // No volume holds more than 65535 blocks: a larger file cannot fit.
    if (blocks > 0xFFFF) {
      out = Fail(kDeviceFull);
    } else if (blocks > 0) {
      const word cont = std::strcmp(f->ftyp, "TSK") == 0 ? 1 : 0;
      int j = RSXEXTF(f, static_cast<word>(blocks), cont);
      if (j != kOk) out = Fail(j);
      else if (bin) out = CopyBinary(f, src, infil, static_cast<word>(blocks));
      else out = CopyText(f, src, infil);
    }
    if (out.failed()) {
      int c = out.code;
      if (!out.text.empty()) {
        ConFail(out.text);
        c = RSXTRKF(f);
      }
      RSXERROR(c);
      RSXCLOSE(f);
      RSX_DEL(dev, dtype, fspec.c_str(), 0);
      stopped = true;
      break;
    }
    // In both modes an empty file, with no blocks, ends where its first byte
    // would be: block 1, byte 0, as the create left it.
    if (bin) {
      const word nl = static_cast<word>(src.size / 512);
      f->efbk = static_cast<word>(nl + 1);
      f->ffby = static_cast<word>(src.size - 512u * nl);
      f->ltbk = f->ffby != 0 ? static_cast<word>(nl + 1) : nl;
    }
    trk = RSXTRKF(f);
    RSXCLOSE(f);
    ++nfiles;
  }
  // A failed truncation of the last file must not pass for success either.
  if (!stopped) RSXERROR(code != kOk ? code : trk);
  if (!matched && !stopped) ReportNoFile((d.dir + d.files).c_str());
  if (nfiles == 0) ConFail("No files restored\n");
}

}  // namespace quillon
