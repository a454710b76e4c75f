#include "files/record_reader.h"

#include "device/codes.h"
#include "files/read_position.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

RecordFormat FormatOf(uint8_t type) {
  switch (type) {
    case rec::kUndefined: return RecordFormat::kUndefined;
    case rec::kFixed: return RecordFormat::kFixed;
    case rec::kVfc: return RecordFormat::kVfc;
    case rec::kStream: return RecordFormat::kStream;
    default: return RecordFormat::kVariable;  // and the types RSX does not define
  }
}

}  // namespace

TextFormat TextFormatOf(const RSXFILE* f) {
  TextFormat t;
  t.by_format = true;
  t.format = FormatOf(f->rtyp & rec::kTypeMask);
  t.sequential = (f->rtyp >> rec::kOrgShift) == rec::kSequential;
  t.no_span = (f->ratt & rec::kNoSpan) != 0;
  t.record_size = f->rsiz;
  t.control_size = f->vfcsz != 0 ? f->vfcsz : rec::kDefaultVfcSize;
  if (f->ratt & rec::kFortranCc) {
    t.control = CarriageControl::kFortran;
  } else if ((f->ratt & rec::kPrintCc) && t.format == RecordFormat::kVfc &&
             t.control_size == rec::kPrintControlSize) {
    t.control = CarriageControl::kPrint;
  } else if (f->ratt & rec::kImpliedCc) {
    t.control = CarriageControl::kImplied;
  } else {
    t.control = CarriageControl::kNone;
  }
  return t;
}

TextFormat PlainFormat() { return TextFormat{}; }

RecordReader::RecordReader(RSXFILE* f, const TextFormat& fmt, size_t record_max)
    : f_(f),
      fmt_(fmt),
      record_max_(record_max < kRecordMax ? record_max : kRecordMax),
      record_(new uint8_t[record_max_ + 1]) {
  f_->rdvbn = 1;
  f_->rdbyt = 0;
  held_ = fmt_.sequential && f_->efbk != 0 &&
          (fmt_.format == RecordFormat::kVariable || fmt_.format == RecordFormat::kVfc);
  const DataEnd e = EndOf(f_);
  end_vbn_ = e.vbn;
  end_byte_ = e.byte;
}

RecordReader::~RecordReader() = default;

int RecordReader::NextGeneral(Record* r) {
  if (!fmt_.sequential) return kNotSequential;
  switch (fmt_.format) {
    case RecordFormat::kFixed: return NextFixed(r);
    case RecordFormat::kStream:
    case RecordFormat::kUndefined: return NextRaw(r);
    default: break;
  }
  size_t n = 0;
  const int j = ReadVariable(f_, record_.get(), record_max_ + 1, &n, fmt_.by_format, &r->data);
  if (j != kOk) return j;
  r->len = n;
  return fmt_.format == RecordFormat::kVfc ? SplitControl(r) : kOk;
}

int RecordReader::SplitControl(Record* r) {
  // The control area is no text.
  if (r->len < fmt_.control_size) return kBadFileStructure;
  r->control = r->data;
  r->control_len = fmt_.control_size;
  r->data += fmt_.control_size;
  r->len -= fmt_.control_size;
  return kOk;
}

int RecordReader::NextFixed(Record* r) {
  const size_t size = fmt_.record_size;
  if (size == 0) return kBadFileStructure;
  if (size > record_max_) return kRecordTooLong;
  for (;;) {
    const int end = AtEnd(f_, true);
    if (end < 0) return kBadFileStructure;
    if (end > 0) return kEndOfFile;
    if (!fmt_.no_span || f_->rdbyt == 0 || f_->rdbyt + size <= kBlockSize) break;
    f_->rdbyt = 0;  // the record starts at the next block
    ++f_->rdvbn;
  }
  int j = RSXRVB(f_, f_->rdvbn);
  if (j != kOk) return j;
  uint64_t b = f_->rdvbn;
  unsigned p = f_->rdbyt;
  if ((j = TakeBytes(f_, &b, &p, record_.get(), size, &r->data)) != kOk) return j;
  SetPosition(f_, b, p, size);
  r->len = size;
  return kOk;
}

int RecordReader::NextRaw(Record* r) {
  r->raw = true;
  if (f_->efbk == 0) return kEndOfFile;
  const DataEnd e = EndOf(f_);
  if (f_->rdvbn > e.vbn || (f_->rdvbn == e.vbn && e.byte == 0)) return kEndOfFile;
  const int j = RSXRVB(f_, f_->rdvbn);
  if (j != kOk) return j;
  // The block's own buffer is the run: nothing is copied.
  r->data = f_->block;
  // A damaged header may put the end past the block.
  r->len = f_->rdvbn == e.vbn && e.byte < kBlockSize ? e.byte : kBlockSize;
  ++f_->rdvbn;
  return kOk;
}

}  // namespace quillon
