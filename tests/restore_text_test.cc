// R in text mode: a last line without its line end, and with options lines
// as long as a record holds.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "tests/support/volume_session.h"

namespace quillon {
namespace {

class RestoreTextTest : public VolumeSession {
 protected:
  void TearDown() override {
    SetFailuresApart(false);
    ResetRunOutcome();
    VolumeSession::TearDown();
  }
  void PutText(const std::string& name, const std::string& text) { Put(name, Bytes(text.begin(), text.end())); }
  static std::string Line(const std::string& name) {
    char s[120];
    std::snprintf(s, sizeof s, "%-14.14s  to  [2,2] %-13s;1\n", name.c_str(), name.c_str());
    return s;
  }
  std::string Back(const char* name) {
    const Bytes b = CopyOut((std::string("[2,2]") + name).c_str(), false)[name];
    return std::string(b.begin(), b.end());
  }
};

TEST_F(RestoreTextTest, ALastLineWithoutItsEndIsTheLastRecord) {
  Fresh();
  Ufd("[2,2]");
  PutText("NOEND.TXT", "one\r\ntwo");
  PutText("CTRLZ.TXT", std::string("a\nb\x1A" "ignored\n"));
  EXPECT_EQ(Restore("*.TXT"), "\t    Text files restored: \n" + Line("CTRLZ.TXT") + Line("NOEND.TXT"));
  EXPECT_CONSISTENT(image->bytes);
  EXPECT_EQ(Back("NOEND.TXT"), "one\r\ntwo\r\n");
  EXPECT_EQ(Back("CTRLZ.TXT"), "a\r\nb\r\n");
}

TEST_F(RestoreTextTest, WithOptionsLinesUpToTheRecordLimit) {
  Fresh();
  Ufd("[2,2]");
  SetFailuresApart(true);
  const std::string l511(511, 'a'), l4096(4096, 'b'), l32767(32767, 'c');
  PutText("A.TXT", l511 + "\n" + l4096 + "\r\n" + l32767 + "\n" + "last");
  PutText("B.TXT", "ok\n" + std::string(32768, 'x') + "\n");
  PutText("C.TXT", std::string("nul\0inside\n", 11));
  EXPECT_EQ(Restore("*.TXT"), "\t    Text files restored: \n" + Line("A.TXT") + Line("B.TXT") +
                                  "File B.TXT has a line longer than 32767 characters \n"
                                  "\t\tFiles deleted:\n :[2,2]       B        .TXT;1      \n" +
                                  Line("C.TXT"));
  EXPECT_EQ(RunOutcomeSoFar(), kRunFailed);
  EXPECT_CONSISTENT(image->bytes);
  EXPECT_EQ(Back("A.TXT"), l511 + "\n" + l4096 + "\n" + l32767 + "\nlast\n");
  EXPECT_EQ(Back("B.TXT"), "");
  EXPECT_EQ(Back("C.TXT"), std::string("nul\0inside\n", 11));
}

}  // namespace
}  // namespace quillon
