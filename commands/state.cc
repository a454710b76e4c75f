#include "commands/state.h"

namespace quillon {

uint8_t buffer[kBufferSize];
const uint8_t crlf[2] = {13, 10};

}  // namespace quillon
