// Not built yet.
#include "shell/quillon.h"

namespace quillon {

int QuillonMain(int, char**) { return 0; }
int RSXCTRLBRK() { return 1; }
int RSXEXITCTRLBRK() { return 0; }

}  // namespace quillon
