// The text copy of one RSX file into a host file or device: the file's text
// (files/text_records.h) written a large piece at a time, and what a
// failure within the file leaves: no partial host file.
#ifndef QUILLON_COMMANDS_TEXT_COPY_H_
#define QUILLON_COMMANDS_TEXT_COPY_H_

#include "files/text_records.h"
#include "platform/hostfs.h"
#include "volume/rsxfile.h"

namespace quillon {

// How each line of a text copy ends when the shell started with options:
// LF, as Linux text has it, unless --crlf chose CR LF.  Without options
// every copy is the plain form, CR LF.
void SetTextLineEnd(LineEnd eol);
// The text form of the command's copies: the file's own format and
// carriage control with options, the plain form without.
TextStyle CopyTextStyle();

// True for the console device CON (with or without its colon, any case).
bool IsConsoleDevice(const char* to);

// True when f can be copied as text.  A relative or indexed file read by
// its format cannot: that is reported, naming the file, and the command goes
// on with the next file.
bool TextCopyable(const RSXFILE* f);

enum class TextCopy {
  kCopied,   // the whole text was written
  kSkipped,  // failed within the file: reported, host file removed; go on
  kStopped,  // failed as kSkipped, and the command ends with it
};
// Writes the text of f to out, one write per buffer of text.  A failure (a
// record that does not parse, a read error, a short write) is reported, with
// the file's name when failures are kept apart, and removes the host file
// out created; the command goes on after it only then.
TextCopy CopyText(RSXFILE* f, HostFile* out);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_TEXT_COPY_H_
