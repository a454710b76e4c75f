// L: the host files a restore would pick up, with their sizes in bytes and
// blocks.  The volume is not touched.
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/dospath.h"
#include "files/fspec.h"
#include "platform/console.h"
#include "platform/hostfs.h"

namespace quillon {

namespace {

// The length of the directory part of `text`: up to and including its last
// separator.
size_t DirectoryEnd(const std::string& text) {
  const size_t cut = text.find_last_of("\\/");
  return cut == std::string::npos ? 0 : cut + 1;
}

}  // namespace

DosPattern SplitDosPath(const char* p, const char* typed) {
  const std::string all = p;
  const std::string as_typed = typed != nullptr ? typed : all;
  DosPattern r;
  const size_t end = DirectoryEnd(all);
  r.dir = all.substr(0, end);
  r.files = all.substr(end);
  r.typed_dir = as_typed.substr(0, DirectoryEnd(as_typed));
  // A directory named without a separator behind it: the separator already
  // in the text, or "\".
  if (!r.files.empty() && r.files.find_first_of("*%?") == std::string::npos &&
      Fs().IsDirectory(as_typed)) {
    const char sep = end != 0 ? all[end - 1] : '\\';
    r.dir = all + sep;
    r.typed_dir = as_typed + sep;
    r.files.clear();
  }
  if (r.files.empty()) r.files = "*.*";
  return r;
}

std::string WithPoint(const std::string& name) {
  return name.find('.') == std::string::npos ? name + "." : name;
}

void DOS_DIR(const char* p, const char* p_typed) {
  const DosPattern d = SplitDosPath(p, p_typed);
  const std::vector<FoundFile> found = Fs().Find(d.typed_dir);
  ConPrintf("\t  Directory  %s , files  %s \n", d.dir.c_str(), d.files.c_str());
  int nfiles = 0;
  long ftsize = 0;
  for (const FoundFile& f : found) {
    if (Con().KeyWaiting()) break;  // the key stays for the prompt
    const std::string name = WithPoint(f.name);
    if (!RSX_TWCD(name.c_str(), d.files.c_str())) continue;
    const long fsize = (static_cast<long>(f.size) + 511) / 512;
    ftsize += fsize;
    ++nfiles;
    ConPrintf("%-14s  %8ld. bytes %8ld. blocks \n", name.c_str(), static_cast<long>(f.size), fsize);
  }
  if (nfiles != 0)
    ConPrintf("\n  Total    %5d. files         %8ld. blocks \n", nfiles, ftsize);
  else
    ConWrite("No files found\n");
}

}  // namespace quillon
