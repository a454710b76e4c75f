// Local date and time, replaceable by a fixed time in tests.
#ifndef QUILLON_PLATFORM_CLOCK_H_
#define QUILLON_PLATFORM_CLOCK_H_

#include "platform/calendar.h"

namespace quillon {

LocalTime Now();
// Makes Now() return *fixed from here on; nullptr returns to the real clock.
void SetFixedClock(const LocalTime* fixed);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_CLOCK_H_
