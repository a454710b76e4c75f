// Not built yet.
#include "commands/commands.h"

namespace quillon {

void RSX_COPY(int, int, const char*, char*, int, int) {}

}  // namespace quillon
