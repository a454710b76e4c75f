// Not built yet.
#include "commands/commands.h"

namespace quillon {

void DOS_DIR(const char*) {}

}  // namespace quillon
