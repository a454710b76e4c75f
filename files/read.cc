// Reading variable-length records.  A record is a count word at an even
// offset, the data, and a pad byte after an odd count; records run on across
// block boundaries, and a count of 0xFFFF sends the reader to the next block,
// as does, when the record format is honoured, a record that does not fit in
// the rest of its block of a file whose records do not cross blocks.  The
// data end at block efbk, byte ffby.
#include <cstring>

#include "device/codes.h"
#include "files/read_position.h"
#include "files/records.h"
#include "volume/bytes.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

constexpr uint16_t kSkipRestOfBlock = 0xFFFF;
constexpr unsigned kCountSize = 2;
constexpr uint16_t kNegative = 0x8000;

}  // namespace

DataEnd EndOf(const RSXFILE* f) {
  if (f->ffby == kBlockSize) return {uint64_t{f->efbk} + 1, 0};
  return {f->efbk, f->ffby};
}

int AtEnd(const RSXFILE* f, bool pad_at_end) {
  // An end-of-file block of 0 marks an empty file too (RSX leaves it so on
  // CORIMG.SYS, for one): its end is where its first record would begin.
  if (f->efbk == 0) return f->rdvbn == 1 && f->rdbyt == 0 ? 1 : -1;
  DataEnd e = EndOf(f);
  if (pad_at_end && (e.byte & 1)) {  // the pad byte of the last record lies past the end
    if (++e.byte == kBlockSize) e = {e.vbn + 1, 0};
  }
  if (f->rdvbn > e.vbn) return -1;
  if (f->rdvbn == e.vbn) {
    if (f->rdbyt > e.byte) return -1;
    if (f->rdbyt == e.byte) return 1;
  }
  return 0;
}

int CopyOut(RSXFILE* f, uint64_t* b, unsigned* p, uint8_t* dst, size_t n) {
  const DataEnd e = EndOf(f);
  while (n > 0) {
    if (*p == kBlockSize) {
      *p = 0;
      ++*b;
      int j = RSXRVB(f, static_cast<Vbn>(*b));
      if (j != kOk) return j;
    }
    // The bytes this block holds before the end of the data.
    if (*b > e.vbn || (*b == e.vbn && *p >= e.byte)) return kBadFileStructure;
    size_t run = kBlockSize - *p;
    if (*b == e.vbn && e.byte < kBlockSize) run = e.byte - *p;
    if (run > n) run = n;
    std::memcpy(dst, f->block + *p, run);
    dst += run;
    *p += static_cast<unsigned>(run);
    n -= run;
  }
  return kOk;
}

int TakeBytes(RSXFILE* f, uint64_t* b, unsigned* p, uint8_t* dst, size_t n, const uint8_t** where) {
  const DataEnd e = EndOf(f);
  const bool in_block = *p + n <= kBlockSize && f->vbn == *b &&
                        (*b < e.vbn || (*b == e.vbn && *p + n <= e.byte));
  if (where == nullptr || !in_block) {
    if (where != nullptr) *where = dst;
    return CopyOut(f, b, p, dst, n);
  }
  *where = f->block + *p;
  *p += static_cast<unsigned>(n);
  return kOk;
}

void SetPosition(RSXFILE* f, uint64_t b, unsigned p, size_t record_len) {
  if (record_len & 1) ++p;  // the pad byte
  if (p == kBlockSize) {
    p = 0;
    ++b;
  }
  f->rdbyt = static_cast<word>(p);
  f->rdvbn = static_cast<Vbn>(b);
}

int ReadVariable(RSXFILE* f, uint8_t* buffer, size_t lmax, size_t* len, bool by_format,
                 const uint8_t** where) {
  uint16_t k;
  const bool no_span = by_format && (f->ratt & rec::kNoSpan);
  // Find the next count word, following the skip marks.  Each skip moves on
  // by one block, and RSXRVB refuses blocks past the allocation, so this ends.
  for (;;) {
    int end = AtEnd(f, by_format);
    if (end < 0) return kBadFileStructure;
    if (end > 0) return kEndOfFile;
    int j = RSXRVB(f, f->rdvbn);
    if (j != kOk) return j;
    // rdbyt is even and below 512 whenever the reader set it; a damaged
    // position is refused rather than read past the block.
    if (f->rdbyt > kBlockSize - kCountSize) return kBadFileStructure;
    k = Get16(f->block, f->rdbyt);
    const bool misfit = no_span && f->rdbyt != 0 && (k & kNegative) == 0 &&
                        f->rdbyt + kCountSize + k > kBlockSize;
    if (k != kSkipRestOfBlock && !misfit) break;
    f->rdbyt = 0;
    ++f->rdvbn;
  }
  if (k & kNegative) return kBadFileStructure;
  if (k >= lmax) return kRecordTooLong;
  *len = k;

  uint64_t b = f->rdvbn;
  unsigned p = f->rdbyt + kCountSize;
  int j = TakeBytes(f, &b, &p, buffer, k, where);
  if (j != kOk) return j;
  SetPosition(f, b, p, k);
  if (where == nullptr) buffer[k] = 0;
  return kOk;
}

int RSXREAD(RSXFILE* f, uint8_t* buffer, word lmax, word* len) {
  size_t n = *len;  // left as it was when no record is reached
  // A record whole in the block held is taken there (the record reader
  // does the same before it falls back on ReadVariable).
  const uint8_t* held = nullptr;
  if (f->efbk != 0 && HeldRecord(f, EndOf(f), lmax, &held, &n)) {
    std::memcpy(buffer, held, n);
    buffer[n] = 0;
    *len = static_cast<word>(n);
    return kOk;
  }
  const int j = ReadVariable(f, buffer, lmax, &n, false, nullptr);
  *len = static_cast<word>(n);
  return j;
}

}  // namespace quillon
