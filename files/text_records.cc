#include "files/text_records.h"

#include <cstring>
#include <vector>

#include "device/codes.h"

namespace quillon {
namespace {

// The plain form's records leave room for the NUL behind them in a buffer
// of 1,024 bytes.
constexpr size_t kPlainRecordMax = 1023;
constexpr size_t kSizeChunk = size_t{1} << 16;

TextFormat FormatFor(const RSXFILE* f, const TextStyle& style) {
  return style.by_format ? TextFormatOf(f) : PlainFormat();
}

}  // namespace

TextStyle HostText(LineEnd eol) { return TextStyle{eol, true, kRecordMax}; }
TextStyle PlainText() { return TextStyle{LineEnd::kCrLf, false, kPlainRecordMax}; }

TextRecords::TextRecords(RSXFILE* f, const TextStyle& style)
    : records_(f, FormatFor(f, style), style.record_max),
      carriage_(style.eol),
      lines_(records_.format().control != CarriageControl::kFortran &&
             records_.format().control != CarriageControl::kPrint) {}

TextRecords::~TextRecords() = default;

void TextRecords::Lay(const Record& r) {
  if (r.raw) {
    pending_.Append(r.data, r.len);
    return;
  }
  switch (records_.format().control) {
    case CarriageControl::kFortran:
      // An empty record moves as a blank control does.
      if (r.len == 0) carriage_.Fortran(' ', r.data, 0, &pending_);
      else carriage_.Fortran(r.data[0], r.data + 1, r.len - 1, &pending_);
      break;
    case CarriageControl::kPrint:
      carriage_.Print(r.control[0], r.control[1], r.data, r.len, &pending_);
      break;
    default:
      carriage_.Implied(r.data, r.len, &pending_);
      break;
  }
}

int TextRecords::Fill(size_t want) {
  if (pending_pos_ != 0) {
    pending_.DropFront(pending_pos_);
    pending_pos_ = 0;
  }
  pending_.Reserve(want);
  while (pending_.size() < want) {
    // Records of one line each go straight from their block into the text.
    if (lines_ && records_.TakeHeld([&](const uint8_t* data, size_t n) {
          carriage_.Implied(data, n, &pending_);
          return pending_.size() < want;
        }) != 0) {
      continue;
    }
    Record r;
    const int j = records_.Next(&r);
    if (j != kOk) {
      // The records before the end, or before the one that failed, are
      // whole lines.
      if (!r.raw) carriage_.Finish(&pending_);
      ended_ = j == kEndOfFile;
      return j;
    }
    Lay(r);
  }
  return kOk;
}

int TextRecords::Take(size_t cap, const uint8_t** data, size_t* got) {
  *got = 0;
  if (status_ == kOk && !ended_ && pending_.size() - pending_pos_ < cap) {
    const int j = Fill(cap);
    if (j != kOk && j != kEndOfFile) status_ = j;
  }
  size_t n = pending_.size() - pending_pos_;
  if (n > cap) n = cap;
  if (n > 0) {
    *data = pending_.data() + pending_pos_;
    pending_pos_ += n;
    offset_ += n;
    *got = n;
    return kOk;
  }
  return status_ != kOk ? status_ : kEndOfFile;
}

int TextRecords::Read(uint8_t* buf, size_t cap, size_t* got) {
  const uint8_t* data = nullptr;
  const int j = Take(cap, &data, got);
  if (j == kOk) std::memcpy(buf, data, *got);
  return j;
}

int TextRecords::SkipTo(uint64_t to) {
  while (offset_ < to) {
    size_t n = pending_.size() - pending_pos_;
    if (n == 0) {
      if (status_ != kOk) return status_;
      if (ended_) return kEndOfFile;
      const int j = Fill(kSizeChunk);
      if (j != kOk && j != kEndOfFile) status_ = j;
      continue;
    }
    if (n > to - offset_) n = static_cast<size_t>(to - offset_);
    pending_pos_ += n;
    offset_ += n;
  }
  return kOk;
}

int TextSize(RSXFILE* f, const TextStyle& style, uint64_t* size) {
  TextRecords text(f, style);
  std::vector<uint8_t> buf(kSizeChunk);
  for (;;) {
    size_t got = 0;
    const int j = text.Read(buf.data(), buf.size(), &got);
    if (j == kEndOfFile) break;
    if (j != kOk) return j;
  }
  *size = text.offset();
  return kOk;
}

}  // namespace quillon
