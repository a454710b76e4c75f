// The command cycle: parse one line, run it, prompt for the next.
#include "shell/session.h"

#include <cstring>
#include <string>

#include "commands/commands.h"
#include "commands/messages.h"
#include "commands/state.h"
#include "platform/breaks.h"
#include "device/blockdev.h"
#include "device/container.h"
#include "platform/console.h"
#include "platform/diskette.h"
#include "platform/format.h"
#include "platform/hostfs.h"
#include "shell/parse.h"
#include "shell/quillon.h"

namespace quillon {
namespace {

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
  for (char* text : {sh.spec, sh.spec_typed, sh.to, sh.to_typed})
    for (char* ch = text; *ch != '\0'; ++ch)
      if (*ch == kBlankInWord) *ch = ' ';
  size_t n = std::strlen(sh.spec);
  if (sh.dirlen + n < kLineSize) {
    std::memcpy(sh.from + sh.dirlen, sh.spec, n + 1);
  } else {
    sh.from[sh.dirlen] = '\0';
    if (UsesDefaultDirectory(c->code, sh.spec)) return kCmdInvalid;
  }
  return c->code;
}

// The Ctrl-Break hook: registering a handler replaces the one before.  Its
// answer says what an interrupt does: 1 lets the interrupted work go on, 0
// ends the program with status 0.
void RegisterBreak(int (*handler)()) {
  SetBreakMode(handler() ? BreakMode::kContinue : BreakMode::kExit);
}

// A line from the line editor at the terminal; false when the program is
// to end: Ctrl-C on an empty line ends it as the interrupt does, Ctrl-D on
// an empty line as the end of input does, after a line end.  Ctrl-C on a
// line with text drops it and prompts again.
bool ReadEdited(std::string* line) {
  for (;;) {
    switch (Con().ReadEditedLine("QUILLON>", line)) {
      case LineRead::kLine: return true;
      case LineRead::kCleared: continue;
      case LineRead::kInterrupted: return false;
      case LineRead::kEnd: ConWrite("\n"); return false;
    }
  }
}

}  // namespace

// Reads the next command line at the prompt.  False at the end of input.
// Keys typed while the last command ran are dropped first, lines with
// Ctrl-U are dropped, and lines too long for the buffer are refused whole.
// A quiet prompt (a script on standard input) shows nothing.
bool Prompt(std::string* line, bool quiet, bool numbered) {
  for (;;) {
    DiscardKeys();
    // Registered before the prompt shows, so that Ctrl-C pressed as soon as
    // it appears already ends the program.  The terminal is back in line
    // mode: the line editor takes it from there.
    RegisterBreak(RSXEXITCTRLBRK);
    const bool editing = !quiet && Con().EditsLines();
    if (editing) {
      if (!ReadEdited(line)) return false;
    } else {
      if (!quiet) ConPrintf("QUILLON>");
      if (!Con().ReadLine(line)) return false;
    }
    if (numbered) SetFailurePrefix(Format("script line %ld: ", Con().LinesRead()));
    if (line->find('\x15') != std::string::npos) continue;
    if (line->size() > kMaxLine || line->find('\0') != std::string::npos) {
      // A person at the terminal, or a script with options, is told why.
      const bool say_why = (editing || FailuresApart()) && line->size() > kMaxLine;
      ConInvalid(say_why ? Format(msgll, static_cast<int>(kMaxLine)) : msg11);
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
  // What the command changed on a diskette capture is put in its place.
  std::string error;
  if (!CommitImage(Virtual().virlun.get(), &error)) ConFailf(msgcw, Virtual().virfil.c_str(), error.c_str());
  return c.code;
}

}  // namespace quillon
