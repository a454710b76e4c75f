// The manifest of a host tree: one line of text per file copied out, with
// what its host file does not keep (version, mode, record attributes, the
// rest of the user attribute area, dates, owner, protection, contiguity),
// so that a tree restore gives the file back as it was.  It stands at the
// root of the tree under a name RSX cannot hold, so it never meets a
// copied file.
//
// Each line holds fourteen fields separated by blanks:
//   folder name version mode rtyp ratt rsiz ufat created revised rvno owner protection contiguous
//   001002 STARTUP.CMD 1 text 2 2 86 020256...00 18DEC98.131713 18DEC98.131713 1 [1,2] 160000 no
// folder and name as in the tree; version decimal; mode "text" or "binary";
// record type, attributes and size decimal (they win over the first four
// bytes of ufat); ufat the 32 bytes of the user attribute area in hex;
// dates DDMMMYY.HHMMSS or "-"; the revision count decimal; owner [g,m] in
// octal; protection six octal digits; contiguous "yes" or "no".  Lines
// beginning with "#" and empty lines are comments.
#ifndef QUILLON_COMMANDS_MANIFEST_H_
#define QUILLON_COMMANDS_MANIFEST_H_

#include <map>
#include <string>

#include "volume/header_stamp.h"

namespace quillon {

// The name of the manifest at the root of a tree.
extern const char* const kManifestName;

struct ManifestEntry {
  std::string folder;     // "001002", "USER"
  std::string host_name;  // "STARTUP.CMD", "LOG.TXT;3"
  unsigned version = 1;
  bool text = false;      // copied in text mode
  bool contiguous = false;
  HeaderStamp stamp;      // owner, protection, attributes, dates
};

// The line of an entry, without line end.
std::string FormatEntry(const ManifestEntry& e);
// Parses one line: empty on success with *e set, else the reason.
std::string ParseEntry(const std::string& line, ManifestEntry* e);

// A manifest by folder and host name (any case).
class TreeManifest {
 public:
  void Add(const ManifestEntry& e);
  const ManifestEntry* Find(const std::string& folder, const std::string& host_name) const;
  bool empty() const { return entries_.empty(); }

  // Reads the manifest `path` (opened by that text, shown as `shown`): a
  // missing one gives none; each line that does not parse is reported with
  // its number and left out.
  void Read(const std::string& path, const std::string& shown);
  // Writes every entry to `path`; false after a failure, which has been
  // reported.
  bool Write(const std::string& path, const std::string& shown) const;

 private:
  std::map<std::string, ManifestEntry> entries_;
};

}  // namespace quillon

#endif  // QUILLON_COMMANDS_MANIFEST_H_
