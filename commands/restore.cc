// Not built yet.
#include "commands/commands.h"

namespace quillon {

void DOS_RESTORE(int, int, const char*, const char*, int) {}

}  // namespace quillon
