// Carriage control turned into host lines.  RSX moves the paper around
// each record: a record of implied carriage control is a line feed before
// it and a carriage return after it; FORTRAN and print-file control name
// other moves.  The host has lines instead: the first line feed of the
// file is where the text begins anyway, a carriage return followed by a
// line feed is one line end, one not followed by a line feed goes back over
// the line (a bare CR), and the end of the text ends its last line.
#ifndef QUILLON_FILES_CARRIAGE_H_
#define QUILLON_FILES_CARRIAGE_H_

#include <cstddef>
#include <cstdint>

#include "platform/text_buffer.h"

namespace quillon {

// How each line of host text ends.
enum class LineEnd { kCrLf, kLf };

class CarriageState {
 public:
  explicit CarriageState(LineEnd eol) : eol_(eol) {}

  // One record's text with the moves of its carriage control, appended to
  // out.  `control` is the record's control area (FORTRAN: its first byte;
  // print file: its two bytes), absent for implied control.
  // Implied control, for every record of most text files, is laid out inline.
  void Implied(const uint8_t* text, size_t n, TextBuffer* out) {
    LineFeed(out);
    Text(text, n, out);
    owed_cr_ = true;
  }
  void Fortran(uint8_t control, const uint8_t* text, size_t n, TextBuffer* out);
  void Print(uint8_t before, uint8_t after, const uint8_t* text, size_t n,
             TextBuffer* out);
  // The end of the text: ends its last line.
  void Finish(TextBuffer* out);

 private:
  static constexpr uint8_t kCr = '\r';
  static constexpr uint8_t kLf = '\n';
  static constexpr uint8_t kCrLf[] = {kCr, kLf};

  void LineFeed(TextBuffer* out) {
    if (fresh_) {  // the text starts on a line of its own anyway
      fresh_ = false;
      return;
    }
    EndLine(out);
  }
  void Text(const uint8_t* text, size_t n, TextBuffer* out) {
    fresh_ = false;
    if (n == 0) return;
    // Back to the start of a line that holds text: the text overprints it.
    if (owed_cr_ && mid_line_) out->Push(kCr);
    owed_cr_ = false;
    out->Append(text, n);
    mid_line_ = true;
  }
  void EndLine(TextBuffer* out) {
    if (eol_ == LineEnd::kCrLf) out->Append(kCrLf, 2);
    else out->Push(kLf);
    owed_cr_ = false;
    mid_line_ = false;
  }
  void FormFeed(TextBuffer* out);
  void PrintControl(uint8_t c, TextBuffer* out);

  LineEnd eol_;
  bool fresh_ = true;      // nothing has moved yet
  bool owed_cr_ = false;   // a carriage return waits for what follows it
  bool mid_line_ = false;  // text stands on the current line
};

}  // namespace quillon

#endif  // QUILLON_FILES_CARRIAGE_H_
