/*
 * Formats printf-style into a string, first in a 512-byte stack buffer; longer text is formatted
 * again at its measured length.
 */
#include "platform/format.h"

#include <cstdio>

namespace quillon {

std::string FormatV(const char* fmt, va_list ap) {
  char small[512];
  va_list again;
  // The first vsnprintf uses up `ap`; a second pass needs this copy.
  va_copy(again, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    // Built by length: a formatted field may hold NUL bytes.
    text.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    // Room for the terminating NUL, cut off below.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return text;
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = FormatV(fmt, ap);
  va_end(ap);
  return text;
}

}  // namespace quillon
