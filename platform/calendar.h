// A local date and time in calendar fields: what the clock reports and what
// a file header's creation stamp is written from.
#ifndef QUILLON_PLATFORM_CALENDAR_H_
#define QUILLON_PLATFORM_CALENDAR_H_

namespace quillon {

struct LocalTime {
  int year;  // e.g. 1992
  int month; // 1..12
  int day;   // 1..31
  int hour, minute, second;
};

}  // namespace quillon

#endif  // QUILLON_PLATFORM_CALENDAR_H_
