// The header encoder's creation stamp: day, month name and year; hours,
// minutes and seconds, each two digits.
#include "volume/header_code.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

TEST(HeaderCodeTest, CreationStampIsDayMonthNameYearThenTime) {
  struct Case {
    LocalTime t;
    const char* stamp;  // DDMMMYY then HHMMSS, bytes 71..83
  } cases[] = {
      {{1992, 7, 5, 8, 8, 41}, "05JUL92080841"},
      {{2000, 1, 1, 0, 0, 0}, "01JAN00000000"},
      {{1999, 12, 31, 23, 59, 59}, "31DEC99235959"},
      {{2024, 2, 29, 9, 5, 7}, "29FEB24090507"},
      {{2031, 11, 10, 10, 0, 1}, "10NOV31100001"},
  };
  for (const Case& c : cases) {
    uint8_t h[512] = {};
    PutNewHeader(h, NewHeader{6, {1, 2, 3}, 4, 1, 0}, c.t);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 71), 13), c.stamp);
    EXPECT_EQ(h[84], 0) << "no terminator, the expiration date stays zero";
  }
}

}  // namespace
}  // namespace quillon
