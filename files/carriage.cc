#include "files/carriage.h"

namespace quillon {
namespace {

constexpr uint8_t kFf = '\f';
// Print-file control bytes.
constexpr uint8_t kCountBit = 0x80;      // clear: bits 6-0 count line ends
constexpr uint8_t kCharMask = 0xE0;      // these bits 100: a control character
constexpr uint8_t kCharPattern = 0x80;
constexpr uint8_t kCharBits = 0x1F;

}  // namespace

void CarriageState::FormFeed(TextBuffer* out) {
  if (!fresh_ && (owed_cr_ || mid_line_)) EndLine(out);
  fresh_ = false;
  out->Push(kFf);
  mid_line_ = true;
}

void CarriageState::Fortran(uint8_t control, const uint8_t* text, size_t n,
                            TextBuffer* out) {
  switch (control) {
    case '0':  // a blank line first
      LineFeed(out);
      LineFeed(out);
      break;
    case '1':
      FormFeed(out);
      break;
    case '+':  // back to the start of the line
      fresh_ = false;
      break;
    case '$':  // a prompt: no line end after it
      LineFeed(out);
      Text(text, n, out);
      return;
    case 0:  // no carriage control
      Text(text, n, out);
      return;
    default:  // blank, and every other byte
      LineFeed(out);
      break;
  }
  Text(text, n, out);
  owed_cr_ = true;
}

void CarriageState::PrintControl(uint8_t c, TextBuffer* out) {
  if (c == 0) return;
  if ((c & kCountBit) == 0) {
    for (int i = 0; i < c; ++i) LineFeed(out);
    return;
  }
  if ((c & kCharMask) != kCharPattern) return;  // no move the host knows
  const uint8_t ch = c & kCharBits;
  if (ch == kCr) {
    fresh_ = false;
    owed_cr_ = true;
  } else if (ch == kLf) {
    LineFeed(out);
  } else if (ch == kFf) {
    FormFeed(out);
  } else if (ch != 0) {  // a NUL moves nothing
    fresh_ = false;
    out->Push(ch);
  }
}

void CarriageState::Print(uint8_t before, uint8_t after, const uint8_t* text, size_t n,
                          TextBuffer* out) {
  PrintControl(before, out);
  Text(text, n, out);
  PrintControl(after, out);
}

void CarriageState::Finish(TextBuffer* out) {
  if (owed_cr_ || mid_line_) EndLine(out);
}

}  // namespace quillon
