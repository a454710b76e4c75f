// Not built yet.
#include "commands/commands.h"

namespace quillon {

void RSX_FREE(int, int) {}
int nbits(int) { return 0; }

}  // namespace quillon
