// The records of an RSX file in its own record format.
//
// The record type (the low four bits of the first attribute byte; the high
// four bits are the organisation, of which only sequential files hold
// records read in order):
//  - fixed: records of the record size each, an odd size padded to an even
//    byte; with "records do not cross blocks", a record that does not fit in
//    the rest of a block starts at the next block;
//  - variable: a count word and the data (files/records.h);
//  - variable with fixed control (VFC): variable records whose first bytes
//    (the control size, 2 when the header says 0) are the control area;
//  - stream and undefined: the bytes up to the end of file, as they stand,
//    delivered a block's run at a time.
// The plain form reads every file as variable-length records, whatever its
// attributes say, as RSXREAD does.
#ifndef QUILLON_FILES_RECORD_READER_H_
#define QUILLON_FILES_RECORD_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "device/codes.h"
#include "files/held_record.h"
#include "files/records.h"
#include "volume/rsxfile.h"

namespace quillon {

enum class RecordFormat { kUndefined, kFixed, kVariable, kVfc, kStream };
enum class CarriageControl { kNone, kImplied, kFortran, kPrint };

// How a file's records are read and laid out.
struct TextFormat {
  RecordFormat format = RecordFormat::kVariable;
  CarriageControl control = CarriageControl::kImplied;
  bool by_format = false;  // the attributes below are the file's own
  bool sequential = true;  // false for relative and indexed files: no text
  bool no_span = false;    // records do not cross block boundaries
  size_t record_size = 0;  // fixed: every record's size
  size_t control_size = 0; // VFC: bytes of control area in front of each record
};
// The file's own format, from its record attributes.  Print-file control
// counts only on VFC records of two control bytes; elsewhere the record
// is one line, as with implied control.
TextFormat TextFormatOf(const RSXFILE* f);
// The plain form: variable-length records, one line each.
TextFormat PlainFormat();

// One record as the reader delivers it.
struct Record {
  const uint8_t* data = nullptr;  // the record's bytes past any control area
  size_t len = 0;
  const uint8_t* control = nullptr;  // VFC: the control area
  size_t control_len = 0;
  bool raw = false;  // stream and undefined: a run of the file's bytes, no record
};

class RecordReader {
 public:
  // f: a found file (RSXOPEN, RSXNEXT); reading starts at its first byte.
  // It stays the caller's and must outlive the reader.  A record longer
  // than record_max gives kRecordTooLong.
  RecordReader(RSXFILE* f, const TextFormat& fmt, size_t record_max);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // The next record, valid until the next call: 0; kEndOfFile after the
  // last; kNotSequential for a relative or indexed file read by its format;
  // kBadFileStructure for a record that does not parse; kRecordTooLong; or
  // a block-read code.  After a failure the reader stays where it failed.
  int Next(Record* r) {
    *r = Record{};
    // The common case, a variable record whole in the block held, is taken
    // here; the rest goes the general way.
    if (!held_ ||
        !HeldRecord(f_, DataEnd{end_vbn_, end_byte_}, record_max_ + 1, &r->data, &r->len)) {
      return NextGeneral(r);
    }
    return fmt_.format == RecordFormat::kVfc ? SplitControl(r) : kOk;
  }

  // Variable records (not VFC) that lie whole in the block held, one after
  // the other, each to lay(data, len) for as long as it returns true: the
  // number taken; 0 when the next record is Next's to read.
  template <class Lay>
  size_t TakeHeld(Lay&& lay) {
    if (!held_ || fmt_.format != RecordFormat::kVariable) return 0;
    return TakeHeldRecords(f_, DataEnd{end_vbn_, end_byte_}, record_max_ + 1, lay);
  }

  const TextFormat& format() const { return fmt_; }

 private:
  int NextGeneral(Record* r);
  int NextFixed(Record* r);
  int NextRaw(Record* r);
  int SplitControl(Record* r);  // VFC: the control area apart from the text

  RSXFILE* f_;
  TextFormat fmt_;
  size_t record_max_;
  std::unique_ptr<uint8_t[]> record_;  // one record, record_max_ + 1 bytes
  // Variable records, and a file with an end past block 0: the records that
  // lie whole in a block are taken there, against the end found once.
  bool held_ = false;
  uint64_t end_vbn_ = 0;
  unsigned end_byte_ = 0;
};

}  // namespace quillon

#endif  // QUILLON_FILES_RECORD_READER_H_
