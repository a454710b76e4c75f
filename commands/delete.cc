// Not built yet.
#include "commands/commands.h"

namespace quillon {

void RSX_DEL(int, int, const char*, int) {}
void RSX_UFD(int, int, const char*) {}

}  // namespace quillon
