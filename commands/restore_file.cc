// One host file into one new RSX file.  Text mode turns each host line into
// one variable-length record; binary mode stores the bytes block by block
// with the exact length in the end-of-file mark.
#include "commands/restore_file.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "commands/commands.h"
#include "commands/messages.h"
#include "commands/state.h"
#include "commands/tree_names.h"
#include "device/codes.h"
#include "files/open.h"
#include "files/records.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/textstream.h"
#include "volume/block_alloc.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// The longest line the plain form takes, with its line feed: 510
// characters of text.
constexpr size_t kLineMax = 511;
// Host names up to this long are shown in a column of this width.
constexpr size_t kNameColumn = 14;

// How filling one file ended.
struct Outcome {
  int code = kOk;    // a failing call's code
  std::string text;  // or the text of a host-side failure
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
  if (!in) return FailText(OpeningError(msg2, infil, Fs().OpenError()));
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
  if (!in) return FailText(OpeningError(msg2, infil, Fs().OpenError()));
  // With options a line may be as long as a record; without, it is the
  // plain form's, 510 characters with no NUL.
  const bool apart = FailuresApart();
  const size_t max = apart ? kRecordMax : kLineMax - 1;
  for (;;) {
    std::string_view line;
    bool ended = false;
    const int r = in->ReadLine(&line, max, &ended);
    if (r == 0) break;
    if (r == TextReader::kLineTooLong && apart) return FailText(Format(msglr, infil.c_str()));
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

// Extends the new file `f` to `blocks` blocks and fills it from host file
// `src`.  A task image is contiguous, as is a file asked to be so when a
// free run is long enough.
Outcome Fill(const RestoreRequest& r, RSXFILE* f, const FoundFile& src, const std::string& infil,
             long blocks) {
  // A file larger than the volume cannot fit.
  if (static_cast<uint64_t>(blocks) > uint64_t{rsxd.mlbn} + 1) return Fail(kDeviceFull);
  if (blocks == 0) return Outcome{};
  const bool task = std::strcmp(f->ftyp, "TSK") == 0;
  const word cont = (r.contiguous < 0 ? task : r.contiguous != 0) ? 1 : 0;
  int j = RSXEXTF(f, static_cast<Vbn>(blocks), cont);
  if (j == kDeviceFull && cont && r.contiguous > 0) j = RSXEXTF(f, static_cast<Vbn>(blocks), 0);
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

// The name column of the report line: 14 characters, a longer name whole.
std::string NameColumn(const std::string& name) {
  return name.size() < kNameColumn ? name + std::string(kNameColumn - name.size(), ' ') : name;
}

}  // namespace

std::string HostName(const FoundFile& src) {
  const size_t slash = src.host_path.rfind('/');
  return slash == std::string::npos ? src.host_path : src.host_path.substr(slash + 1);
}

bool CannotHold(const std::string& host_name, const std::string& shown, RsxName* rsx) {
  const std::string why = ParseHostName(host_name, rsx);
  if (why.empty()) return false;
  ConFailf("Name %s cannot be held by RSX: %s\n", shown.c_str(), why.c_str());
  return true;
}

bool StartRestore(int dev, int dtype, int code, int bin) {
  if (code != kOk) {
    RSXERROR(code);
  } else {
    code = MountOrReport(dev, dtype);
    if (code == kOk) code = WritableOrReport();
  }
  if (code != kOk) {
    ConFail("No files restored\n");
    return false;
  }
  ConWrite(bin ? "\t    Binary " : "\t    Text ");
  ConWrite("files restored: \n");
  return true;
}

Restored RestoreHostFile(const RestoreRequest& r, const FoundFile& src) {
  const long blocks = (static_cast<long>(src.size) + kBlockSize - 1) / kBlockSize;
  const std::string infil = r.shown_dir + r.shown_name;
  const std::string outfil = r.dspec + r.name;
  RSXFILE* f = nullptr;
  const int code = RSXOPENW(&f, outfil.c_str());
  if (code == kEndOfFile) {
    ConFailf(msg14, r.dspec.c_str());
    return {false, false};
  }
  if (code != kOk) {
    if (code == kVersionExists) {
      ConFailf("File %s exists already \n", outfil.c_str());
      return {false, true};
    }
    RSXERROR(code);
    return {false, false};
  }
  const std::string rsx_name = r.name.substr(0, r.name.find(';'));
  ConPrintf("%s%s  to  %s %-13s;%-s\n", r.shown_dir.c_str(), NameColumn(r.shown_name).c_str(),
            r.dspec.c_str(), rsx_name.c_str(), f->fver);
  const std::string fspec = r.dspec + rsx_name + ";" + f->fver;
  const word fnum = f->fhid[0];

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
  int trk = RSXTRKF(f);
  RSXCLOSE(f);
  if (trk == kOk && r.after_close) trk = r.after_close(fnum);
  RSXERROR(trk);
  return {true, trk == kOk};
}

}  // namespace quillon
