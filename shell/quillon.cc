#include "shell/quillon.h"

#include <cstring>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/homeblock.h"
#include "commands/messages.h"
#include "commands/state.h"
#include "device/blockdev.h"
#include "device/disktype.h"
#include "platform/breaks.h"
#include "platform/console.h"
#include "platform/diskette.h"
#include "platform/format.h"
#include "platform/hostfs.h"
#include "platform/hostnames.h"
#include "shell/help.h"
#include "shell/options.h"
#include "shell/parse.h"
#include "volume/init.h"

namespace quillon {
namespace {

// Command lines and the RSX side with its default directory each fit 80
// characters with the terminator.  The texts the parser hands on may name
// host files (R/D leaves its file on the RSX side): they take any path Linux
// takes, with room for the backslash C adds, since a command given as
// arguments with options is not held to the 79 characters of a typed line.
constexpr size_t kLineSize = 80;
constexpr size_t kMaxLine = kLineSize - 1;
constexpr size_t kTextSize = kHostPathMax + 16;

constexpr int kExitPrompt = 0;   // Ctrl-C or end of input at the prompt
constexpr int kExitOneShot = 1;  // one command ran
constexpr int kExitInvalid = 3;  // the one command did not parse

// What lives from one command to the next.
struct Shell {
  int devs = 0;          // default drive
  int dtype = kRx50;     // current disk type
  char from[kLineSize];  // default directory, then the command's specification
  size_t dirlen = 0;     // length of the default directory in `from`
  char spec[kTextSize];  // the command's specification alone
  char to[kTextSize];    // the host-side text
  // The same two texts as typed (only the case of letters differs): host
  // files are looked up by that spelling, the upper-case one is printed.
  char spec_typed[kTextSize];
  char to_typed[kTextSize];
  int isret = 1;         // 1 while one-shot
  bool read_only = false;  // -r: every image opened for reading only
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
  Virtual().order = SectorOrder::kLogical;
  Virtual().read_only = false;
}

// Connects the image file `name` as the virtual device; false after a
// refusal, which leaves no connection and disk type 128, so no command can
// reach a stale image.  A file that cannot be opened for writing (no write
// permission, a read-only mount) is connected read-only with a note, so that
// archives can be listed and copied from; with -r every image is.
//
// `name` is what is printed; `typed` is the same name as the user typed it,
// by which the file is looked up.
bool Connect(Shell& sh, const std::string& name, const std::string& typed) {
  VirtualDevice& v = Virtual();
  sh.dtype = kNoDevice;
  v.virfil = name;
  CloseImage();
  if (name.empty()) {
    ConInvalid(msg11);
    return false;
  }
  // A character device has no blocks to connect.
  std::unique_ptr<HostFile> f;
  bool read_only = sh.read_only;
  bool fell_back = false;
  if (!IsDeviceName(name)) {
    if (!read_only) f = Fs().Open(typed, OpenMode::kReadWrite);
    if (!f) {
      f = Fs().Open(typed, OpenMode::kRead);
      fell_back = f != nullptr && !read_only;
      read_only = true;
    }
  }
  int64_t size = f ? f->Size() : -1;
  if (size < 0) {
    ConFailf(msg2, name.c_str());
    return false;
  }
  switch (CheckImageSize(size)) {
    case ImageSize::kPartialBlock: ConFailf(msg12, name.c_str()); return false;
    case ImageSize::kTooLarge: ConFailf(msg17, name.c_str()); return false;
    case ImageSize::kAccepted: break;
  }
  if (fell_back) ConNote(Format(msgro, name.c_str()));
  v.order = ImageOrder(*f, size, IsHomeBlock);
  v.virsiz = ImageBlocks(size, v.order);
  v.virlun = std::move(f);
  v.read_only = read_only;
  SetConnectedImage(v.virlun.get());
  sh.dtype = kVirtual;
  return true;
}

// V file: the file name as the parser gives it (upper case).
void ConnectImage(Shell& sh, const Command&) { Connect(sh, sh.to, sh.to_typed); }

// The name the status line gives the sector order of an image file kept in
// a diskette's physical order; nullptr for the logical order, whose line
// says nothing of it.
const char* OrderName(SectorOrder order) {
  switch (order) {
    case SectorOrder::kRx01: return "RX01";
    case SectorOrder::kRx02: return "RX02";
    case SectorOrder::kRx50: return "RX-50";
    case SectorOrder::kLogical: break;
  }
  return nullptr;
}

// ?: the default drive (or image file), the default directory and the size,
// and for an image file in physical order the order its blocks are read in.
void Status(Shell& sh, const Command&) {
  std::string dir(sh.from, sh.dirlen);
  char letter = static_cast<char>('A' + sh.devs);
  if (const DiskType* t = DisketteType(sh.dtype)) {
    ConPrintf("%c:%s     %s %d. blocks \n", letter, dir.c_str(), t->name, t->blocks);
  } else if (sh.dtype == kVirtual) {
    const VirtualDevice& v = Virtual();
    if (const char* order = OrderName(v.order)) {
      ConPrintf("%s:%s     VIRTUAL %d. blocks %s order \n", v.virfil.c_str(), dir.c_str(), v.virsiz, order);
    } else {
      ConPrintf("%s:%s     VIRTUAL %d. blocks \n", v.virfil.c_str(), dir.c_str(), v.virsiz);
    }
  } else {
    ConPrintf("Invalid virtual device \n");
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
    ConInvalid(msg11);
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
// A quiet prompt (a script on standard input) shows nothing.
bool Prompt(std::string* line, bool quiet = false) {
  for (;;) {
    DiscardKeys();
    // Registered before the prompt shows, so that Ctrl-C pressed as soon as
    // it appears already ends the program.
    RegisterBreak(RSXEXITCTRLBRK);
    if (!quiet) ConPrintf("QUILLON>");
    if (!Con().ReadLine(line)) return false;
    if (line->find('\x15') != std::string::npos) continue;
    if (line->size() > kMaxLine || line->find('\0') != std::string::npos) {
      ConInvalid(msg11);
      continue;
    }
    return true;
  }
}

void StartShell(Shell& sh) {
  std::strcpy(sh.from, "[0,0]");
  sh.dirlen = std::strlen(sh.from);
  sh.spec[0] = sh.spec_typed[0] = '\0';
  sh.to[0] = sh.to_typed[0] = '\0';
  CloseImage();
  Virtual().virfil.clear();
}

// Parses and runs one command line (`too_long`: refused unparsed).  Returns
// the command code, negative for a line that is not a command.
int RunLine(Shell& sh, const std::string& line, bool too_long) {
  RegisterBreak(RSXCTRLBRK);
  // Nothing read from the host or a diskette is trusted from one command to
  // the next: the user may change either in between.
  ForgetDirectoryListings();
  ReleaseDrives();
  ConStandardOutputReleased();
  Command c{};
  c.code = too_long ? kCmdInvalid : Parse(sh, line.c_str(), &c);
  if (!(c.stat & kStatDrive)) c.dev = sh.devs;
  c.bin = (c.stat & kStatBinary) ? 1 : 0;
  c.disk = (c.stat & kStatDevice) ? 0 : 1;
  c.fspec = sh.spec;
  c.p = c.fspec[0] == '[' ? c.fspec : sh.from;
  if (c.code < 0) {
    ConInvalid(msg11);
  } else {
    RunCommand(sh, c);
  }
  return c.code;
}

// The program started with options: failures apart on standard error, the
// answers fixed, an image connected first, and the exit status the worst
// outcome of the run.
int OptionMain(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, &o, &error)) {
    Con().WriteError(error.data(), error.size());
    Con().Flush();
    return kExitUsage;
  }
  if (o.help || o.version) {
    ConWrite(o.help ? UsageText() : VersionText());
    Con().Flush();
    return 0;
  }

  ResetRunOutcome();
  SetFailuresApart(true);
  SetFixedAnswer(o.answer);
  SetExistenceTestFilesOnly(true);
  SetHostPathMax(kHostPathMax);
  Shell sh;
  StartShell(sh);
  sh.read_only = o.read_only;
  sh.isret = 0;

  // A word longer than any host path can name nothing.
  bool fits = !(o.has_image && o.image.size() > kHostPathMax);
  if (!fits) ConFailf(msgtl, o.image.c_str());
  std::string line;
  for (const std::string& word : o.command) {
    if (word.size() > kHostPathMax) {
      ConFailf(msgtl, word.c_str());
      fits = false;
    }
    line += word;
    line += ' ';
  }

  if (fits && (!o.has_image || Connect(sh, o.image, o.image))) {
    if (!o.command.empty()) {
      RunLine(sh, line, false);
    } else {
      // A session; from a script it prints neither start-up text nor prompt,
      // and its blank lines are no commands.
      const bool quiet = !Con().InputIsTerminal();
      if (!quiet) RSX_PARSS(nullptr, nullptr, nullptr);
      for (;;) {
        SetBreakExitStatus(RunOutcomeSoFar());
        if (!Prompt(&line, quiet)) break;
        if (quiet && line.find_first_not_of(' ') == std::string::npos) continue;
        RunLine(sh, line, false);
      }
    }
  }
  CloseImage();
  const int status = RunOutcomeSoFar();
  // The settings live as long as the run (the tests run it in-process).
  ConStandardOutputReleased();
  SetFailuresApart(false);
  SetFixedAnswer(0);
  SetExistenceTestFilesOnly(false);
  SetHostPathMax(kMaxLine);
  SetBreakExitStatus(0);
  ResetRunOutcome();
  Con().Flush();
  return status;
}

}  // namespace

int RSXCTRLBRK() { return 1; }
int RSXEXITCTRLBRK() { return 0; }

int QuillonMain(int argc, char** argv) {
  if (argc > 1 && argv[1][0] == '-') return OptionMain(argc, argv);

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
  StartShell(sh);

  int status = kExitPrompt;
  for (;;) {
    const int code = RunLine(sh, line, too_long);
    too_long = false;
    if (sh.isret) {
      status = code < 0 ? kExitInvalid : kExitOneShot;
      break;
    }
    if (!Prompt(&line)) break;
  }
  CloseImage();
  ResetRunOutcome();
  Con().Flush();
  return status;
}

}  // namespace quillon
