// printf-style formatting into a string, shared by the console, the text
// streams and the listings.
#ifndef QUILLON_PLATFORM_FORMAT_H_
#define QUILLON_PLATFORM_FORMAT_H_

#include <cstdarg>
#include <string>

namespace quillon {

// The text `fmt` formats with `ap` (consumed); empty on a format error.
std::string FormatV(const char* fmt, va_list ap);
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quillon

#endif  // QUILLON_PLATFORM_FORMAT_H_
