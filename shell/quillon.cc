#include "shell/quillon.h"

#include <string>

#include "commands/state.h"
#include "platform/console.h"
#include "platform/file_stamp.h"
#include "shell/session.h"

namespace quillon {

int RSXCTRLBRK() { return 1; }
int RSXEXITCTRLBRK() { return 0; }

int QuillonMain(int argc, char** argv) {
  // Copies date each host file they write, and the mount every header it
  // lists: the zone is read once, before any thread starts.
  KeepLocalZone();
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
