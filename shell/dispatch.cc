// The dispatch table: the parser's code of each command to its adapter.
#include <cstring>

#include "commands/commands.h"
#include "commands/messages.h"
#include "commands/tree_walk.h"
#include "device/disktype.h"
#include "platform/console.h"
#include "shell/help.h"
#include "shell/parse.h"
#include "shell/session.h"

namespace quillon {
namespace {

// ---- The shell's own commands ---------------------------------------------

void Interactive(Shell& sh, const Command&) { sh.isret = 0; }

// x:, x:[dir], [dir]: a drive changes the default drive, a directory the
// default directory (not validated here; the commands parse it).
void SetDefault(Shell& sh, const Command& c) {
  if (c.stat & kStatDrive) sh.devs = c.dev;
  size_t n = std::strlen(c.fspec);
  if (n != 0) {
    std::memcpy(sh.from, c.fspec, n + 1);
    sh.dirlen = n;
  }
  sh.isret = 0;
}

void Help(Shell& sh, const Command&) {
  RSX_HELP();
  sh.isret = 0;
}

void SetRx50(Shell& sh, const Command&) { sh.dtype = kRx50; }
void SetSsdd(Shell& sh, const Command&) { sh.dtype = kSsdd; }
void SetDsdd(Shell& sh, const Command&) { sh.dtype = kDsdd; }
void SetDshd(Shell& sh, const Command&) { sh.dtype = kDshd; }

// ---- The command routines -------------------------------------------------

void Dir(Shell& sh, const Command& c) { RSX_DIR(c.dev, sh.dtype, c.p, sh.to, sh.to_typed); }
void Copy(Shell& sh, const Command& c) {
  if (!(c.stat & kStatTree)) {
    RSX_COPY(c.dev, sh.dtype, c.p, sh.to, c.bin, c.disk, sh.to_typed);
  } else if (!c.disk) {
    ConInvalid(msg11);  // a tree has folders: no device holds one
  } else {
    RSX_TREE_COPY(c.dev, sh.dtype, c.p, sh.to, c.bin, sh.to_typed);
  }
}
void Free(Shell& sh, const Command& c) { RSX_FREE(c.dev, sh.dtype); }
void Erase(Shell& sh, const Command& c) {
  if (c.fspec[0] == '\0') {
    ConInvalid(msg11);
    return;
  }
  RSX_DEL(c.dev, sh.dtype, c.p, 1);
}
// The new directory alone, never behind the default directory.
void Ufd(Shell& sh, const Command& c) { RSX_UFD(c.dev, sh.dtype, c.fspec); }
void Restore(Shell& sh, const Command& c) {
  if (c.stat & kStatTree) {
    DOS_TREE_RESTORE(c.dev, sh.dtype, c.p, sh.to, c.bin, sh.to_typed);
  } else {
    DOS_RESTORE(c.dev, sh.dtype, c.p, sh.to, c.bin, sh.to_typed);
  }
}
void DosDir(Shell& sh, const Command&) { DOS_DIR(sh.to, sh.to_typed); }
void SaveImage(Shell& sh, const Command& c) { DC_RSXDOS(c.dev, sh.dtype, sh.to, sh.to_typed); }
// The parser leaves the host file of R/D on the RSX side.
void RestoreImage(Shell& sh, const Command& c) {
  DC_DOSRSX(c.dev, sh.dtype, c.fspec, sh.spec_typed);
}
void Init(Shell& sh, const Command& c) { RSXINID(c.dev, sh.dtype, sh.to); }
void Reserved(Shell&, const Command&) {}

struct Row {
  int code;
  void (*action)(Shell&, const Command&);
};

const Row kDispatch[] = {
    {kCmdEmpty, Interactive},
    {kCmdDefault, SetDefault},
    {kCmdHelp, Help},
    {kCmdDir, Dir},
    {kCmdCopy, Copy},
    {kCmdRx50, SetRx50},
    {kCmdSsdd, SetSsdd},
    {kCmdDsdd, SetDsdd},
    {kCmdFree, Free},
    {kCmdErase, Erase},
    {kCmdVirtual, ConnectImage},
    {kCmdUfd, Ufd},
    {kCmdRestore, Restore},
    {kCmdDosDir, DosDir},
    {kCmdSaveImage, SaveImage},
    {kCmdRestoreImage, RestoreImage},
    {kCmdInit, Init},
    {kCmdStatus, Status},
    {kCmdDshd, SetDshd},
    {kCmdReserved, Reserved},
};

}  // namespace

bool RunCommand(Shell& sh, const Command& c) {
  for (const Row& row : kDispatch) {
    if (row.code == c.code) {
      row.action(sh, c);
      return true;
    }
  }
  return false;  // a code without a row does nothing
}

}  // namespace quillon
