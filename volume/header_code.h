// Writing a file header: the fields a new header starts with, its creation
// stamp among them; the map area from a file's extents; the checksum.  Both
// the headers a new file takes and the headers of a new volume's reserved
// files are written through here.  Reading a header is DecodeHeader's
// (volume/mount.h).
#ifndef QUILLON_VOLUME_HEADER_CODE_H_
#define QUILLON_VOLUME_HEADER_CODE_H_

#include <cstdint>

#include "device/blockdev.h"
#include "platform/calendar.h"
#include "volume/layout.h"

namespace quillon {

// What tells one new header from another.
struct NewHeader {
  word fnum;        // h_fnum
  word name[3];     // i_fnam, RAD-50
  word type;        // i_ftyp, RAD-50
  word version;     // i_fver
  word protection;  // h_fpro; 0 denies no access
};

// Fills the 512-byte block h as the header of a new file.  Bytes 6..511 are
// cleared first and h_fseq (bytes 4 and 5) is left as it is; then the
// identification and map areas are placed (words 23 and 46), the structure
// level is 1.1 and the owner [1,1], the fields of `n` are set, the creation
// date and time are those of `created` ("05JUL92", "080841"), and the map is
// empty, of 1-byte counts and 3-byte block numbers with room for 204 words.
// Characteristics, record attributes, end of file and checksum stay zero.
void PutNewHeader(uint8_t* h, const NewHeader& n, const LocalTime& created);

// Writes the creation date DDMMMYY and time HHMMSS of `t` into header h,
// ASCII without terminator: two digits of day, month name, two digits of
// year; hours, minutes, seconds.
void PutCreation(uint8_t* h, const LocalTime& t);

// Clears the map area of h and writes extents 0 .. extents - 1 (counts[i]
// blocks from LBN lbns[i]) in order as retrieval pointers of 1-byte count
// and 3-byte LBN: an extent of more than 256 blocks takes several in a row,
// each starting where the one before ended.  Sets m_use to the map words
// written.  0, or -15 when the pointers need more than the 204 map words (or
// `extents` is outside 0..102): h then holds the pointers that fitted under
// its old m_use and must not be written.
int PutMap(uint8_t* h, const Vbn* counts, const Lbn* lbns, int extents);
int PutMap(uint8_t* h, const word* counts, const word* lbns, int extents);

// Writes one retrieval pointer of 1-byte count and 3-byte LBN at map word
// `at` of h: `blocks` blocks (1 .. 256) from LBN `lbn`.
void PutPointer(uint8_t* h, int at, Lbn lbn, Vbn blocks);

// Stores the 16-bit sum of words 0..254 of h in word 255.
void PutChecksum(uint8_t* h);

// The year of the two year characters of a header date: 70 to 99 are 19xx,
// 00 to 69 20xx, and RSX's own form of the years from 2000, a tens character
// past '9' (":1" 2001, ";0" 2010, up to 2099); -1 for anything else.
int RsxYear(const char* yy);
// The tens character of a header date as PIP shows it: the tens digit of the
// year (":1" shows as "01").
char ShownYearTens(char c);

// The time a header's date and time fields give: `date` holds 7 characters
// ("05JUL92", "17OCT:1"; the year as RsxYear reads it), `time` 6 ("080841").
// False when `date` is no such date (an unset field holds NULs or blanks); a
// time that is no such time reads as 00:00:00.
bool ParseRsxDateTime(const char* date, const char* time, LocalTime* out);

}  // namespace quillon

#endif  // QUILLON_VOLUME_HEADER_CODE_H_
