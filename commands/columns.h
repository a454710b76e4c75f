// The columns in which the listing (D), the copy report (C) and the delete
// report (E) show an RSX file: name, type and version, left-aligned in 9, 3
// and 6 characters, as "NAME     .TYP;1     ".
#ifndef QUILLON_COMMANDS_COLUMNS_H_
#define QUILLON_COMMANDS_COLUMNS_H_

#include <cstring>
#include <string>

#include "volume/rsxfile.h"

namespace quillon {

// Appends text, then blanks up to `width` characters (as "%-*s" prints).
inline void AppendLeft(std::string& out, const char* text, size_t width) {
  const size_t n = std::strlen(text);
  out.append(text, n);
  if (n < width) out.append(width - n, ' ');
}

// Appends the name columns to out; a listing builds its lines this way, one
// append after another, without formatting each piece.
inline void AppendNameColumns(std::string& out, const RSXFILE& f) {
  AppendLeft(out, f.fnam, 9);
  out += '.';
  AppendLeft(out, f.ftyp, 3);
  out += ';';
  AppendLeft(out, f.fver, 6);
}

inline std::string NameColumns(const RSXFILE& f) {
  std::string s;
  AppendNameColumns(s, f);
  return s;
}

}  // namespace quillon

#endif  // QUILLON_COMMANDS_COLUMNS_H_
