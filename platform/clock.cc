#include "platform/clock.h"

#include <time.h>

#include <cstdio>
#include <cstring>

namespace quillon {
namespace {

bool g_fixed_set = false;
LocalTime g_fixed;

const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

}  // namespace

LocalTime Now() {
  if (g_fixed_set) return g_fixed;
  time_t t = time(nullptr);
  struct tm tm = {};
  localtime_r(&t, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                   tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SetFixedClock(const LocalTime* fixed) {
  g_fixed_set = fixed != nullptr;
  if (fixed) g_fixed = *fixed;
}

void FormatRsxDate(const LocalTime& t, char out[7]) {
  char s[16];
  int month = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  std::snprintf(s, sizeof s, "%02d%s%02d", t.day % 100, kMonths[month],
                ((t.year % 100) + 100) % 100);
  std::memcpy(out, s, 7);
}

namespace {

// Two decimal digits at s, or -1.
int TwoDigits(const char* s) {
  if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return -1;
  return (s[0] - '0') * 10 + (s[1] - '0');
}

int DaysIn(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool ParseRsxDateTime(const char* date, const char* time, LocalTime* out) {
  const int day = TwoDigits(date);
  if (day < 0) return false;
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    if (std::memcmp(date + 2, kMonths[m], 3) == 0) month = m + 1;
  }
  const int yy = TwoDigits(date + 5);
  if (month == 0 || yy < 0) return false;
  const int year = yy >= 70 ? 1900 + yy : 2000 + yy;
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

void FormatRsxTime(const LocalTime& t, char out[6]) {
  char s[16];
  std::snprintf(s, sizeof s, "%02d%02d%02d", t.hour % 100, t.minute % 100,
                t.second % 100);
  std::memcpy(out, s, 6);
}

}  // namespace quillon
