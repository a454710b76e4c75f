#include "shell/quillon.h"

#include <cstring>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "device/imagecopy.h"
#include "device/messages.h"
#include "platform/breaks.h"
#include "platform/console.h"
#include "platform/diskette.h"
#include "platform/hostfs.h"
#include "shell/help.h"
#include "shell/parse.h"
#include "volume/init.h"

namespace quillon {
namespace {

// Command lines, the RSX side with its default directory, and the host side
// each fit 80 characters with the terminator.
constexpr size_t kLineSize = 80;
constexpr size_t kMaxLine = kLineSize - 1;

constexpr int kExitPrompt = 0;   // Ctrl-C or end of input at the prompt
constexpr int kExitOneShot = 1;  // one command ran
constexpr int kExitInvalid = 3;  // the one command did not parse

// What lives from one command to the next.
struct Shell {
  int devs = 0;          // default drive
  int dtype = kRx50;     // current disk type
  char from[kLineSize];  // default directory, then the command's specification
  size_t dirlen = 0;     // length of the default directory in `from`
  char spec[kLineSize];  // the command's specification alone
  char to[kLineSize];    // the host-side text
  // The same two texts as typed (only the case of letters differs): host
  // files are looked up by that spelling, the upper-case one is printed.
  char spec_typed[kLineSize];
  char to_typed[kLineSize];
  int isret = 1;         // 1 while one-shot
};

// What one command line gives.
struct Command {
  int code;
  int dev;    // the command's drive: its own, or the default
  int stat;   // parser status bits
  int bin;    // 1 with /B
  int disk;   // 0 when the output is a character device
  const char* p;  // specification with the default directory, unless it names its own
  const char* fspec;  // the specification alone
};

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

void CloseImage() {
  SetConnectedImage(nullptr);
  Virtual().virlun.reset();
  Virtual().virsiz = 0;
}

// V file: connects an image file as the virtual device.  Any failure leaves
// no connection and disk type 128, so no command can reach a stale image.
void ConnectImage(Shell& sh, const Command&) {
  VirtualDevice& v = Virtual();
  sh.dtype = kNoDevice;
  v.virfil = sh.to;
  CloseImage();
  if (sh.to[0] == '\0') {
    ConPrintf("%s", msg11);
    return;
  }
  // A character device has no blocks to connect.
  std::unique_ptr<HostFile> f;
  if (!IsDeviceName(sh.to)) f = Fs().Open(sh.to_typed, OpenMode::kReadWrite);
  int64_t size = f ? f->Size() : -1;
  if (size < 0) {
    ConPrintf(msg2, sh.to);
    return;
  }
  if (size % kBlockSize != 0) {
    ConPrintf(msg12, sh.to);
    return;
  }
  int64_t blocks = size / kBlockSize;
  if (blocks > 4096 || blocks % 16 != 0) {
    ConPrintf(msg17, sh.to);
    return;
  }
  v.virsiz = static_cast<int>(blocks);
  v.virlun = std::move(f);
  SetConnectedImage(v.virlun.get());
  sh.dtype = kVirtual;
}

// ?: the default drive (or image file), the default directory and the size.
void Status(Shell& sh, const Command&) {
  std::string dir(sh.from, sh.dirlen);
  char letter = static_cast<char>('A' + sh.devs);
  switch (sh.dtype) {
    case kRx50: ConPrintf("%c:%s     RX-50 800. blocks \n", letter, dir.c_str()); break;
    case kSsdd: ConPrintf("%c:%s     SSDD 800. blocks \n", letter, dir.c_str()); break;
    case kDsdd: ConPrintf("%c:%s     DSDD 1600. blocks \n", letter, dir.c_str()); break;
    case kDshd: ConPrintf("%c:%s     DSHD 2400. blocks \n", letter, dir.c_str()); break;
    case kVirtual:
      ConPrintf("%s:%s     VIRTUAL %d. blocks \n", Virtual().virfil.c_str(), dir.c_str(),
                Virtual().virsiz);
      break;
    default: ConPrintf("Invalid virtual device \n"); break;
  }
}

// ---- The command routines -------------------------------------------------

void Dir(Shell& sh, const Command& c) { RSX_DIR(c.dev, sh.dtype, c.p, sh.to, sh.to_typed); }
void Copy(Shell& sh, const Command& c) {
  RSX_COPY(c.dev, sh.dtype, c.p, sh.to, c.bin, c.disk, sh.to_typed);
}
void Free(Shell& sh, const Command& c) { RSX_FREE(c.dev, sh.dtype); }
void Erase(Shell& sh, const Command& c) {
  if (c.fspec[0] == '\0') {
    ConPrintf("%s", msg11);
    return;
  }
  RSX_DEL(c.dev, sh.dtype, c.p, 1);
}
// The new directory alone, never behind the default directory.
void Ufd(Shell& sh, const Command& c) { RSX_UFD(c.dev, sh.dtype, c.fspec); }
void Restore(Shell& sh, const Command& c) {
  DOS_RESTORE(c.dev, sh.dtype, c.p, sh.to, c.bin, sh.to_typed);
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

// Whether the command hands its specification on behind the default
// directory (p = from), which must then fit the buffer together with it.
bool UsesDefaultDirectory(int code, const char* spec) {
  switch (code) {
    case kCmdDir:
    case kCmdCopy:
    case kCmdErase:
    case kCmdRestore:
      return spec[0] != '[';
    default:
      return false;
  }
}

// Parses `line`: the specification alone goes to `spec`, and behind the
// default directory in `from` when it fits there.  Returns the code, or -11
// for a line that does not parse, or whose specification must go behind the
// default directory and does not fit.
int Parse(Shell& sh, const char* line, Command* c) {
  c->code = RSX_PARSE(line, &c->dev, sh.spec, sizeof sh.spec, sh.to, sizeof sh.to, &c->stat,
                      sh.spec_typed, sh.to_typed);
  size_t n = std::strlen(sh.spec);
  if (sh.dirlen + n < kLineSize) {
    std::memcpy(sh.from + sh.dirlen, sh.spec, n + 1);
  } else {
    sh.from[sh.dirlen] = '\0';
    if (UsesDefaultDirectory(c->code, sh.spec)) return kCmdInvalid;
  }
  return c->code;
}

bool RunCommand(Shell& sh, const Command& c) {
  for (const Row& row : kDispatch) {
    if (row.code == c.code) {
      row.action(sh, c);
      return true;
    }
  }
  return false;  // a code without a row does nothing
}

// The Ctrl-Break hook: registering a handler replaces the one before.  Its
// answer says what an interrupt does: 1 lets the interrupted work go on, 0
// ends the program with status 0.
void RegisterBreak(int (*handler)()) {
  SetBreakMode(handler() ? BreakMode::kContinue : BreakMode::kExit);
}

// Reads the next command line at the prompt.  False at the end of input.
// Keys typed while the last command ran are dropped first, lines with
// Ctrl-U are dropped, and lines too long for the buffer are refused whole.
bool Prompt(std::string* line) {
  for (;;) {
    DiscardKeys();
    // Registered before the prompt shows, so that Ctrl-C pressed as soon as
    // it appears already ends the program.
    RegisterBreak(RSXEXITCTRLBRK);
    ConPrintf("QUILLON>");
    if (!Con().ReadLine(line)) return false;
    if (line->find('\x15') != std::string::npos) continue;
    if (line->size() > kMaxLine || line->find('\0') != std::string::npos) {
      ConPrintf("%s", msg11);
      continue;
    }
    return true;
  }
}

}  // namespace

int RSXCTRLBRK() { return 1; }
int RSXEXITCTRLBRK() { return 0; }

int QuillonMain(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) ConPrintf("%s ", argv[i]);
  ConPrintf("\n");

  std::string line;
  for (int i = 1; i < argc; ++i) {
    line += argv[i];
    line += ' ';
  }
  // Joined arguments too long for the command line are refused as a line
  // that does not parse.
  bool too_long = line.size() > kMaxLine;

  Shell sh;
  std::strcpy(sh.from, "[0,0]");
  sh.dirlen = std::strlen(sh.from);
  sh.spec[0] = sh.spec_typed[0] = '\0';
  sh.to[0] = sh.to_typed[0] = '\0';
  CloseImage();
  Virtual().virfil.clear();

  int status = kExitPrompt;
  for (;;) {
    RegisterBreak(RSXCTRLBRK);
    // Nothing read from the host or a diskette is trusted from one command
    // to the next: the user may change either in between.
    ForgetDirectoryListings();
    ReleaseDrives();
    Command c{};
    c.code = too_long ? kCmdInvalid : Parse(sh, line.c_str(), &c);
    too_long = false;
    if (!(c.stat & kStatDrive)) c.dev = sh.devs;
    c.bin = (c.stat & kStatBinary) ? 1 : 0;
    c.disk = (c.stat & kStatDevice) ? 0 : 1;
    c.fspec = sh.spec;
    c.p = c.fspec[0] == '[' ? c.fspec : sh.from;
    if (c.code < 0) {
      ConPrintf("%s", msg11);
      if (sh.isret) {
        status = kExitInvalid;
        break;
      }
    } else {
      RunCommand(sh, c);
      if (sh.isret) {
        status = kExitOneShot;
        break;
      }
    }
    if (!Prompt(&line)) break;
  }
  CloseImage();
  Con().Flush();
  return status;
}

}  // namespace quillon
