// The program started with options.
#include <string>

#include "commands/commands.h"
#include "commands/messages.h"
#include "commands/state.h"
#include "platform/breaks.h"
#include "platform/console.h"
#include "platform/hostnames.h"
#include "platform/line_editor.h"
#include "shell/options.h"
#include "shell/parse.h"
#include "shell/session.h"

namespace quillon {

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
  if (o.has_mount) return MountMain(o);

  ResetRunOutcome();
  SetFailuresApart(true);
  SetFixedAnswer(o.answer);
  SetExistenceTestFilesOnly(true);
  SetHostPathMax(kHostPathMax);
  SetLinuxHostPaths(true);
  SetTextCrLf(o.crlf);
  SetNewNamesAsTyped(true);
  Shell sh;
  StartShell(sh);
  sh.read_only = o.read_only;
  sh.isret = 0;

  // A word longer than any host path can name nothing.
  bool fits = !(o.has_image && o.image.size() > kHostPathMax);
  if (!fits) ConFailf(msgtl, o.image.c_str());
  std::string line;
  for (const std::string& arg : o.command) {
    if (arg.size() > kHostPathMax) {
      ConFailf(msgtl, arg.c_str());
      fits = false;
    }
    for (char ch : arg) line += ch == ' ' ? kBlankInWord : ch;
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
      // Lines typed at the terminal are kept from one session to the next.
      if (!quiet && Con().EditsLines()) Con().KeepHistoryIn(HistoryFilePath());
      for (;;) {
        SetBreakExitStatus(RunOutcomeSoFar());
        if (!Prompt(&line, quiet, quiet)) break;
        if (quiet && line.find_first_not_of(' ') == std::string::npos) continue;
        RunLine(sh, line, false);
      }
    }
  }
  SetFailurePrefix("");
  CloseImage();
  const int status = RunOutcomeSoFar();
  // The settings live as long as the run (the tests run it in-process).
  ConStandardOutputReleased();
  SetFailuresApart(false);
  SetFixedAnswer(0);
  SetExistenceTestFilesOnly(false);
  SetHostPathMax(kMaxLine);
  SetLinuxHostPaths(false);
  SetTextCrLf(false);
  SetNewNamesAsTyped(false);
  SetBreakExitStatus(0);
  ResetRunOutcome();
  Con().Flush();
  return status;
}

}  // namespace quillon
