// The columns in which the listing (D), the copy report (C) and the delete
// report (E) show an RSX file: name, type and version, left-aligned in 9, 3
// and 6 characters, as "NAME     .TYP;1     ".
#ifndef QUILLON_COMMANDS_COLUMNS_H_
#define QUILLON_COMMANDS_COLUMNS_H_

#include <string>

#include "platform/format.h"
#include "volume/rsxfile.h"

namespace quillon {

inline std::string NameColumns(const RSXFILE& f) {
  return Format("%-9s.%-3s;%-6s", f.fnam, f.ftyp, f.fver);
}

}  // namespace quillon

#endif  // QUILLON_COMMANDS_COLUMNS_H_
