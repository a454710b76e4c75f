/*
 * Supplies the local time, from the system clock or from a stored copy.
 */
#include "platform/clock.h"

#include <time.h>

namespace quillon {
namespace {

bool g_fixed_set = false;
LocalTime g_fixed;

}  // namespace

LocalTime Now() {
  if (g_fixed_set) return g_fixed;
  time_t t = time(nullptr);
  struct tm tm = {};
  localtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so 92 and 0 become 1992 and 1.
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                   tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SetFixedClock(const LocalTime* fixed) {
  g_fixed_set = fixed != nullptr;
  if (fixed) g_fixed = *fixed;
}

}  // namespace quillon
