// R and R/B: host files into one RSX directory, each as a new file (the next
// version of its name).  Text mode turns each host line into one
// variable-length record; binary mode stores the bytes block by block with
// the exact length in the end-of-file mark.
//
// Every restored file is complete (created, filled, truncated to its used
// blocks) before the next host file is taken up.  A file that cannot be
// restored completely is deleted again, and the command stops there (with
// options it goes on with the next host file).
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "commands/commands.h"
#include "commands/dospath.h"
#include "commands/messages.h"
#include "commands/state.h"
#include "device/codes.h"
#include "files/fspec.h"
#include "files/open.h"
#include "files/records.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/hostfs.h"
#include "platform/textstream.h"
#include "volume/block_alloc.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// The longest line the plain form takes, with its line feed: 510
// characters of text.
constexpr size_t kLineMax = 511;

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

Outcome CopyBinary(RSXFILE* f, const FoundFile& src, const std::string& infil, Vbn fsize) {
  std::unique_ptr<HostFile> in = Fs().OpenFound(src, OpenMode::kRead);
  if (!in) return FailText(Format(msg2, infil.c_str()));
  for (Vbn n = 1; n <= fsize && n != 0; ++n) {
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

// Refuses what the plain form cannot take: a line with a NUL in it.
bool PlainLine(std::string_view line) { return line.find('\0') == std::string_view::npos; }

Outcome CopyText(RSXFILE* f, const FoundFile& src, const std::string& infil) {
  std::unique_ptr<TextReader> in = OpenTextRead(src);
  if (!in) return FailText(Format(msg2, infil.c_str()));
  // With options a line may be as long as a record; without, it is the
  // plain form's, 510 characters with no NUL.
  const bool apart = FailuresApart();
  const size_t max = apart ? kRecordMax : kLineMax - 1;
  for (;;) {
    std::string_view line;
    bool ended = false;
    const int r = in->ReadLine(&line, max, &ended);
    if (r == 0) break;
    if (r == TextReader::kLineTooLong && apart) return FailText(Format(msgll, infil.c_str()));
    if (r < 0 || (!apart && !PlainLine(line))) return FailText(msg16);
    // A last line without its line end is the last record.
    int j = RSXWRITE(f, reinterpret_cast<const uint8_t*>(line.data()), static_cast<word>(line.size()));
    if (j != kOk) return Fail(j);
  }
  if (f->ffby != 0) {
    f->ltbk = f->efbk;
    f->vbn = f->efbk;
    int j = RSXWVB(f, 0, f->block);
    if (j != kOk) return Fail(j);
  } else {
    f->ltbk = f->efbk - 1;
  }
  return Outcome{};
}

// One restore: host files matching `d` into the RSX directory `dspec`.
struct Restore {
  int dev;
  int dtype;
  const char* dspec;
  const DosPattern& d;
  int bin;
};

// What restoring one host file came to.  Every failure has been reported.
struct Restored {
  bool kept;   // the file stays on the volume, restored
  bool go_on;  // the next host file may follow
};

// Extends the new file `f` to `blocks` blocks (a task image contiguous) and
// fills it from host file `src`.
Outcome Fill(const Restore& r, RSXFILE* f, const FoundFile& src, const std::string& infil,
             long blocks) {
  // A file larger than the volume cannot fit.
  if (static_cast<uint64_t>(blocks) > uint64_t{rsxd.mlbn} + 1) return Fail(kDeviceFull);
  if (blocks == 0) return Outcome{};
  const word cont = std::strcmp(f->ftyp, "TSK") == 0 ? 1 : 0;
  int j = RSXEXTF(f, static_cast<Vbn>(blocks), cont);
  if (j != kOk) return Fail(j);
  return r.bin ? CopyBinary(f, src, infil, static_cast<Vbn>(blocks)) : CopyText(f, src, infil);
}

// A binary file ends at its exact length.  An empty file, with no blocks,
// ends where its first byte would be: block 1, byte 0, as the create left it
// (and as the text copy leaves one).
void EndAtSize(RSXFILE* f, uint32_t size) {
  const Vbn nl = size / kBlockSize;
  f->efbk = nl + 1;
  f->ffby = static_cast<word>(size - kBlockSize * nl);
  f->ltbk = f->ffby != 0 ? nl + 1 : nl;
}

// Restores host file `src` (named `fname` with its point) as the next
// version of its name: created, filled, truncated to its used blocks.  A
// file that cannot be filled is deleted again.
Restored RestoreOne(const Restore& r, const FoundFile& src, const std::string& fname) {
  const long blocks = (static_cast<long>(src.size) + kBlockSize - 1) / kBlockSize;
  const std::string infil = r.d.dir + fname;
  const std::string outfil = std::string(r.dspec) + fname;
  RSXFILE* f = nullptr;
  const int code = RSXOPENW(&f, outfil.c_str());
  if (code == kEndOfFile) {
    ConFailf(msg14, r.dspec);
    return {false, false};
  }
  if (code != kOk) {
    RSXERROR(code);
    return {false, false};
  }
  ConPrintf("%s%-14.14s  to  %s %-13s;%-s\n", r.d.dir.c_str(), fname.c_str(), r.dspec,
            fname.c_str(), f->fver);
  const std::string fspec = std::string(r.dspec) + fname + ";" + f->fver;

  const Outcome out = Fill(r, f, src, infil, blocks);
  if (out.failed()) {
    int c = out.code;
    if (!out.text.empty()) {
      ConFail(out.text);
      c = RSXTRKF(f);
    }
    RSXERROR(c);
    RSXCLOSE(f);
    RSX_DEL(r.dev, r.dtype, fspec.c_str(), 0);
    // With options the next host file follows.
    return {false, FailuresApart()};
  }
  if (r.bin) EndAtSize(f, src.size);
  // A failed truncation leaves the file, but must not pass for success.
  const int trk = RSXTRKF(f);
  RSXCLOSE(f);
  RSXERROR(trk);
  return {true, trk == kOk};
}

}  // namespace

void DOS_RESTORE(int dev, int dtype, const char* dspec, const char* p, int bin,
                 const char* p_typed) {
  char dir[16], name[16], type[16], vers[16];
  int wdir = 0, wfile = 0;
  int code = RSX_FSPEC(dspec, dir, name, type, vers, &wdir, &wfile);
  if (code == kOk && wdir) code = kBadSpec;
  if (code != kOk) {
    RSXERROR(code);
  } else {
    code = MountOrReport(dev, dtype);
    if (code == kOk) code = WritableOrReport();
  }
  if (code != kOk) {
    ConFail("No files restored\n");
    return;
  }
  ConWrite(bin ? "\t    Binary " : "\t    Text ");
  ConWrite("files restored: \n");

  const DosPattern d = SplitDosPath(p, p_typed);
  const Restore r{dev, dtype, dspec, d, bin};
  int nfiles = 0;
  bool stopped = false;
  bool matched = false;
  for (const FoundFile& src : Fs().Find(d.typed_dir)) {
    if (Con().KeyWaiting()) {
      stopped = true;
      break;
    }
    const std::string fname = WithPoint(src.name);
    if (!RSX_TWCD(fname.c_str(), d.files.c_str())) continue;
    matched = true;
    const Restored done = RestoreOne(r, src, fname);
    if (done.kept) ++nfiles;
    if (!done.go_on) {
      stopped = true;
      break;
    }
  }
  if (!matched && !stopped) ReportNoFile((d.dir + d.files).c_str());
  if (nfiles == 0) ConFail("No files restored\n");
}

}  // namespace quillon
