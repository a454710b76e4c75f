// Program-wide state that the command routines share.
#ifndef QUILLON_COMMANDS_STATE_H_
#define QUILLON_COMMANDS_STATE_H_

#include <cstdint>

namespace quillon {

// Work buffer: report lines and, in text mode, each record.
constexpr int kBufferSize = 1024;
extern uint8_t buffer[kBufferSize];
// Carriage return and line feed, written after every record of a text copy.
extern const uint8_t crlf[2];

}  // namespace quillon

#endif  // QUILLON_COMMANDS_STATE_H_
