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
