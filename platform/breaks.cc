#include "platform/breaks.h"

#include <signal.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/temp_file.h"
#include "platform/terminal.h"

namespace quillon {
namespace {

volatile sig_atomic_t g_exit_on_break = 0;
volatile sig_atomic_t g_exit_status = 0;

void OnInterrupt(int) {
  if (g_exit_on_break) {
    RestoreTerminal();
    RemoveTemporaryFiles();
    _exit(g_exit_status);
  }
  // During a command the interrupt is ignored: the command runs to its end.
}

void OnTerminate(int sig) {
  RestoreTerminal();
  RemoveTemporaryFiles();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa = {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // Restarts a read that an ignored interrupt broke into, where the system allows it.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  struct sigaction st = {};
  st.sa_handler = OnTerminate;
  sigemptyset(&st.sa_mask);
  sigaction(SIGTERM, &st, nullptr);
  sigaction(SIGHUP, &st, nullptr);
}

}  // namespace

void SetBreakExitStatus(int status) { g_exit_status = status; }

void SetBreakMode(BreakMode mode) {
  Install();
  if (mode == BreakMode::kExit) {
    TerminalCommandMode(false);
    g_exit_on_break = 1;
  } else {
    g_exit_on_break = 0;
    TerminalCommandMode(true);
  }
}

}  // namespace quillon
