// Not built yet.
#include "commands/commands.h"

namespace quillon {

void RSX_DIR(int, int, const char*, const char*) {}

}  // namespace quillon
