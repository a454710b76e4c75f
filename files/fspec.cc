#include "files/fspec.h"

#include <cstring>

#include "device/codes.h"

namespace quillon {
namespace {

constexpr int kMaxPart = 15;  // characters of any one part

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsWild(char c) { return c == '*' || c == '%' || c == '?'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// What one part of a directory holds.
struct Part {
  char text[kMaxPart + 1] = {};
  int len = 0;
  bool octal = false, single = false, star = false, other = false;
};

// Copies the characters of a name, type or version that `ok` accepts into
// out (at most 15); sets *wild on a wildcard.  False on a 16th character.
template <typename Ok>
bool CopyField(const char*& p, char* out, int* wild, Ok ok) {
  int n = 0;
  while (*p != '\0' && (ok(*p) || IsWild(*p))) {
    if (n == kMaxPart) return false;
    if (IsWild(*p)) *wild = 1;
    out[n++] = *p++;
  }
  out[n] = '\0';
  return true;
}

// Group or member of a [g,m] directory as exactly three characters.
bool ThreeChars(const Part& part, char* out) {
  if (part.star) {
    if (part.octal || part.single || part.other) return false;  // "*" stands alone
    std::memcpy(out, "%%%", 3);
    return true;
  }
  if (part.other) return false;  // letters, 8 and 9 are no octal numbers
  int pad = 3 - part.len;
  for (int i = 0; i < 3; ++i) out[i] = i < pad ? '0' : part.text[i - pad];
  return true;
}

}  // namespace

int RSX_FSPEC(const char* fspec, char* dir, char* name, char* type, char* vers, int* wdir,
              int* wfile) {
  dir[0] = name[0] = type[0] = vers[0] = '\0';
  *wdir = *wfile = 0;
  const char* p = fspec;

  if (*p == '[') {
    ++p;
    Part parts[2];
    int cur = 0;
    while (*p != '\0' && *p != ']') {
      char c = *p++;
      if (c == ',') {
        if (cur == 1 || parts[0].len > 3) return kBadSpec;
        cur = 1;
        continue;
      }
      Part& part = parts[cur];
      if (part.len == kMaxPart) return kBadSpec;
      if (IsOctal(c)) {
        part.octal = true;
      } else if (c == '%' || c == '?') {
        part.single = true;
        *wdir = 1;
      } else if (c == '*') {
        part.star = true;
        *wdir = 1;
      } else if (IsLetter(c) || IsDigit(c)) {
        part.other = true;
      } else {
        return kBadSpec;  // blanks, points, brackets...
      }
      part.text[part.len++] = c;
    }
    if (*p != ']') return kBadSpec;
    ++p;
    if (parts[0].len == 0) return kBadSpec;
    if (cur == 1) {
      if (parts[1].len == 0 || parts[1].len > 3) return kBadSpec;
      if (!ThreeChars(parts[0], dir) || !ThreeChars(parts[1], dir + 3)) return kBadSpec;
      dir[6] = '\0';
    } else {
      std::memcpy(dir, parts[0].text, static_cast<size_t>(parts[0].len) + 1);
    }
  }

  auto name_char = [](char c) { return IsLetter(c) || IsDigit(c); };
  if (!CopyField(p, name, wfile, name_char)) return kBadSpec;
  if (*p == '.') {
    ++p;
    if (!CopyField(p, type, wfile, name_char)) return kBadSpec;
  }
  if (*p == ';') {
    ++p;
    if (!CopyField(p, vers, wfile, IsDigit)) return kBadSpec;
  }
  while (*p == ' ') ++p;
  return *p == '\0' ? kOk : kBadSpec;
}

// Matching walks the name once, remembering the last "*" of the pattern: on
// a mismatch the "*" swallows one more character and matching resumes after
// it.  This accepts exactly what trying every run for every "*" accepts, in
// time bounded by the product of the lengths whatever the texts.
int RSX_TWCD(const char* name, const char* patn) {
  const char* star = nullptr;  // pattern position just after the last "*"
  const char* resume = nullptr;  // name position that "*" would swallow next
  while (*name != '\0') {
    if (*patn == '*') {
      star = ++patn;
      resume = name;
    } else if (*patn != '\0' && (*patn == '%' || *patn == '?' || Upper(*patn) == Upper(*name))) {
      ++patn;
      ++name;
    } else if (star != nullptr) {
      patn = star;
      name = ++resume;
    } else {
      return 0;
    }
  }
  while (*patn == '*') ++patn;
  return *patn == '\0' ? 1 : 0;
}

}  // namespace quillon
