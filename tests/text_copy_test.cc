// A text copy over files that are text, binary and indexed: what arrives,
// what is reported, and that a failed file leaves nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "commands/commands.h"
#include "commands/text_copy.h"
#include "platform/console.h"
#include "tests/support/fake_console.h"
#include "tests/support/temp_dir.h"
#include "tests/support/volume_builder.h"

namespace quillon {
namespace {

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class TextCopyTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A binary file restored as text: a record, then a count no record has.
    Bytes bin = Records({"good"});
    bin.insert(bin.end(), {0x00, 0x90, 1, 2});
    const int d = v.Dir("001002");
    v.File(d, FileDesc("A", "TXT").Text({"alpha", "beta"}));
    v.File(d, FileDesc("B", "OBJ").Data(bin));
    v.File(d, FileDesc("C", "ISM").Text({"key"}).Format(0x22, 2));
    v.File(d, FileDesc("D", "LST").Text({" one", "1two"}).Format(2, 1));
    v.Build();
    v.Connect();
    base = dir + "/";
  }
  void TearDown() override {
    SetFailuresApart(false);
    SetTextLineEnd(LineEnd::kLf);
    DisconnectImage();
    TempDirTest::TearDown();
  }
  void Copy(const std::string& to, int disk = 1) {
    char buf[80] = {};
    std::memcpy(buf, to.c_str(), to.size());
    RSX_COPY(0, kVirtual, "[1,2]*.*", buf, 0, disk);
  }
  std::string Line(const char* name, const char* type, const std::string& to) {
    char b[128];
    std::snprintf(b, sizeof b, "%-11s %-9s.%-3s;%-6s  to %s\n", "[1,2]", name, type, "1", to.c_str());
    return b;
  }
  bool Exists(const char* name) { return std::filesystem::exists(base + name); }

  FakeConsole con;
  VolumeBuilder v;
  std::string base;
  const std::string kHead = "\t    Text files copied: \n\n";
};

TEST_F(TextCopyTest, WithOptionsEveryTextFileArrives) {
  SetFailuresApart(true);
  ResetRunOutcome();
  Copy(base);
  EXPECT_EQ(con.Take(), kHead + Line("A", "TXT", base + "A.TXT") + Line("B", "OBJ", base + "B.OBJ") +
                            "Bad file structure \nMay be binary file \nFile [1,2]B.OBJ;1 not copied \n" +
                            Line("C", "ISM", base + "C.ISM") +
                            "File [1,2]C.ISM;1 is not a sequential file \n" + Line("D", "LST", base + "D.LST"));
  EXPECT_EQ(RunOutcomeSoFar(), kRunFailed);
  EXPECT_EQ(Text(Get("A.TXT")), "alpha\nbeta\n");
  EXPECT_EQ(Text(Get("D.LST")), "one\n\ftwo\n");
  EXPECT_FALSE(Exists("B.OBJ"));
  EXPECT_FALSE(Exists("C.ISM"));

  // --crlf, and onto a device: the text before the failure stays there.
  SetTextLineEnd(LineEnd::kCrLf);
  Copy("CON", 0);
  EXPECT_EQ(con.Take(), kHead + Line("A", "TXT", "CON") + "alpha\r\nbeta\r\n" + Line("B", "OBJ", "CON") +
                            "good\r\nBad file structure \nMay be binary file \nFile [1,2]B.OBJ;1 not copied \n" +
                            Line("C", "ISM", "CON") + "File [1,2]C.ISM;1 is not a sequential file \n" +
                            Line("D", "LST", "CON") + "one\r\n\ftwo\r\n");
  ResetRunOutcome();
}

TEST_F(TextCopyTest, WithoutOptionsTheCopyStopsAtTheFailedFile) {
  Copy(base);
  EXPECT_EQ(con.Take(), kHead + Line("A", "TXT", base + "A.TXT") + Line("B", "OBJ", base + "B.OBJ") +
                            "Bad file structure \nMay be binary file \n");
  EXPECT_EQ(Text(Get("A.TXT")), "alpha\r\nbeta\r\n");
  EXPECT_FALSE(Exists("B.OBJ"));  // the partial copy is gone
  EXPECT_FALSE(Exists("C.ISM"));
}

}  // namespace
}  // namespace quillon
