// The small volume that the listing, copy and diskette tests share: three
// directories, several versions, a contiguous file, a file of two extents, a
// locked file, a 9-character name, a file without type, a task image that is
// no record stream, and an entry past the end of directory data.
#ifndef QUILLON_TESTS_SUPPORT_SAMPLE_VOLUME_H_
#define QUILLON_TESTS_SUPPORT_SAMPLE_VOLUME_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/volume_builder.h"

namespace quillon {

struct SampleVolume {
  int d154 = 0, d22 = 0, dmy = 0;       // [1,54], [2,2], [MYDIR]
  int foo3 = 0, foo5 = 0, macro = 0, two = 0, notype = 0, task = 0, note = 0;
};

// The bytes of TWO.DAT: 1124 bytes over two extents (3 blocks, the last one
// used up to byte 100), starting with a negative count word, so no record
// stream.
inline std::vector<uint8_t> TwoDatBytes() {
  std::vector<uint8_t> v(1124);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 512);
  v[1] = 0x93;
  return v;
}

inline SampleVolume BuildSample(VolumeBuilder& b) {
  SampleVolume s;
  s.d154 = b.Dir("001054");
  s.d22 = b.Dir("002002", 1, 1);  // PAST.TXT lies past the end of its data
  s.dmy = b.Dir("MYDIR");
  s.foo3 = b.File(s.d154, FileDesc("FOO", "TXT", 3).Text({"old"}));
  s.foo5 = b.File(s.d154, FileDesc("FOO", "TXT", 5)
                              .Text({"hello", "", "world"})
                              .Created("01JAN99", "000000"));
  s.macro = b.File(s.d154, FileDesc("ABCDEFGHI", "MAC", 12345)
                               .Text({std::string(300, 'm'), std::string(390, 'n')})
                               .Contiguous()
                               .Extra(1));
  s.two = b.File(s.d154, FileDesc("TWO", "DAT").Data(TwoDatBytes()).Extents(2).Ucha(0x40));
  s.notype = b.File(s.d154, FileDesc("NOTYPE", "").Text({"x"}).Contiguous().Ucha(0x40));
  std::vector<uint8_t> tsk(1024, 0x80);
  s.task = b.File(s.d22, FileDesc("BIN", "TSK").Data(tsk).Contiguous());
  b.File(s.d22, FileDesc("PAST", "TXT").Text({"p"}));
  s.note = b.File(s.dmy, FileDesc("NOTE", "TXT").Text({"note"}));
  b.Build();
  return s;
}

// D [*,*]*.*;* of the sample, on the device whose letter is `dev` (' ' for
// the image file).
inline std::string SampleListing(char dev) {
  std::string h = std::string("\n\t  RSX-11M diskette directory  ") + dev + ":";
  return h + "[1,54]      \n"
         "FOO      .TXT;3           1./1           15-JUL-92  08:08:41 \n"
         "FOO      .TXT;5           1./1           01-JAN-99  00:00:00 \n"
         "ABCDEFGHI.MAC;12345       2./3      C    15-JUL-92  08:08:41 \n"
         "TWO      .DAT;1           3./3       L   15-JUL-92  08:08:41 \n"
         "NOTYPE   .   ;1           1./1      CL   15-JUL-92  08:08:41 \n"
         "           8./9. blocks in 5. files\n" +
         h + "[2,2]       \n"
         "BIN      .TSK;1           2./2      C    15-JUL-92  08:08:41 \n"
         "           2./2. blocks in 1. files\n"
         "\nTotal     10./11. blocks in 6. files\n";
}

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_SAMPLE_VOLUME_H_
