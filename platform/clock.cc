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

void FormatRsxTime(const LocalTime& t, char out[6]) {
  char s[16];
  std::snprintf(s, sizeof s, "%02d%02d%02d", t.hour % 100, t.minute % 100,
                t.second % 100);
  std::memcpy(out, s, 6);
}

}  // namespace quillon
