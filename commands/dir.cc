// D: the directory listing, to the console or into a host file or device.
#include "commands/commands.h"
#include "commands/state.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "commands/columns.h"
#include "commands/messages.h"
#include "device/codes.h"
#include "files/open.h"
#include "volume/header_code.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/hostfs.h"
#include "platform/textstream.h"
#include "volume/mount.h"

namespace quillon {
namespace {

// The listing stream: the console, or a text stream opened on `to`.
class Listing {
 public:
  explicit Listing(std::unique_ptr<TextWriter> file) : file_(std::move(file)) {}
  // False once a write to the host file failed (the console never fails).
  bool ok() const { return file_ == nullptr || file_->ok(); }
  // Ends the listing; false when any of it could not be written.
  bool Close() { return file_ == nullptr || file_->Close(); }
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = FormatV(fmt, ap);
    va_end(ap);
    Puts(text);
  }
  void Puts(std::string_view text) {
    if (file_) {
      file_->Puts(text);
    } else {
      ConWrite(text);
    }
  }

 private:
  std::unique_ptr<TextWriter> file_;
};

unsigned long long Ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// Appends v in decimal, with blanks before it up to `width` characters
// ("%*u") or after it ("%-*u").
void AppendNumber(std::string& out, unsigned v, size_t width, bool left) {
  char digits[std::numeric_limits<unsigned>::digits10 + 1];
  const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
  if (!left && n < width) out.append(width - n, ' ');
  out.append(digits, n);
  if (left && n < width) out.append(width - n, ' ');
}

// One file's line: name, blocks used and allocated, contiguous and locked
// marks, creation date and time.  Built by appending: a listing of
// thousands of files spends its time here.
void FileLine(Listing& sout, const RSXFILE& f) {
  std::string line;
  line.reserve(80);
  AppendNameColumns(line, f);
  line += ' ';
  AppendNumber(line, static_cast<unsigned>(f.ltbk), 6, false);
  line += "./";
  AppendNumber(line, static_cast<unsigned>(f.hibk), 6, true);
  line += ' ';
  line += (f.ucha & hdr::kContiguous) ? 'C' : ' ';
  line += (f.ucha & hdr::kLocked) ? 'L' : ' ';
  const char* d = f.crdt;
  const char* t = f.crti;
  const char date[] = {' ', ' ', ' ', d[0], d[1], '-', d[2], d[3], d[4], '-',
                       ShownYearTens(d[5]), d[6], ' ', ' ',
                       t[0], t[1], ':', t[2], t[3], ':', t[4], t[5], ' ', '\n'};
  line.append(date, sizeof date);
  sout.Puts(line);
}

}  // namespace

void RSX_DIR(int dev, int dtype, const char* fspec, const char* to, const char* to_typed) {
  const char devnm = HeadingLetter(dev, dtype);
  if (MountOrReport(dev, dtype) != kOk) return;
  // Counted wide: a directory may hold more than 65535 blocks, and even the
  // 32-bit ends of file of many damaged headers add up without wrapping.
  uint64_t nf = 0, nb = 0, nba = 0, tf = 0, tb = 0, tba = 0;

  std::unique_ptr<TextWriter> file;
  if (to[0] != '\0') {
    file = OpenTextWrite(to_typed != nullptr ? to_typed : to);
    if (!file) {
      ConFail(OpeningError(msg2, to, Fs().OpenError()));
      return;
    }
  }
  Listing sout(std::move(file));
  auto subtotal = [&] {
    sout.Printf("      %6llu./%llu. blocks in %llu. files\n", Ull(nb), Ull(nba), Ull(nf));
  };

  RSXFILE* f = nullptr;
  int j = RSXOPEN(&f, fspec);
  // A failed write ends the listing: what follows could not be kept either.
  while (j == kOk && !Con().KeyWaiting() && sout.ok()) {
    if (f->stat & kStNewDir) {
      if (nf != 0) subtotal();
      nf = nb = nba = 0;
      sout.Printf("\n\t  RSX-11M diskette directory  %c:%-11s \n", devnm, f->dirnam);
    }
    FileLine(sout, *f);
    ++nf;
    nb += f->ltbk;
    nba += f->hibk;
    ++tf;
    tb += f->ltbk;
    tba += f->hibk;
    j = RSXNEXT(f);
  }
  if (j != kEndOfFile) RSXERROR(j);
  RSXCLOSE(f);
  if (nf != 0) subtotal();
  sout.Printf("\nTotal %6llu./%llu. blocks in %llu. files\n", Ull(tb), Ull(tba), Ull(tf));
  // A listing cut short by a full disk or a failing device is reported as a
  // copy's short write is; the host file keeps what was written.
  if (!sout.Close()) ConFail(msg6);
  // An empty listing of a directory that exists is no failure.
  if (tf == 0 && j == kEndOfFile) ReportNoDirectory(fspec);
}

}  // namespace quillon
