// Local date and time, replaceable by a fixed time in tests.
#ifndef QUILLON_PLATFORM_CLOCK_H_
#define QUILLON_PLATFORM_CLOCK_H_

namespace quillon {

struct LocalTime {
  int year;  // e.g. 1992
  int month; // 1..12
  int day;   // 1..31
  int hour, minute, second;
};

LocalTime Now();
// Makes Now() return *fixed from here on; nullptr returns to the real clock.
void SetFixedClock(const LocalTime* fixed);

// The Files-11 text forms of a time: "05JUL92" (7 characters) and "080841"
// (6 characters), without terminator.
void FormatRsxDate(const LocalTime& t, char out[7]);
void FormatRsxTime(const LocalTime& t, char out[6]);

// The time those forms give: `date` holds 7 characters ("05JUL92"; years 70
// to 99 are 19xx, 00 to 69 20xx), `time` 6 ("080841").  False when `date` is
// no such date (an unset field holds NULs or blanks); a time that is no such
// time reads as 00:00:00.
bool ParseRsxDateTime(const char* date, const char* time, LocalTime* out);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_CLOCK_H_
