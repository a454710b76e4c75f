#include "commands/text_copy.h"

#include <cctype>
#include <string>

#include "commands/messages.h"
#include "commands/state.h"
#include "device/codes.h"
#include "platform/console.h"

namespace quillon {
namespace {

constexpr size_t kTextBuffer = size_t{1} << 16;
LineEnd g_line_end = LineEnd::kLf;

// The RSX file as its own reports name it: directory, name, type, version.
std::string FileName(const RSXFILE* f) {
  return std::string(f->dirnam) + f->fnam + "." + f->ftyp + ";" + f->fver;
}

TextCopy Failed(const RSXFILE* f, HostFile* out) {
  out->Discard();
  if (!FailuresApart()) return TextCopy::kStopped;
  ConFailf(msgnc, FileName(f).c_str());
  return TextCopy::kSkipped;
}

}  // namespace

void SetTextLineEnd(LineEnd eol) { g_line_end = eol; }
void SetTextCrLf(bool on) { SetTextLineEnd(on ? LineEnd::kCrLf : LineEnd::kLf); }

TextStyle CopyTextStyle() { return FailuresApart() ? HostText(g_line_end) : PlainText(); }

bool IsConsoleDevice(const char* to) {
  std::string name(to);
  if (!name.empty() && name.back() == ':') name.pop_back();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "CON";
}

bool TextCopyable(const RSXFILE* f) {
  if (!CopyTextStyle().by_format || TextFormatOf(f).sequential) return true;
  ConFailf(msgns, FileName(f).c_str());
  return false;
}

TextCopy CopyText(RSXFILE* f, HostFile* out) {
  TextRecords text(f, CopyTextStyle());
  for (;;) {
    const uint8_t* data = nullptr;
    size_t got = 0;
    // The text goes out from where the reader holds it.
    const int j = text.Take(kTextBuffer, &data, &got);
    if (j == kEndOfFile) return TextCopy::kCopied;
    if (j != kOk) {
      RSXERROR(j);
      return Failed(f, out);
    }
    if (out->Write(data, got) != static_cast<long>(got)) {
      ConFail(msg6);
      return Failed(f, out);
    }
  }
}

}  // namespace quillon
