#include "volume/header_code.h"

#include <cstdio>
#include <cstring>

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/layout.h"

namespace quillon {
namespace {

const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

}  // namespace

// The creation date DDMMMYY and time HHMMSS, ASCII without terminator: two
// digits of day, month name, two digits of year; hours, minutes, seconds.
void PutCreation(uint8_t* h, const LocalTime& t) {
  // Larger than either field, since snprintf adds a terminator; the copies below take only the
  // field's own bytes.
  char s[32];
  const int month = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  // The double remainder keeps a negative year within two digits: -1 gives 99, 2024 gives 24.
  std::snprintf(s, sizeof s, "%02d%s%02d", t.day % 100, kMonths[month],
                ((t.year % 100) + 100) % 100);
  std::memcpy(h + hdr::kCrdt, s, hdr::kCrdtSize);
  std::snprintf(s, sizeof s, "%02d%02d%02d", t.hour % 100, t.minute % 100, t.second % 100);
  std::memcpy(h + hdr::kCrti, s, hdr::kCrtiSize);
}

namespace {

// Two decimal digits at s, or -1.
// The tens character of the last year an RSX date holds: 2099.
constexpr char kLastTens = '0' + 19;

// Two decimal digits at s, or -1.
int TwoDigits(const char* s) {
  if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return -1;
  return (s[0] - '0') * 10 + (s[1] - '0');
}

// month must be 1..12, as it indexes the table; ParseRsxDateTime rejects an unknown month name
// before calling.
int DaysIn(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

void PutPointer(uint8_t* h, int at, Lbn lbn, Vbn blocks) {
  uint8_t* p = h + hdr::kMap + 2 * at;
  p[hdr::kPtrLbnHigh] = static_cast<uint8_t>(lbn >> 16);
  p[hdr::kPtrCount] = static_cast<uint8_t>(blocks - 1);
  Put16(p, hdr::kPtrLbn, static_cast<uint16_t>(lbn & 0xFFFF));
}

namespace {

// PutMap for either width of the extent table.
template <typename Count, typename Block>
int PutPointers(uint8_t* h, const Count* counts, const Block* lbns, int extents) {
  std::memset(h + hdr::kMap, 0, 2 * hdr::kMapWords);
  if (extents < 0 || extents > hdr::kMaxPointers) return kHeaderFull;
  int used = 0;  // map words
  for (int i = 0; i < extents; ++i) {
    uint32_t left = counts[i];
    uint32_t lbn = lbns[i];
    while (left > 0) {
      if (used == hdr::kMapWords) return kHeaderFull;
      const uint32_t piece = left > hdr::kMaxPointerBlocks ? hdr::kMaxPointerBlocks : left;
      PutPointer(h, used, lbn, piece);
      used += 2;
      left -= piece;
      lbn += piece;
    }
  }
  h[hdr::kUse] = static_cast<uint8_t>(used);
  return kOk;
}

}  // namespace

void PutNewHeader(uint8_t* h, const NewHeader& n, const LocalTime& created) {
  // Clearing starts at kFlev so that the sequence number set by RSXGTHD survives.
  std::memset(h + hdr::kFlev, 0, kBlockSize - hdr::kFlev);
  h[hdr::kIdof] = hdr::kIdofValue;
  h[hdr::kMpof] = hdr::kMpofValue;
  Put16(h, hdr::kFnum, n.fnum);
  Put16(h, hdr::kFlev, hdr::kLevel);
  h[hdr::kProg] = 1;  // owner [1,1]
  h[hdr::kProj] = 1;
  Put16(h, hdr::kFpro, n.protection);
  for (int i = 0; i < 3; ++i) Put16(h, hdr::kFnam + 2 * i, n.name[i]);
  Put16(h, hdr::kFtyp, n.type);
  Put16(h, hdr::kFver, n.version);
  PutCreation(h, created);
  h[hdr::kCtsz] = hdr::kCountBytes;
  h[hdr::kLbsz] = hdr::kLbnBytes;
  h[hdr::kUse] = 0;
  h[hdr::kMax] = hdr::kMapWords;
}

int PutMap(uint8_t* h, const Vbn* counts, const Lbn* lbns, int extents) {
  return PutPointers(h, counts, lbns, extents);
}

int PutMap(uint8_t* h, const word* counts, const word* lbns, int extents) {
  return PutPointers(h, counts, lbns, extents);
}

void PutChecksum(uint8_t* h) { Put16(h, hdr::kCksm, SumWords(h, hdr::kCksmWords)); }

int RsxYear(const char* yy) {
  const int two = TwoDigits(yy);
  if (two >= 0) return two >= 70 ? 1900 + two : 2000 + two;
  // RSX's own years from 2000: the tens character goes on past '9'.
  if (yy[0] > '9' && yy[0] <= kLastTens && yy[1] >= '0' && yy[1] <= '9')
    return 1900 + (yy[0] - '0') * 10 + (yy[1] - '0');
  return -1;
}

char ShownYearTens(char c) { return c > '9' && c <= kLastTens ? static_cast<char>('0' + (c - '0') % 10) : c; }

bool ParseRsxDateTime(const char* date, const char* time, LocalTime* out) {
  const int day = TwoDigits(date);
  if (day < 0) return false;
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    if (std::memcmp(date + 2, kMonths[m], 3) == 0) month = m + 1;
  }
  const int year = RsxYear(date + 5);
  if (month == 0 || year < 0) return false;
  if (day < 1 || day > DaysIn(month, year)) return false;
  LocalTime t{year, month, day, 0, 0, 0};
  const int h = TwoDigits(time), mi = TwoDigits(time + 2), s = TwoDigits(time + 4);
  if (h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60) {
    t.hour = h;
    t.minute = mi;
    t.second = s;
  }
  *out = t;
  return true;
}

}  // namespace quillon
