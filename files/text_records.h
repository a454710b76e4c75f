// The text of an RSX file as host text: its records read in their record
// format (files/record_reader.h) and laid out in lines by their carriage
// control (files/carriage.h):
//  - implied control, or none: one line per record;
//  - FORTRAN: the first byte of each record says how the record moves the
//    paper (blank: one line, '0': a blank line first, '1': a form feed
//    first, '+': back to the start of the line, '$': no line end after the
//    record, NUL: nothing; any other byte counts as blank);
//  - print file (VFC of two control bytes): the first byte before the
//    record and the second after it (0 nothing; bit 7 clear: that many line
//    ends; bits 7-5 100: the control character in bits 4-0);
//  - stream and undefined records: the file's bytes as they stand.
// Every line ends with the chosen line end, the last one too; stream and
// undefined bytes stay as they stand.
//
//   TextRecords text(f, HostText(LineEnd::kLf));
//   while ((j = text.Read(buf, sizeof buf, &got)) == 0) use(buf, got);
//   // j: kEndOfFile at the end, else the code that stopped the text
//
// The text comes out in pieces of the caller's size, so that a whole file
// is never held; a reader reads the file once from its first byte.
#ifndef QUILLON_FILES_TEXT_RECORDS_H_
#define QUILLON_FILES_TEXT_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/carriage.h"
#include "files/record_reader.h"
#include "volume/rsxfile.h"

namespace quillon {

// How a file becomes text.
struct TextStyle {
  LineEnd eol = LineEnd::kLf;
  bool by_format = true;  // the file's record format and carriage control count
  size_t record_max = kRecordMax;  // the longest record taken
};
// The file's text as RSX shows it, each line ended by eol.
TextStyle HostText(LineEnd eol);
// The plain form: every file read as variable-length records of fewer than
// 1,024 bytes, one line each, ended by CR LF.
TextStyle PlainText();

// The host text of one open file.
class TextRecords {
 public:
  // f: a found file (RSXOPEN, RSXNEXT); reading starts at its first byte.
  // It stays the caller's and must outlive the reader.
  TextRecords(RSXFILE* f, const TextStyle& style);
  ~TextRecords();
  TextRecords(const TextRecords&) = delete;
  TextRecords& operator=(const TextRecords&) = delete;

  // Moves the next piece of text, at most cap bytes, into buf.  0 with
  // *got > 0; kEndOfFile with *got = 0 after the last byte; or the code of
  // what stops the text: kNotSequential (a relative or indexed file),
  // kBadFileStructure (a record that does not parse), kRecordTooLong, a
  // block-read code.  The text delivered before a failure is that of the
  // records before the failing one; every call after it returns the code.
  int Read(uint8_t* buf, size_t cap, size_t* got);
  // As Read, but the piece is left where the reader holds it: *data points
  // at *got bytes (at most cap), valid until the next call.
  int Take(size_t cap, const uint8_t** data, size_t* got);

  // Moves on to byte `to` of the text (at or after offset()), delivering
  // nothing of what lies between: 0 there; kEndOfFile when the text ends
  // before it (offset() is then its length); or the code that stops the
  // text, as Read.
  int SkipTo(uint64_t to);

  // Bytes of text delivered (or skipped) so far.
  uint64_t offset() const { return offset_; }
  // The format the file is read in.
  const TextFormat& format() const { return records_.format(); }

 private:
  int Fill(size_t want);  // converts records until want bytes are pending
  void Lay(const Record& r);

  RecordReader records_;
  CarriageState carriage_;
  TextBuffer pending_;    // converted text; pending_pos_ on not yet delivered
  size_t pending_pos_ = 0;
  uint64_t offset_ = 0;
  int status_ = 0;        // kOk, or the code that stopped the text
  bool ended_ = false;    // the records are all converted
  const bool lines_;      // each record is a line (implied control, or none)
};

// The length of the whole text of f, read from its first byte to its end:
// 0 with *size set, or the code that stops the text (as Read).
int TextSize(RSXFILE* f, const TextStyle& style, uint64_t* size);

}  // namespace quillon

#endif  // QUILLON_FILES_TEXT_RECORDS_H_
